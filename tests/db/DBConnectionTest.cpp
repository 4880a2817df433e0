// The connection object against the real server: it opens only for the
// PostgreSQL provider, always speaks UTF-8, and a changed setting never leaves
// an old session standing.
#include "db/DBConnection.h"
#include "platform/core/Exception.h"
#include "platform/data/PgConnection.h"
#include "support/DbTestConnection.h"
#include "support/QtPrint.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

using testenv::PgServer;

// Sets the provider first and then lets ApplyTestServer fill in the remaining settings, so every
// test here starts from a working PostgreSQL setup.
void ApplyServer(TDBConnection &connection) {
  connection.SetProviderName("PostgreSQL");
  ApplyTestServer(connection);
}

// Returns the server process id of the current session as text, or an empty string when the query
// gives no value; two equal results show the same session was kept.
QString BackendPid(TDBConnection &connection) {
  return connection.Pg().FirstValue("select pg_backend_pid()").value_or(QString());
}

// Turns a failed Connect into its message so cases can compare text. An empty result means Connect
// returned without throwing an EQuenbyError, and exceptions of other types still propagate.
QString ConnectError(TDBConnection &connection) {
  try {
    connection.Connect();
  } catch (const EQuenbyError &e) {
    return e.Message();
  }
  return QString();
}

} // namespace

TEST(DBConnection, ConnectsInUtf8AndReportsTheServerVersion) {
  TDBConnection connection;
  ApplyServer(connection);
  // UseUnicode is set to False on purpose: the encoding check below shows the option is stored but
  // has no effect on the client encoding.
  connection.SetSpecificOption("UseUnicode", "False");
  EXPECT_FALSE(connection.Connected());
  connection.Connect();
  ASSERT_TRUE(connection.Connected());
  EXPECT_EQ(connection.Pg().FirstValue("show client_encoding"), "UTF8")
      << "UseUnicode is kept, but the connection is UTF-8 whatever it says";
  const QString serverVersion =
      connection.Pg().FirstValue("show server_version").value_or(QString());
  EXPECT_FALSE(connection.ServerVersion().isEmpty());
  // The connection's version must match the start of the server's own string, so it may be shorter
  // than what the server shows but never differs where it begins.
  EXPECT_TRUE(serverVersion.startsWith(connection.ServerVersion())) << serverVersion.toStdString();
  // Round-trips non-ASCII text through the server to show UTF-8 holds in both directions.
  EXPECT_EQ(connection.Pg().FirstValue("select 'Grüße ✓'"), "Grüße ✓");

  connection.Disconnect();
  EXPECT_FALSE(connection.Connected());
  // The version is cleared on Disconnect, so it only ever describes an open session.
  EXPECT_TRUE(connection.ServerVersion().isEmpty());
  connection.Disconnect(); // harmless when closed
}

TEST(DBConnection, PgOfAClosedConnectionFailsClearly) {
  TDBConnection connection;
  try {
    // Pg() on a connection that was never opened throws instead of handing out a session.
    connection.Pg();
    FAIL() << "no exception";
  } catch (const EQuenbyError &e) {
    EXPECT_EQ(e.Message(), "Not connected.");
  }
}

// Provider names are compared exactly: the lower-case spelling and the empty name are refused. The
// message embeds the name verbatim, which leaves two spaces for the empty one.
TEST(DBConnection, OnlyThePostgreSQLProviderConnects) {
  const struct {
    const char *provider;
    const char *message;
  } cases[] = {
      {"MySQL", "Database type MySQL is not supported."},
      {"SQL Server", "Database type SQL Server is not supported."},
      {"Redshift", "Database type Redshift is not supported."},
      {"postgresql", "Database type postgresql is not supported."},
      {"", "Database type  is not supported."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.provider);
    TDBConnection connection;
    ApplyServer(connection);
    // ApplyServer has just set PostgreSQL, so this override makes the provider the only thing that
    // differs from a working setup.
    connection.SetProviderName(c.provider);
    EXPECT_EQ(ConnectError(connection), c.message);
    EXPECT_FALSE(connection.Connected());
  }
}

TEST(DBConnection, FailedConnectionsCarryTheServersMessageOnOneLine) {
  TDBConnection wrongPassword;
  ApplyServer(wrongPassword);
  wrongPassword.SetPassword("certainly-not-the-password");
  const QString passwordError = ConnectError(wrongPassword);
  EXPECT_TRUE(passwordError.contains("password authentication failed"))
      << passwordError.toStdString();
  // The server's multi-part message must arrive flattened onto one line.
  EXPECT_FALSE(passwordError.contains('\n'));
  EXPECT_FALSE(wrongPassword.Connected());

  TDBConnection noServer;
  ApplyServer(noServer);
  noServer.SetServer("127.0.0.1");
  noServer.SetPort(1); // nothing listens there
  const QString refused = ConnectError(noServer);
  // Only checks that some message comes back, without fixing its wording.
  EXPECT_FALSE(refused.isEmpty());
  EXPECT_FALSE(refused.contains('\n'));
  EXPECT_FALSE(noServer.Connected());
}

TEST(DBConnection, ChangingASettingWhileConnectedClosesTheOldSession) {
  TDBConnection connection;
  ApplyServer(connection);
  connection.Connect();
  // Records the session's process id before the same settings are applied again.
  const QString pid = BackendPid(connection);

  // The same values change nothing, and Connect on an open connection keeps it.
  ApplyServer(connection);
  connection.Connect();
  ASSERT_TRUE(connection.Connected());
  EXPECT_EQ(BackendPid(connection), pid);

  // Changing the database drops the open session at once, not at the next Connect.
  connection.SetDatabase("template1");
  EXPECT_FALSE(connection.Connected()) << "a new database must not be served by the old session";
  connection.Connect();
  EXPECT_EQ(connection.Pg().FirstValue("select current_database()"), "template1");

  // Any changed setting closes the session; Port() + 1 is sure to differ from the current port.
  connection.SetPort(connection.Port() + 1);
  EXPECT_FALSE(connection.Connected());
}

// Option names ignore letter case, so a second spelling replaces the first value instead of adding
// an entry.
TEST(DBConnection, SpecificOptionsAreNamedWithoutRegardToCase) {
  TDBConnection connection;
  connection.SetSpecificOption("UseUnicode", "True");
  EXPECT_EQ(connection.SpecificOption("useunicode"), "True");
  connection.SetSpecificOption("USEUNICODE", "yes");
  EXPECT_EQ(connection.SpecificOptions().size(), 1);
  EXPECT_EQ(connection.SpecificOption("UseUnicode"), "yes");
  // An empty value removes the option rather than storing an empty string.
  connection.SetSpecificOption("UseUnicode", "");
  EXPECT_TRUE(connection.SpecificOptions().isEmpty()) << "an empty value leaves the option unset";
}

// Connected behaves as a settable property that opens and closes the session.
TEST(DBConnection, SetConnectedOpensAndCloses) {
  TDBConnection connection;
  ApplyServer(connection);
  connection.SetConnected(true);
  EXPECT_TRUE(connection.Connected());
  connection.SetConnected(false);
  EXPECT_FALSE(connection.Connected());
}
