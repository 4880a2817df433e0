/*
 * Binds each of the main window's dialog and web commands to a handler through the wiring function
 * the window supplies. Commands that need the start page, the about box or the update check go
 * through the borrowed dialog factory. The rest open the options dialog, the batch-file creator,
 * the task scheduler, or a URL in the desktop's browser or mail client.
 */
#include "ui/dialogs/DialogActions.h"

#include "app/Quenby.h"
#include "app/WebHost.h"
#include "platform/core/Exception.h"
#include "tasks/BatchFileCreator.h"
#include "ui/dialogs/DialogFactory.h"
#include "ui/dialogs/QuenbyOptionDlg.h"
#include "ui/taskdialogs/TaskScheduler.h"
#include "ui/toolkit/DesktopService.h"

namespace {

// Raises EQuenbyError instead of opening anything when the application object holds no batch-file
// creator.
void ShowBatchFileDialog() {
  TLogonBatchFileCreator *creator = TQuenby::Instance().BatchFileCreator();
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

// The lambdas capture the factory's address, so the factory must outlive every wired action.
// Content and Homepage both open the same page. Email opens a mailto: link built from the support
// address.
void WireDialogActions(const TWireAction &wire, TDialogFactory &factory) {
  TDialogFactory *dialogs = &factory;
  const struct {
    TMainAction action;
    std::function<void()> handler;
  } actions[] = {
      {TMainAction::CreateBatchFile, ShowBatchFileDialog},
      {TMainAction::TaskList, [dialogs] { dialogs->ShowStartTask(); }},
      {TMainAction::ScheduledTasks, OpenTaskScheduler},
      {TMainAction::Options, ShowOptions},
      {TMainAction::Content, OpenHomePage},
      {TMainAction::Homepage, OpenHomePage},
      {TMainAction::Email,
       [] { TDesktop::OpenUrl(QUrl(QStringLiteral("mailto:") + GetSupportEmail())); }},
      {TMainAction::Upgrade, [dialogs] { dialogs->CheckUpdate(); }},
      {TMainAction::About, [dialogs] { dialogs->ShowAbout(); }},
  };
  // Each table entry is wired once, in table order.
  for (const auto &action : actions)
    wire(action.action, action.handler);
}
