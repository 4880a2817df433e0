#pragma once
// The SQL executor on the program's connection: the script is split into
// statements by the data layer's own splitter and each runs on its own.

#include "db/SqlExecutor.h"

class TDBConnection;

class TUniSqlExecutor : public TSqlExecutor {
public:
  // The connection is borrowed; scripts run on it whenever it is open.
  void SetConnection(TDBConnection *connection) { FConnection = connection; }
  TDBConnection *Connection() const { return FConnection; }

  // A failure inside a transaction the script opened rolls that transaction
  // back, so that the shared connection stays usable for the rest of the run.
  bool Execute(const QString &script) override;

  // False once a statement of the last script has failed.
  bool Success() const { return FSuccess; }

private:
  void RunScript(const QString &script);

  TDBConnection *FConnection = nullptr;
  bool FSuccess = true;
};
