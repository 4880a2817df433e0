#pragma once
// The work of the unattended run: log on from the database arguments or the
// task file's "SourceDB" section, then run the task file ("task") or, when
// there is none, the SQL script ("sql"), writing to the run log.

#include "tasks/CmdLineProcessor.h"

class TDBObjectFactory;
class TStopSignals;

class TLobCmdLineProcessor : public TCmdLineProcessor {
public:
  using TCmdLineProcessor::TCmdLineProcessor;

  // Borrowed: the application's factory, whose logon object holds the connection.
  void SetDBObjectFactory(TDBObjectFactory *factory) { FDBObjectFactory = factory; }

  const QString &TaskFile() const { return FTaskFile; }
  const QString &SqlFile() const { return FSqlFile; }

  // Whether any argument's name holds "database" or "server" (any letter case).
  bool HasDBParams() const;
  // Whether the task file has that section (any letter case); false without a
  // task file or when it does not exist.
  bool HasTaskSection(const QString &section) const;

protected:
  // Ok when it logged on and the task or script (if any) ran clean; failed
  // when the logon, the task or the script failed, or a signal stopped the
  // task; some-records-failed when the task ran to its end with failed records.
  TExitStatus DoProcess() override;
  // "task", "sql", "logfile" and the database arguments.
  QStringList AcceptedParams() const override;

private:
  bool CheckTaskFileKind();
  bool CheckTaskFileContent();
  bool LogonSourceDB();
  bool LogonFromParams();
  TExitStatus ExecuteTask();
  TExitStatus RunTask(const TStopSignals &stopSignals);
  TExitStatus ExecuteSqlFile();

  QString FTaskFile;
  QString FSqlFile;
  TDBObjectFactory *FDBObjectFactory = nullptr;
};
