/*
 * Implements the application object. Run takes the command-line mode when any argument follows the
 * program's path, the windowed mode otherwise; both turn an escaping exception into exit status 1.
 * The windowed mode brackets the RunGui hook with BeforeGuiRun (exception log appender, error
 * memory start) and AfterGuiRun (appender dropped, error memory stop). Exceptions become text by
 * rethrowing inside CurrentExceptionMessage.
 */
#include "app/App.h"

#include "app/AppEnvironment.h"
#include "app/FileLogAppender.h"
#include "app/Log.h"
#include "app/Settings.h"
#include "app/StdErrLogAppender.h"
#include "platform/core/Exception.h"

#include <QFileInfo>
#include <cstdio>

namespace {

// Not owned: main() owns the application object.
TApp *AppInstanceValue = nullptr;

} // namespace

TApp::TApp(const QStringList &arguments)
    : FAppName(AppNameFromPath(arguments.value(0))), FParams(arguments.mid(1)) {}

TApp::~TApp() = default;

TApp *TApp::AppInstance() {
  return AppInstanceValue;
}

void TApp::SetAppInstance(TApp *app) {
  AppInstanceValue = app;
}

TApp &TApp::Instance() {
  if (!AppInstanceValue)
    throw EQuenbyError(QStringLiteral("TApp not create."));
  return *AppInstanceValue;
}

bool TApp::IsGui() {
  return AppInstanceValue && AppInstanceValue->FGuiMode;
}

TAppHooks &TApp::Hooks() {
  static TAppHooks hooks;
  return hooks;
}

// For example "/opt/bin/tool.exe" gives "tool"; only the first ".exe" goes, so "a.exe.exe" gives
// "a.exe".
QString TApp::AppNameFromPath(const QString &path) {
  QString name = QFileInfo(path).fileName();
  const qsizetype at = name.indexOf(QStringLiteral(".exe"), 0, Qt::CaseSensitive);
  if (at >= 0)
    name.remove(at, 4);
  return name;
}

bool TApp::HasParams() const {
  return !FParams.isEmpty();
}

void TApp::InitDefaults() {}

int TApp::Run() {
  TLog::Global().Debug(QStringLiteral("Start ") + FAppName);
  InitDefaults();
  return HasParams() ? RunCommandLineMode() : RunGuiMode();
}

int TApp::RunCommandLineMode() {
  // Error lines of both the global and the "cmdline" loggers reach standard error while
  // RunCommandLine runs.
  TStdErrLogAppender errors;
  errors.WithErrorLevel();
  TLog::GetLogger(QStringLiteral("cmdline")).AddAppender(&errors);
  TLog::Global().AddAppender(&errors);
  try {
    return RunCommandLine();
  } catch (...) {
    // An exception that ended the run is a failure: logged where it is seen,
    // and never an exit status of 0.
    TLog::Global().Error(CurrentExceptionMessage());
    return ExitFailed;
  }
}

int TApp::RunGuiMode() {
  FGuiMode = true;
  // Starts as a failure so that an exception from BeforeGuiRun or RunGui leaves exit status 1.
  int status = ExitFailed;
  try {
    BeforeGuiRun();
    status = RunGui();
  } catch (...) {
    HandleException(CurrentExceptionMessage());
    status = ExitFailed;
  }
  // AfterGuiRun runs even after a failed run; its own exception is only logged and never replaces
  // the status.
  try {
    AfterGuiRun();
  } catch (...) {
    TLog::Global().Error(CurrentExceptionMessage());
  }
  return status;
}

int TApp::RunCommandLine() {
  TLog::Global().Error(QStringLiteral("This build has no command-line runner."));
  return ExitFailed;
}

int TApp::RunGui() {
  if (Hooks().RunGui)
    return Hooks().RunGui(*this);
  const QString message = QStringLiteral("This build has no windowed program.");
  TLog::Global().Error(message);
  WriteStdErrLines(message);
  return ExitFailed;
}

QString TApp::GetSystemInfo() {
  return GetOSName();
}

void TApp::HandleException(const QString &message) noexcept {
  TLog::Global().Error(message);
  ReportException(message);
  try {
    if (Hooks().ExceptionStatClear)
      Hooks().ExceptionStatClear();
  } catch (...) {
    TLog::Global().Error(CurrentExceptionMessage());
  }
}

void TApp::ReportException(const QString &message) noexcept {
  // The flag stops re-entry: an exception raised while the modal report is open is logged but gets
  // no second report. The flag is cleared even when the hook throws, since that exception is
  // caught here.
  if (!FGuiMode || ReportShowing || !Hooks().ShowExceptionReport)
    return;
  ReportShowing = true;
  try {
    Hooks().ShowExceptionReport(message);
  } catch (...) {
    TLog::Global().Error(CurrentExceptionMessage());
  }
  ReportShowing = false;
}

void TApp::CreateExceptionLog() {
  try {
    ForceAppConfigFolder();
  } catch (...) {
    // The appender reports on standard error once it cannot write; the
    // windowed run goes on without the file.
  }
  FExceptionLogAppender = std::make_unique<TFileLogAppender>(GetExceptionLogFileName());
  FExceptionLogAppender->WithErrorLevel();
  TLog::Global().AddAppender(FExceptionLogAppender.get());
}

void TApp::BeforeGuiRun() {
  CreateExceptionLog();
  if (Hooks().ExceptionStatStart)
    Hooks().ExceptionStatStart();
}

void TApp::AfterGuiRun() {
  FExceptionLogAppender.reset();
  if (Hooks().ExceptionStatStop)
    Hooks().ExceptionStatStop();
}

QString TApp::CurrentExceptionMessage() {
  try {
    // Rethrows the exception being handled so its type can be matched; called outside a catch
    // block, this calls std::terminate.
    throw;
  } catch (const EQuenbyError &e) {
    return e.Message();
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error.");
  }
}

void TApp::HandleCurrentException() noexcept {
  QString message;
  try {
    // When even building the message throws, the exception is dropped so that nothing leaves this
    // noexcept function.
    message = CurrentExceptionMessage();
  } catch (...) {
    return;
  }
  if (AppInstanceValue)
    AppInstanceValue->HandleException(message);
  else
    TLog::Global().Error(message);
}
