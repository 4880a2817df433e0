#pragma once
// The concrete application object of the program: it builds the services of
// the PostgreSQL run (the database object factory, recorded as the source and
// the target of the run, the LOB object factory, and the batch-file creator
// whose batch files pass the task as "task") and runs the command line, with
// the session manager that keeps the recent-task list.

#include "app/Quenby.h"

class TPGQuenby : public TQuenby {
public:
  // arguments as QCoreApplication::arguments(): the program's path first.
  explicit TPGQuenby(const QStringList &arguments);

  // The one application object; throws "TQuenby not create." when there is none.
  static TPGQuenby &Instance();

  // The logon option of the factory's logon object; null without a factory.
  TDBLogonOption *GetSourceLogonOption() override;
  TDBLogonOption *GetTargetLogonOption() override;
  // Closes the connection and shows the logon dialog; true when connected.
  bool Logon() override;
  // Runs the command-line processor on the program's arguments and returns
  // its exit status.
  int RunCommandLine() override;

protected:
  TServicePtr<TDBObjectFactory> CreateDBObjectFactory() override;
  TServicePtr<TLobObjectFactory> CreateObjectFactory() override;
  TServicePtr<TLogonBatchFileCreator> CreateBatchFileCreator() override;
  TServicePtr<TSessionManager> CreateSessionManager(TLogonBatchFileCreator *creator) override;
  QString ConnectedServerVersion() override;
};
