#pragma once
// A file name with a browse button that opens the open-file or save-file
// chooser with the edit's filter ("desc|patterns|..." pairs) and default
// extension.

#include "ui/toolkit/BrowseEdit.h"
#include "ui/toolkit/FileDialogs.h"

class TFileNameEdit : public TBrowseEdit {
  Q_OBJECT
public:
  explicit TFileNameEdit(TFileDialogKind kind = TFileDialogKind::Open, QWidget *parent = nullptr);

  TFileDialogKind Kind() const { return FKind; }
  void SetKind(TFileDialogKind kind) { FKind = kind; }
  const QString &Filter() const { return FFilter; }
  void SetFilter(const QString &filter) { FFilter = filter; }
  const QString &DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const QString &ext) { FDefaultExt = ext; }

protected:
  QString Choose() override;

private:
  TFileDialogKind FKind;
  QString FFilter;
  QString FDefaultExt;
};
