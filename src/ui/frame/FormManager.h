#pragma once
// How the main window opens its child windows: by file, by tab index, and
// all closed at once.

#include <QString>

class TFormManager {
public:
  virtual ~TFormManager() = default;

  virtual void OpenFile(const QString &fileName) = 0;
  virtual void ActivateForm(int index) = 0;
  virtual int GetFormCount() const = 0;
  virtual void CloseAllForms() = 0;
};
