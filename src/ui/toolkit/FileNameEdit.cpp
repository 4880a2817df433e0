/*
 * Builds a chooser request from the edit's kind, filter, default extension and trimmed current
 * text, so the dialog opens with the typed name selected.
 */
#include "ui/toolkit/FileNameEdit.h"

TFileNameEdit::TFileNameEdit(TFileDialogKind kind, QWidget *parent)
    : TBrowseEdit(parent), FKind(kind) {}

QString TFileNameEdit::Choose() {
  TFileDialogRequest request;
  request.Kind = FKind;
  request.Caption = DialogTitle();
  request.InitialDir = StartFolder();
  request.FileName = Text().trimmed();
  request.Filter = FFilter;
  request.DefaultExt = FDefaultExt;
  return TFileDialogs::Choose(request);
}
