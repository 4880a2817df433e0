#pragma once
// A TPgConnection to the test server beside the suite's own schema.

#include "platform/data/PgConnection.h"
#include "support/TestEnv.h"

#include <libpq-fe.h>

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

  // Whether the program's one session was left inside a transaction (0 or 1).
  // Other test programs share the server, and a window test may hold a
  // transaction of its user's meanwhile: only this fixture's session counts.
  int OpenTransactions() const {
    return Admin()
        .Value(QString("SELECT count(*) FROM pg_stat_activity WHERE pid = %1 "
                       "AND state LIKE 'idle in transaction%'")
                   .arg(PQbackendPID(Conn.Handle())))
        .toInt();
  }

  // schema.name
  static QString T(const QString &name) { return Schema() + "." + name; }

  TPgConnection Conn;
};
