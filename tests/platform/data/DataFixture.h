#pragma once
// A TPgConnection to the test server beside the suite's own schema.

#include "platform/data/PgConnection.h"
#include "support/TestEnv.h"

inline TPgConnectParams TestConnectParams() {
  const testenv::PgServer server = testenv::PgServer::FromEnv();
  TPgConnectParams params;
  params.Host = server.host;
  params.Port = server.port;
  params.User = server.user;
  params.Password = server.password;
  params.Database = server.database;
  params.ConnectTimeout = 10;
  return params;
}

class DataTest : public testenv::PgSchemaTest {
protected:
  void SetUp() override { Conn.Connect(TestConnectParams()); }

  // Sessions of the program left inside a transaction.
  static int OpenTransactions() {
    return Admin()
        .Value("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'PGQuenby' "
               "AND state LIKE 'idle in transaction%'")
        .toInt();
  }

  // schema.name
  static QString T(const QString &name) { return Schema() + "." + name; }

  TPgConnection Conn;
};
