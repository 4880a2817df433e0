#pragma once
// A connection of the program's own kind (the db layer's connection object) to the
// test server, for the tests of the db layer and everything above it.

#include "db/DBConnection.h"
#include "support/TestEnv.h"

#include <memory>

inline std::unique_ptr<TDBConnection> ConnectToTestServer() {
  const testenv::PgServer s = testenv::PgServer::FromEnv();
  auto connection = std::make_unique<TDBConnection>();
  connection->SetProviderName("PostgreSQL");
  connection->SetServer(s.host);
  connection->SetPort(s.port);
  connection->SetDatabase(s.database);
  connection->SetUsername(s.user);
  connection->SetPassword(s.password);
  connection->Connect();
  return connection;
}
