// The logon option against a connection and the real server: what reaches the
// connection, and the client-encoding step after a logon in a UTF8 and in a
// LATIN1 database.

#include "app/Log.h"
#include "app/MemoryLogAppender.h"
#include "db/DBConnection.h"
#include "db/PostgresDBLogonOption.h"
#include "db/SSHTunnelSettings.h"
#include "platform/data/PgConnection.h"
#include "support/TestEnv.h"

using testenv::PgAdmin;
using testenv::PgServer;

namespace {

// Only the host is recorded, because the test checks nothing else about the tunnel.
class NullTunnel : public ISSHTunnelSettings {
public:
  void SetHost(const QString &host) override { Host = host; }
  void SetPort(int) override {}
  void SetUserName(const QString &) override {}
  void SetPassword(const QString &) override {}
  QString Host;
};

// The server, user and password come from the environment, so the option logs on to the test
// server with whichever database is named.
void FillFromServer(TPostgresDBLogonOption &option, const QString &database) {
  const PgServer server = PgServer::FromEnv();
  option.Username = server.user;
  option.Password = server.password;
  option.Server = server.host;
  option.Port = QString::number(server.port);
  option.Database = database;
  option.UseUnicode = "True";
}

// Collects what the "Global" logger receives while it lives.
class LogCapture {
public:
  // Records from Debug level upwards go to a memory appender, and Text returns everything
  // collected since construction.
  LogCapture() {
    FAppender.SetLevel(TLogLevel::Debug);
    TLog::Global().AddAppender(&FAppender);
  }
  QString Text() const { return FAppender.GetText(); }

private:
  TMemoryLogAppender FAppender;
};

// The UTF8 database's name holds an apostrophe, so the CREATE and DROP statements wrap it in
// double quotes.
const QString Utf8Database = QStringLiteral("pgq_logon_it's_utf8");
const QString Latin1Database = QStringLiteral("pgq_logon_latin1");

class AfterConnectTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    PgAdmin admin;
    // Databases left over from an interrupted run are dropped first; otherwise CREATE DATABASE
    // would fail.
    DropDatabases(admin);
    admin.Exec("CREATE DATABASE \"pgq_logon_it's_utf8\" ENCODING 'UTF8' TEMPLATE template0");
    // template0 is used because PostgreSQL only allows a database encoding that differs from the
    // template's when the template is template0.
    admin.Exec("CREATE DATABASE pgq_logon_latin1 ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C' "
               "TEMPLATE template0");
    // Both databases hold the same accented text, so each test can compare what it reads back with
    // one literal.
    for (const QString &database : {Utf8Database, Latin1Database}) {
      PgAdmin db(database);
      db.Exec("CREATE TABLE words (w text)");
      db.Exec("INSERT INTO words VALUES ('Grüße à Zoë')");
    }
  }
  static void TearDownTestSuite() {
    PgAdmin admin;
    DropDatabases(admin);
  }
  static void DropDatabases(PgAdmin &admin) {
    // WITH (FORCE) ends the sessions still attached to a database, so a connection left open by a
    // test does not block the drop.
    admin.Exec("DROP DATABASE IF EXISTS \"pgq_logon_it's_utf8\" WITH (FORCE)");
    admin.Exec("DROP DATABASE IF EXISTS pgq_logon_latin1 WITH (FORCE)");
  }
  // Logs on to the database through the option and gives back what the step
  // after the logon writes to the log.
  static QString ConnectAndLog(TPostgresDBLogonOption &option, TDBConnection &connection,
                               const QString &database) {
    FillFromServer(option, database);
    connection.SetProviderName("PostgreSQL");
    option.ApplyToConnection(connection);
    connection.Connect();
    // The capture starts after Connect, so only the lines written by AfterConnect are collected.
    LogCapture log;
    option.AfterConnect(connection);
    return log.Text();
  }
};

} // namespace

// Text that is not a number and empty text both give port 5432, while "70" is used as given.
// UseUnicode reaches the connection as its raw text, here "yes".
TEST(LogonOptionConnectionTest, SettingsReachTheConnection) {
  const struct {
    const char *port;
    int expected;
  } ports[] = {{"5433", 5433}, {"abc", 5432}, {"", 5432}, {"70", 70}};
  for (const auto &p : ports) {
    TPostgresDBLogonOption option;
    option.Username = "bob";
    option.Password = "pw";
    option.Server = "db1";
    option.Database = "sales";
    option.Port = p.port;
    option.UseUnicode = "yes";
    TDBConnection connection;
    option.ApplyToConnection(connection);
    EXPECT_EQ(connection.Port(), p.expected) << p.port;
    EXPECT_EQ(connection.Username(), "bob");
    EXPECT_EQ(connection.Password(), "pw");
    EXPECT_EQ(connection.Server(), "db1");
    EXPECT_EQ(connection.Database(), "sales");
    EXPECT_EQ(connection.SpecificOption("UseUnicode"), "yes");
    EXPECT_EQ(option.GetConnectionText(connection), QString("bob@db1:%1:sales").arg(p.expected));
  }
}

// An empty UseUnicode does not overwrite a value the connection already has.
TEST(LogonOptionConnectionTest, EmptyUseUnicodeLeavesTheOptionAlone) {
  TDBConnection connection;
  connection.SetSpecificOption("UseUnicode", "False");
  TPostgresDBLogonOption option;
  option.ApplyToConnection(connection);
  EXPECT_EQ(connection.SpecificOption("UseUnicode"), "False");
}

// ApplyTo fills the tunnel and the connection but does not connect.
TEST(LogonOptionConnectionTest, ApplyToFillsTunnelAndConnection) {
  TPostgresDBLogonOption option;
  option.SSHOption.SSHHost = "jump";
  option.Server = "db";
  NullTunnel tunnel;
  TDBConnection connection;
  option.ApplyTo(connection, tunnel);
  EXPECT_EQ(tunnel.Host, "jump");
  EXPECT_EQ(connection.Server(), "db");
  EXPECT_FALSE(connection.Connected());
}

TEST_F(AfterConnectTest, Utf8DatabaseSetsTheClientEncodingAndReadsText) {
  // The name holds a quote: bound as a parameter, it still finds the database.
  TPostgresDBLogonOption option;
  TDBConnection connection;
  const QString text = ConnectAndLog(option, connection, Utf8Database);
  // The log names the server and client encodings, the system language and the UseUnicode value,
  // and it records the client_encoding statement with its result.
  EXPECT_TRUE(text.contains("[debug]\tserver encoding UTF8.")) << text.toStdString();
  EXPECT_TRUE(text.contains("[debug]\tclient encoding UTF8."));
  EXPECT_TRUE(text.contains("[debug]\tsystem language "));
  EXPECT_TRUE(text.contains("[debug]\tuse unicode True."));
  EXPECT_TRUE(text.contains("[debug]\tset client_encoding from UTF8 to UTF8, ok."));
  // The password must not appear anywhere in the captured log.
  EXPECT_FALSE(text.contains(option.Password));
  ASSERT_TRUE(connection.Connected());
  EXPECT_EQ(connection.Pg().FirstValue("SELECT w FROM words"), QString("Grüße à Zoë"));
  EXPECT_EQ(connection.Pg().FirstValue("SHOW client_encoding"), QString("UTF8"));
}

// A LATIN1 database gets no client_encoding statement, yet its text still arrives whole: length
// counts characters, so "Grüße à Zoë" gives 11.
TEST_F(AfterConnectTest, Latin1DatabaseGetsNoStatementAndStillReadsUtf8) {
  TPostgresDBLogonOption option;
  TDBConnection connection;
  const QString text = ConnectAndLog(option, connection, Latin1Database);
  EXPECT_TRUE(text.contains("[debug]\tserver encoding LATIN1.")) << text.toStdString();
  EXPECT_FALSE(text.contains("set client_encoding"));
  ASSERT_TRUE(connection.Connected());
  EXPECT_EQ(connection.Pg().FirstValue("SELECT w FROM words"), QString("Grüße à Zoë"));
  EXPECT_EQ(connection.Pg().FirstValue("SELECT length(w) FROM words"), QString("11"));
  // Text sent the other way is stored as the characters it names.
  connection.Pg().Exec("INSERT INTO words VALUES ($1)", {TPgValue::Text("Ça ñ")});
  PgAdmin admin(Latin1Database);
  EXPECT_EQ(admin.Value("SELECT convert_to(w, 'LATIN1') FROM words WHERE w LIKE 'Ç%'"),
            QByteArray("\\xc76120f1"));
}

// AfterConnect on a connection that never connected neither connects it nor queries the server
// encoding.
TEST_F(AfterConnectTest, ClosedConnectionIsLeftAlone) {
  TPostgresDBLogonOption option;
  FillFromServer(option, Utf8Database);
  TDBConnection connection;
  connection.SetProviderName("PostgreSQL");
  option.ApplyToConnection(connection);
  LogCapture log;
  option.AfterConnect(connection);
  EXPECT_FALSE(connection.Connected());
  EXPECT_FALSE(log.Text().contains("server encoding"));
}
