/*
 * Asks TFileDialogs for a folder, using the edit's dialog title and start folder; the result is
 * empty when the user cancels.
 */
#include "ui/toolkit/FolderEdit.h"

#include "ui/toolkit/FileDialogs.h"

TFolderEdit::TFolderEdit(QWidget *parent) : TBrowseEdit(parent) {}

QString TFolderEdit::Choose() {
  TFileDialogRequest request;
  request.Kind = TFileDialogKind::Folder;
  request.Caption = DialogTitle();
  request.InitialDir = StartFolder();
  return TFileDialogs::Choose(request);
}
