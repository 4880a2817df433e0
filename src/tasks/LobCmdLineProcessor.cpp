#include "tasks/LobCmdLineProcessor.h"

#include "app/Logger.h"
#include "conversion/ConvertStatus.h"
#include "conversion/FileUtils.h"
#include "conversion/Outputer.h"
#include "conversion/TaskSession.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/NameValueList.h"
#include "db/UniSqlExecutor.h"
#include "platform/ini/IniFile.h"
#include "tasks/SessionExecutor.h"
#include "tasks/SessionObjectFactory.h"
#include "tasks/StopSignals.h"

#include <QFileInfo>

namespace {

const QString SourceDBSection = QStringLiteral("SourceDB");

bool IsExistingFile(const QString &fileName) {
  const QFileInfo info(fileName);
  return info.exists() && !info.isDir();
}

} // namespace

TExitStatus TLobCmdLineProcessor::DoProcess() {
  FTaskFile = ParamValue(QStringLiteral("task"));
  if (!LogonSourceDB())
    return ExitFailed;
  if (!FTaskFile.isEmpty())
    return ExecuteTask();
  FSqlFile = ParamValue(QStringLiteral("sql"));
  if (!FSqlFile.isEmpty())
    return ExecuteSqlFile();
  return ExitOk;
}

bool TLobCmdLineProcessor::LogonSourceDB() {
  if (!FDBObjectFactory)
    return false;
  try {
    if (HasDBParams())
      return LogonFromParams();
    if (HasTaskSection(SourceDBSection))
      return FDBObjectFactory->GetDBLogon()->LogonFromIni(FTaskFile, SourceDBSection);
  } catch (...) {
    Logger().Error(QStringLiteral("Exception on logon."));
    Logger().Error(TApp::CurrentExceptionMessage());
    return false;
  }
  Logger().Error(QStringLiteral("Can not logon Source DB, no cmd params, no ini values."));
  return false;
}

bool TLobCmdLineProcessor::LogonFromParams() {
  // As a name=value list reads them: the first argument of a name counts.
  TNameValueList params;
  for (const QString &argument : Params()) {
    const QString name = ParamName(argument);
    if (!name.isEmpty() && !params.Contains(name))
      params.SetValue(name, ParamText(argument));
  }
  return FDBObjectFactory->GetDBLogon()->LogonFromParams(params);
}

bool TLobCmdLineProcessor::HasDBParams() const {
  for (const QString &argument : Params()) {
    const QString name = ParamName(argument).toLower();
    if (name.contains(QStringLiteral("database")) || name.contains(QStringLiteral("server")))
      return true;
  }
  return false;
}

bool TLobCmdLineProcessor::HasTaskSection(const QString &section) const {
  if (FTaskFile.isEmpty() || !IsExistingFile(FTaskFile))
    return false;
  return TIniFile(FTaskFile).ReadSections().contains(section, Qt::CaseInsensitive);
}

TExitStatus TLobCmdLineProcessor::ExecuteTask() {
  if (!IsExistingFile(FTaskFile)) {
    Logger().Error(QStringLiteral("task file: ") + FTaskFile + QStringLiteral(" not exists."));
    return ExitFailed;
  }
  Logger().Info(FTaskFile);
  if (!SessionObjectFactory() || !SessionObjectFactory()->CanHandle(FTaskFile)) {
    Logger().Error(QStringLiteral("invalid task file."));
    return ExitFailed;
  }
  try {
    const TStopSignals stopSignals;
    return RunTask(stopSignals);
  } catch (...) {
    Logger().Error(QStringLiteral("Exception on Execute Task."));
    Logger().Error(TApp::CurrentExceptionMessage());
    return ExitFailed;
  }
}

TExitStatus TLobCmdLineProcessor::RunTask(const TStopSignals &stopSignals) {
  // Declared in creation order, so freed executor first, then the outputer,
  // then the session.
  const std::unique_ptr<TTaskSession> session = SessionObjectFactory()->CreateSession(FTaskFile);
  const std::unique_ptr<TOutputer> outputer =
      SessionObjectFactory()->CreateOutputer(FTaskFile, LogFile());
  const std::unique_ptr<TSessionExecutor> executor =
      SessionObjectFactory()->CreateExecutor(FTaskFile);
  executor->SetSession(session.get());
  executor->SetOutputer(outputer.get());
  const bool ran = executor->Execute();
  const TConvertStatus *status = executor->Status();
  if (const int signal = stopSignals.Received()) {
    Logger().Error(QStringLiteral("The run was stopped by %1 after %2 records.")
                       .arg(TStopSignals::Name(signal))
                       .arg(status ? status->Done : 0));
    return ExitFailed;
  }
  if (!ran)
    return ExitFailed;
  return status && status->Failed > 0 ? ExitSomeRecordsFailed : ExitOk;
}

TExitStatus TLobCmdLineProcessor::ExecuteSqlFile() {
  if (!FDBObjectFactory) {
    Logger().Error(QStringLiteral("can not execute sql file, check your parameter sql."));
    return ExitFailed;
  }
  Logger().Info(QStringLiteral("start execute sql."));
  TExitStatus result = ExitFailed;
  try {
    TUniSqlExecutor executor;
    executor.SetConnection(&FDBObjectFactory->GetConnection());
    const QString script = ReadScriptFile(FSqlFile);
    Logger().Info(script);
    if (executor.Execute(script))
      result = ExitOk;
  } catch (...) {
    Logger().Error(QStringLiteral("Exception on execute sql: ") + TApp::CurrentExceptionMessage());
  }
  Logger().Info(QStringLiteral("end execute sql."));
  return result;
}
