/*
 * Carries out the unattended run once the base has parsed and checked the arguments. DoProcess
 * reads "task" and vets the file's kind before anything opens it. It then logs on from the
 * database arguments or the task file's SourceDB section. Last, it either runs the task through
 * the borrowed session object factory or executes the "sql" script over the logon's connection.
 * The task path creates a session, an outputer and an executor and binds them. It then turns the
 * executor's result, its failed-record count and any stop signal into the exit status. Logon, task
 * and script exceptions are logged to the "cmdline" logger and end as a failed exit.
 */
#include "tasks/LobCmdLineProcessor.h"

#include "app/Logger.h"
#include "conversion/loop/ConvertStatus.h"
#include "conversion/loop/Outputer.h"
#include "conversion/sessions/TaskSession.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/NameValueList.h"
#include "db/PostgresDBLogonOption.h"
#include "db/UniSqlExecutor.h"
#include "platform/core/Exception.h"
#include "platform/data/PgScript.h"
#include "platform/ini/IniFile.h"
#include "tasks/SessionExecutor.h"
#include "tasks/SessionObjectFactory.h"
#include "tasks/StopSignals.h"
#include "textfiles/FileUtils.h"
#include "textfiles/SqlFileText.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

// The section TLogonBatchOptions writes the source logon into; it is read back here only when no
// database arguments are given.
const QString SourceDBSection = QStringLiteral("SourceDB");

// Far above any task file a person or the program writes.
const qint64 MaxTaskFileSize = 16 * 1024 * 1024;

// A pipe or a device also counts as existing here; only CheckTaskFileKind turns those away.
bool IsExistingFile(const QString &fileName) {
  const QFileInfo info(fileName);
  return info.exists() && !info.isDir();
}

// Reads at most MaxTaskFileSize bytes, so a file that grew after CheckTaskFileKind is cut short
// rather than read whole; an open failure throws and is caught in ExecuteTask.
QByteArray ReadTaskBytes(const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EQuenbyError(QStringLiteral("Cannot read \"%1\": %2").arg(fileName, file.errorString()));
  return file.read(MaxTaskFileSize);
}

bool IsUtf8Text(const QByteArray &data) {
  // Text with a NUL byte can still decode as valid UTF-8, so binary files are turned away by this
  // test first.
  if (data.contains('\0'))
    return false;
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString text = decoder.decode(data);
  return !text.isNull() && !decoder.hasError();
}

} // namespace

// The kind check comes before the logon because HasTaskSection opens the task file as an ini file.
// With both "task" and "sql" given, only the task runs. With neither, a successful logon alone
// gives ExitOk.
TExitStatus TLobCmdLineProcessor::DoProcess() {
  FTaskFile = ParamValue(QStringLiteral("task"));
  if (!CheckTaskFileKind())
    return ExitFailed;
  if (!LogonSourceDB())
    return ExitFailed;
  if (!FTaskFile.isEmpty())
    return ExecuteTask();
  FSqlFile = ParamValue(QStringLiteral("sql"));
  if (!FSqlFile.isEmpty())
    return ExecuteSqlFile();
  return ExitOk;
}

// The base's CheckParamNames rejects every other name, so a database argument missing from
// ParamNames fails the run.
QStringList TLobCmdLineProcessor::AcceptedParams() const {
  return QStringList{QStringLiteral("task"), QStringLiteral("sql"), QStringLiteral("logfile")} +
         TPostgresDBLogonOption::ParamNames();
}

// Before anything reads the file: a pipe would block the run for ever and
// /dev/zero would fill the memory.
bool TLobCmdLineProcessor::CheckTaskFileKind() {
  // An empty or missing name passes here; ExecuteTask reports a missing file later, after the
  // logon.
  const QFileInfo info(FTaskFile);
  if (FTaskFile.isEmpty() || !info.exists())
    return true;
  // Directories, pipes and devices fail isFile. The size message reads "(16 MiB)", since
  // 16*1024*1024 / (1024*1024) = 16.
  QString problem;
  if (!info.isFile())
    problem = QStringLiteral(" is not a regular file.");
  else if (info.size() > MaxTaskFileSize)
    problem = QStringLiteral(" is larger than any task file (%1 MiB).")
                  .arg(MaxTaskFileSize / (1024 * 1024));
  if (problem.isEmpty())
    return true;
  Logger().Error(QStringLiteral("task file: ") + FTaskFile + problem);
  return false;
}

// A file that is not a task would otherwise run as a task of empty settings
// and fail with a message about one of them.
bool TLobCmdLineProcessor::CheckTaskFileContent() {
  // Needs the session object factory and a task extension; ExecuteTask checks both before calling
  // here.
  const QString section = SessionObjectFactory()->TaskSection(FTaskFile);
  const QString notTask =
      QStringLiteral("task file: ") + FTaskFile + QStringLiteral(" is not a task file: ");
  // The file is read into memory only for the encoding test; TIniFile then reads it again for the
  // section.
  if (!IsUtf8Text(ReadTaskBytes(FTaskFile))) {
    Logger().Error(notTask + QStringLiteral("it is not UTF-8 text."));
    return false;
  }
  if (!TIniFile(FTaskFile).SectionExists(section)) {
    Logger().Error(notTask + QStringLiteral("it has no [%1] section.").arg(section));
    return false;
  }
  return true;
}

// A null factory fails without a message. Database arguments take precedence: when any are given,
// the task's SourceDB section is not read, even if the logon from arguments fails.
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

// Unlike ParamValue, values go to the logon untrimmed; with "server=a server=b" the logon gets
// "a".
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

// Only the part before "=" is searched, as a substring. "dbserver=x" counts, "user=dba" does not,
// and a bare "server" with no "=" has no name.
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
  return TIniFile(FTaskFile).SectionExists(section);
}

// The checks run cheapest first: existence, then extension, then content. The content check can
// throw, for example when the file cannot be opened, and is caught below.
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
    if (!CheckTaskFileContent())
      return ExitFailed;
    // Made only once every check has passed, and kept through RunTask so it can be asked
    // afterwards which signal arrived.
    const TStopSignals stopSignals;
    return RunTask(stopSignals);
  } catch (...) {
    Logger().Error(QStringLiteral("Exception on Execute Task."));
    Logger().Error(TApp::CurrentExceptionMessage());
    return ExitFailed;
  }
}

// A stop signal outranks everything else. After that, a false Execute fails the run. Otherwise the
// status decides: Done 500 with Failed 3 gives ExitSomeRecordsFailed, and no status gives ExitOk.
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
  // Stays failed unless Execute returns true. The end line below is logged on both the success and
  // the exception path.
  TExitStatus result = ExitFailed;
  try {
    // Read and checked whole, as the query window does, before anything runs.
    const TSqlFileText file = ReadSqlFile(FSqlFile);
    for (const QString &note : file.Notes)
      Logger().Info(note);
    // The plan serves here only for its Skipped report; the executor still gets the whole text.
    const TScriptPlan plan = TPgScript::Plan(file.Text);
    if (!plan.Skipped.isEmpty())
      Logger().Info(plan.Skipped);
    TUniSqlExecutor executor;
    executor.SetConnection(&FDBObjectFactory->GetConnection());
    // The whole script goes into the run log before it runs.
    Logger().Info(file.Text);
    if (executor.Execute(file.Text))
      result = ExitOk;
  } catch (...) {
    Logger().Error(QStringLiteral("Exception on execute sql: ") + TApp::CurrentExceptionMessage());
  }
  Logger().Info(QStringLiteral("end execute sql."));
  return result;
}
