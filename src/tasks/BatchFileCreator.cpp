/*
 * Builds the batch-file dialog through a maker that the window layer registers, kept in one
 * function-local static. CreateDialog gives the dialog new logon batch options from the
 * application's source and target logon, plus the creator's ParamName. ShowDialog and
 * ShowDialogForSession then run the dialog, the latter after filling in the task file.
 */
#include "tasks/BatchFileCreator.h"

#include "app/DataApp.h"
#include "db/DBLogonOption.h"
#include "platform/core/Exception.h"
#include "tasks/LogonBatchOptions.h"

namespace {

TLogonBatchFileCreator::TDialogMaker &DialogMaker() {
  static TLogonBatchFileCreator::TDialogMaker maker;
  return maker;
}

} // namespace

void TBatchFileCreator::ShowDialog() {
  // Whether a batch file was made is not needed here.
  CreateDialog()->Execute();
}

void TBatchFileCreator::ShowDialogForSession(const QString &sessionFile) {
  const std::unique_ptr<IBatchFileCreateDlg> dialog = CreateDialog();
  dialog->SetSessionFile(sessionFile);
  dialog->Execute();
}

void TLogonBatchFileCreator::RegisterDialog(TDialogMaker maker) {
  DialogMaker() = std::move(maker);
}

std::unique_ptr<IBatchFileCreateDlg> TLogonBatchFileCreator::CreateDialog() {
  if (!DialogMaker())
    throw EQuenbyError(QStringLiteral("There is no batch-file dialog in this run."));
  std::unique_ptr<IBatchFileCreateDlg> dialog = DialogMaker()();
  auto options = std::make_unique<TLogonBatchOptions>();
  TDataApp &app = TDataApp::Instance();
  options->SourceOption = app.GetSourceLogonOption();
  options->TargetOption = app.GetTargetLogonOption();
  dialog->SetBatchOptions(std::move(options));
  dialog->SetParamName(ParamName);
  return dialog;
}
