/*
 * Fills the lower layers' hooks with their windowed counterparts and empties them again.
 * RegisterWindowHooks first makes new connections wait responsively, then sets the main-window
 * loop, exception report and statistics, the task-run report, the PostgreSQL logon form, the SSH
 * host-key question and the form manager's dialog table. UnregisterWindowHooks resets each to its
 * default-constructed value.
 */
#include "ui/frame/WindowHooks.h"

#include "app/App.h"
#include "app/Quenby.h"
#include "db/DBConnection.h"
#include "db/DBObjectFactory.h"
#include "db/SSHConnection.h"
#include "platform/data/PgConnection.h"
#include "tasks/SessionExecutor.h"
#include "tasks/SessionSaver.h"
#include "ui/dialogs/ExceptionReportDlg.h"
#include "ui/dialogs/ExceptionStat.h"
#include "ui/frame/MainForm.h"
#include "ui/frame/QuenbyFormManager.h"
#include "ui/logon/PostgresLogonForm.h"
#include "ui/taskdialogs/LobExportForm.h"
#include "ui/taskdialogs/LobImportForm.h"
#include "ui/taskdialogs/LobMergeForm.h"
#include "ui/taskdialogs/SessionSaveDlg.h"
#include "ui/taskdialogs/SimpleBatchFileCreateDlg.h"
#include "ui/toolkit/MessageService.h"

#include <QApplication>

namespace {

// The main window lives on the stack for the whole event loop; an exec result of 0 maps to ExitOk,
// and any other to ExitFailed.
int RunMainWindow(TApp &) {
  QApplication::setQuitOnLastWindowClosed(true);
  TMainForm mainForm;
  mainForm.show();
  return QApplication::exec() == 0 ? ExitOk : ExitFailed;
}

} // namespace

void RegisterWindowHooks() {
  // Before the application object and so the shared connection: a statement
  // that takes its time must leave the windows live and stoppable.
  TPgConnection::SetResponsiveByDefault(true);
  TAppHooks &hooks = TApp::Hooks();
  hooks.RunGui = RunMainWindow;
  hooks.ShowExceptionReport = ShowExceptionReport;
  hooks.ExceptionStatStart = TExceptionStat::Start;
  hooks.ExceptionStatStop = TExceptionStat::Stop;
  hooks.ExceptionStatClear = TExceptionStat::Clear;
  // With no factory yet (before the first logon) the report goes out as usual; when the connection
  // is gone, the collected errors are cleared as well, so they are not reported later either.
  TSessionExecutor::Hooks().CheckAndReport = [](const QString &reportText) {
    // A run ended by a lost connection is told by the main window's one box.
    TDBObjectFactory *factory = TQuenby::Instance().DBObjectFactory();
    if (factory && !factory->GetConnection().Connected()) {
      TExceptionStat::Clear();
      return;
    }
    TExceptionStat::CheckAndReport(reportText);
  };
  // The logon form is made fresh by a factory each time, under the key "PostgreSQL".
  TDBObjectFactory::RegisterLogonForm(QStringLiteral("PostgreSQL"), [] {
    return std::unique_ptr<IDBLogonForm>(std::make_unique<TPostgresLogonForm>());
  });
  // The SSH layer's question is put in an OK/Cancel box, and the user's answer is returned to it.
  TSSHConnection::WindowHostKeyQuestion() = [](const QString &question) {
    return TMessages::ConfirmOkCancel(question);
  };
  TQuenbyFormManager::TDialogs &dialogs = TQuenbyFormManager::Dialogs();
  dialogs.NewExportForm = TLobExportForm::Execute;
  dialogs.NewImportForm = TLobImportForm::Execute;
  dialogs.NewMergeForm = TLobMergeForm::Execute;
  dialogs.OpenExportTask = TLobExportForm::ExecuteTask;
  dialogs.OpenImportTask = TLobImportForm::ExecuteTask;
  RegisterSessionSaveDialogs();
  RegisterBatchFileDialog();
}

void UnregisterWindowHooks() {
  TPgConnection::SetResponsiveByDefault(false);
  TApp::Hooks() = TAppHooks();
  TSessionExecutor::Hooks() = TSessionExecutor::THooks();
  // Registering an empty factory under the same key replaces the window form.
  TDBObjectFactory::RegisterLogonForm(QStringLiteral("PostgreSQL"), {});
  TSSHConnection::WindowHostKeyQuestion() = {};
  TQuenbyFormManager::Dialogs() = TQuenbyFormManager::TDialogs();
  TSessionSaver::Hooks() = TSessionSaver::THooks();
  UnregisterBatchFileDialog();
}
