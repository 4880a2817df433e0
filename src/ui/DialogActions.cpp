/*
 * Binds the main window's dialog-opening actions to their handlers. A fixed table pairs each
 * action name with a handler, and the caller's wire callback attaches each pair in turn. Some
 * handlers are plain functions here; others call the dialog factory through a raw pointer the
 * lambdas capture, so the factory must outlive every wired action.
 */
#include "ui/DialogActions.h"

#include "app/Quenby.h"
#include "app/WebHost.h"
#include "platform/core/Exception.h"
#include "tasks/BatchFileCreator.h"
#include "ui/DialogFactory.h"
#include "ui/QuenbyOptionDlg.h"
#include "ui/TaskScheduler.h"
#include "ui/toolkit/DesktopService.h"

namespace {

void ShowBatchFileDialog() {
  TLogonBatchFileCreator *creator = TQuenby::Instance().BatchFileCreator();
  // Raised when the application object has no batch-file creator, and the dialog is not shown.
  if (!creator)
    throw EQuenbyError(QStringLiteral("There is no batch-file creator in this run."));
  creator->ShowDialog();
}

void ShowOptions() {
  TQuenbyOptionDlg dialog;
  dialog.exec();
}

void OpenHomePage() {
  TDesktop::OpenUrl(WebHostUrl(QStringLiteral("/pgquenby/")));
}

} // namespace

void WireDialogActions(const TWireAction &wire, TDialogFactory &factory) {
  TDialogFactory *dialogs = &factory;
  const struct {
    const char *name;
    std::function<void()> handler;
  } actions[] = {
      {"actCreateBatchFile", ShowBatchFileDialog},
      {"btnTaskList", [dialogs] { dialogs->ShowStartTask(); }},
      {"ScheduledTasks1", OpenTaskScheduler},
      {"Options1", ShowOptions},
      {"mniContent", OpenHomePage},
      {"mniHomepage", OpenHomePage},
      {"mniEmail", [] { TDesktop::OpenUrl(QUrl(QStringLiteral("mailto:") + GetSupportEmail())); }},
      {"Upgrade1", [dialogs] { dialogs->CheckUpdate(); }},
      {"mniAbout", [dialogs] { dialogs->ShowAbout(); }},
  };
  for (const auto &action : actions)
    wire(QLatin1String(action.name), action.handler);
}
