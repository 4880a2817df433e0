/*
 * Opens each dialog modally as a local object. The stored start-task commands go to every start
 * page it opens.
 */
#include "ui/dialogs/DialogFactory.h"

#include "ui/dialogs/AboutBoxDialog.h"
#include "ui/dialogs/NotifyUpdateDlg.h"

TDialogFactory::TDialogFactory(TStartTaskCommands commands) : Commands(std::move(commands)) {}

void TDialogFactory::ShowAbout() {
  TAboutBoxDialog dialog;
  dialog.exec();
}

void TDialogFactory::ShowStartTask() {
  TStartTaskDlg dialog(Commands);
  dialog.exec();
}

// Reads the setting on every call. The flag is set only after the dialog closes, so a start page
// that raises can be shown again later.
void TDialogFactory::ShowStartTaskOnLaunch() {
  if (!ReadShowTaskListOnLaunch() || FStartTaskShown)
    return;
  ShowStartTask();
  FStartTaskShown = true;
}

void TDialogFactory::CheckUpdate() {
  TNotifyUpdateDlg::CheckForUpdate();
}

void TDialogFactory::AutoCheckUpdate() {
  TNotifyUpdateDlg::AutoCheckForUpdate();
}
