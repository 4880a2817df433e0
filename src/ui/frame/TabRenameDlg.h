#pragma once
// Asks for a new name of a tab of the main window.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TTabRenameDlg : public QDialog {
  Q_OBJECT
public:
  explicit TTabRenameDlg(QWidget *parent = nullptr);

  // Shows the current name in the label and the edit.
  void SetCurrentName(const QString &name);
  QString NewName() const;
  // True when the dialog was closed with OK.
  bool OK() const { return FOK; }
  void ResetOK() { FOK = false; }

private:
  QLabel *lblCurrentName;
  QLineEdit *edtNewName;
  QPushButton *OKBtn;
  QPushButton *CancelBtn;
  bool FOK = false;
};
