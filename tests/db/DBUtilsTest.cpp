// The small database routines: short type names, connection texts, the
// numeric field test and display formats, and the DBF reconnect.

#include "db/DBUtils.h"
#include "db/DBConnection.h"
#include "platform/core/Exception.h"
#include "platform/data/FieldTypes.h"
#include "platform/data/PgConnection.h"
#include "support/DbTestConnection.h"
#include "support/TestEnv.h"

using testenv::PgServer;

// A name outside the list, "my postgres", still maps to "Postgres". The empty name maps to the
// empty string.
TEST(DBUtilsTest, ShortTypeNames) {
  const struct {
    const char *type, *shortName;
  } cases[] = {
      {"PostgreSQL", "Postgres"},
      {"SQL Server", "MsSql"},
      {"Azure SQL", "Azure SQL"},
      {"MySQL", "Mysql"},
      {"SQLite", "Sqlite"},
      {"DBF", "DBF"},
      {"Redshift", "Redshift"},
      {"Oracle", "Oracle"},
      {"DB2", "DB2"},
      {"Access", "Access"},
      {"ODBC", "ODBC"},
      {"my postgres", "Postgres"},
      {"", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(GetDBTypeShortName(c.type), QString(c.shortName)) << c.type;
}

// Parts are dropped when empty or zero. For example, user "u", server "h", port 0 and database "d"
// give "u@h:d" with no port. An empty user and database with port 5432 give "h:5432". A user alone
// gives "u@".
TEST(DBUtilsTest, ConnectionDisplayNames) {
  const struct {
    const char *user, *server;
    int port;
    const char *database, *expected;
  } cases[] = {
      {"postgres", "localhost", 5432, "postgres", "postgres@localhost:5432:postgres"},
      {"u", "h", 0, "d", "u@h:d"},
      {"", "h", 5432, "", "h:5432"},
      {"u", "", 0, "", "u@"},
      {"", "", 0, "", ""},
      {"u", "127.0.0.1", 4217, "db", "u@127.0.0.1:4217:db"},
  };
  // Both overloads, the one taking the parts and the one taking a connection, must build the same
  // text.
  for (const auto &c : cases) {
    EXPECT_EQ(GetConnectionDisplayName(c.user, c.server, c.port, c.database), QString(c.expected));
    TDBConnection connection;
    connection.SetUsername(c.user);
    connection.SetServer(c.server);
    connection.SetPort(c.port);
    connection.SetDatabase(c.database);
    EXPECT_EQ(GetConnectionDisplayName(connection), QString(c.expected));
  }
}

TEST(DBUtilsTest, NumericFieldTypes) {
  const TFieldType numeric[] = {ftSmallint, ftInteger, ftWord,    ftFloat,
                                ftCurrency, ftBCD,     ftAutoInc, ftLargeint};
  const TFieldType other[] = {ftUnknown,  ftString, ftBoolean, ftDate,    ftTime,
                              ftDateTime, ftBlob,   ftMemo,    ftWideMemo};
  for (TFieldType type : numeric)
    EXPECT_TRUE(IsNumericFieldType(type)) << type;
  for (TFieldType type : other)
    EXPECT_FALSE(IsNumericFieldType(type)) << type;
  EXPECT_FALSE(IsNumericFieldType(37)); // fixed-point FMT-BCD
}

// Integer kinds get "#0" and replace an existing "x". A float takes its decimals from the first
// number, so 4 gives "#0.####", while 0 or -1 give "#0.". BCD takes them from the second number,
// so 2 gives "#0.##". Largeint and currency keep a format they already have, and the string is
// left empty.
TEST(DBUtilsTest, NumericDisplayFormats) {
  QList<TFieldDisplayDesc> fields = {
      {ftSmallint, 0, 0, ""}, {ftInteger, 0, 0, "x"},     {ftWord, 0, 0, ""},
      {ftAutoInc, 0, 0, ""},  {ftFloat, 4, 0, ""},        {ftFloat, 0, 0, ""},
      {ftBCD, 15, 2, ""},     {ftLargeint, 0, 0, "kept"}, {ftCurrency, 0, 0, "kept"},
      {ftString, 10, 10, ""}, {ftFloat, -1, 0, ""},
  };
  SetNumericDisplayFormats(fields);
  const char *expected[] = {"#0",    "#0",   "#0",   "#0", "#0.####", "#0.",
                            "#0.##", "kept", "kept", "",   "#0."};
  // Guards the indexed loop against a list whose size changed.
  ASSERT_EQ(fields.size(), std::size(expected));
  for (int i = 0; i < fields.size(); ++i)
    EXPECT_EQ(fields[i].DisplayFormat, QString(expected[i])) << i;
}

// A PostgreSQL connection is left alone: the same backend pid before and after shows the session
// was not reopened.
TEST(DBUtilsTest, OnlyDbfConnectionsReconnect) {
  TDBConnection connection;
  connection.SetProviderName("PostgreSQL");
  ConnectToTestServer(connection);
  const auto pid = connection.Pg().FirstValue("SELECT pg_backend_pid()");
  ReconnectIfDbf(connection);
  ASSERT_TRUE(connection.Connected());
  EXPECT_EQ(connection.Pg().FirstValue("SELECT pg_backend_pid()"), pid);

  TDBConnection dbf;
  dbf.SetProviderName("DBF");
  // An unconfigured DBF connection does go through a reconnect, and that attempt throws.
  EXPECT_THROW(ReconnectIfDbf(dbf), EQuenbyError);
}
