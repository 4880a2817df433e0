#pragma once
// A connection of the program's own kind (the db layer's connection object) to the
// test server, for the tests of the db layer and everything above it.

#include "db/DBConnection.h"
#include "support/TestEnv.h"

#include <memory>

// Gives an existing connection (a factory's) the test server's values.
inline void ApplyTestServer(TDBConnection &connection) {
  const testenv::PgServer s = testenv::PgServer::FromEnv();
  connection.SetServer(s.host);
  connection.SetPort(s.port);
  connection.SetDatabase(s.database);
  connection.SetUsername(s.user);
  connection.SetPassword(s.password);
}

// The same, and opens it.
inline void ConnectToTestServer(TDBConnection &connection) {
  ApplyTestServer(connection);
  connection.Connect();
}

inline std::unique_ptr<TDBConnection> ConnectToTestServer() {
  auto connection = std::make_unique<TDBConnection>();
  connection->SetProviderName("PostgreSQL");
  ConnectToTestServer(*connection);
  return connection;
}
