// Field lists of tables and statements, learned on the real server without
// running the statement.
#include "db/DB2RecordCounter.h"
#include "db/DBHelperFactory.h"
#include "db/DBObjectFactory.h"
#include "db/PostgresDBHelper.h"
#include "db/QueryFieldTypesInfo.h"
#include "db/TableFieldTypesInfo.h"
#include "platform/core/Exception.h"
#include "platform/data/PgConnection.h"
#include "support/DbTestConnection.h"
#include "support/QtPrint.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using testenv::PgSchemaTest;

namespace {

// The factory's part in loading a table: its connection and qualified names.
class TTestSource : public TTableFieldsSource {
public:
  // The source keeps the connection pointer without owning it, so the connection must outlive the
  // source. Qualified names come from the Postgres helper.
  explicit TTestSource(TDBConnection *connection) : FConnection(connection) {}
  TDBConnection *GetConnection() override { return FConnection; }
  QString GetQualifiedTableName(const QString &schema, const QString &table) override {
    return FHelper.GetQualifiedTableName(schema, table);
  }

private:
  TDBConnection *FConnection;
  TPostgresDBHelper FHelper;
};

// The suite builds its tables once per schema. They cover a bytea domain, a table whose name holds
// a quote and whose columns have capitals, and a function that inserts a row each time it runs, so
// a test can tell whether a statement was executed.
class FieldTypesInfoServer : public PgSchemaTest {
protected:
  static void SetUpTestSuite() {
    // The base setup runs first, because it provides the schema that every statement below is
    // created in.
    PgSchemaTest::SetUpTestSuite();
    const QString s = Schema();
    Admin().Exec(QString("create domain %1.blobby as bytea; create table %1.mixed (b bytea, t "
                         "text, i integer, d %1.blobby, v10 varchar(10), v varchar, j jsonb, x "
                         "xml, ts timestamp, n numeric(10,2))")
                     .arg(s));
    Admin().Exec(QString("create table %1.\"a\"\"b\" (\"Id\" int, \"Data\" bytea)").arg(s));
    Admin().Exec(QString("create table %1.calls (n int); create function %1.bump() returns int "
                         "language sql as 'insert into %1.calls values (1) returning 1'")
                     .arg(s));
  }
  // Each test gets a fresh connection, and the query object is bound to it before any load.
  void SetUp() override {
    connection = ConnectToTestServer();
    query.SetConnection(connection.get());
  }

  std::unique_ptr<TDBConnection> connection;
  TQueryFieldTypesInfo query;
};

} // namespace

// bytea and text both count as LOB fields, and every field except the bytea one counts as
// non-binary.
TEST_F(FieldTypesInfoServer, SplitsAQuerysFieldsByType) {
  query.LoadFromSql(QString("select b, t, i from %1.mixed").arg(Schema()));
  EXPECT_EQ(query.AllFields, QStringList({"b", "t", "i"}));
  EXPECT_EQ(query.LobFields, QStringList({"b", "t"}));
  EXPECT_EQ(query.NonBinaryFields, QStringList({"t", "i"}));
}

// The bytea domain d is treated like bytea. An unbounded varchar, jsonb and xml count as LOB,
// while varchar(10) does not. The lists follow the table's column order.
TEST_F(FieldTypesInfoServer, LoadsATablesColumnsInTableOrder) {
  TTestSource source(connection.get());
  TTableFieldTypesInfo table;
  table.SetDBObjectFactory(&source);
  table.LoadTable(Schema(), "mixed");
  EXPECT_EQ(table.AllFields, QStringList({"b", "t", "i", "d", "v10", "v", "j", "x", "ts", "n"}));
  EXPECT_EQ(table.LobFields, QStringList({"b", "t", "d", "v", "j", "x"}));
  EXPECT_EQ(table.NonBinaryFields, QStringList({"t", "i", "v10", "v", "j", "x", "ts", "n"}));

  // The blanks around the schema are trimmed, and the quote in the table name is quoted by the
  // helper. The second load replaces the lists of the first load rather than adding to them.
  table.LoadTable(" " + Schema() + " ", "a\"b");
  EXPECT_EQ(table.AllFields, QStringList({"Id", "Data"}));
  EXPECT_EQ(table.LobFields, QStringList({"Data"}));
  EXPECT_EQ(table.NonBinaryFields, QStringList({"Id"}));
}

TEST_F(FieldTypesInfoServer, LoadsATableThroughTheProgramsFactory) {
  TDBObjectFactory factory("PostgreSQL");
  ConnectToTestServer(factory.GetConnection());
  TTableFieldTypesInfo table;
  table.SetDBObjectFactory(&factory);
  table.LoadTable(Schema(), "a\"b");
  EXPECT_EQ(table.AllFields, QStringList({"Id", "Data"}));
  EXPECT_EQ(table.LobFields, QStringList({"Data"}));

  // A type without a dictionary cannot name its tables.
  TDBObjectFactory other("MySQL");
  table.SetDBObjectFactory(&other);
  EXPECT_THROW(table.LoadTable(Schema(), "mixed"), EQuenbyError);
  EXPECT_TRUE(table.AllFields.isEmpty());
}

// A delete is only described, never run: it has no result fields and both rows stay. A select that
// calls bump() and divides by zero is described without any row being added to calls and without a
// division error.
TEST_F(FieldTypesInfoServer, TheStatementIsDescribedNeverRun) {
  const QString s = Schema();
  Admin().Exec(QString("insert into %1.mixed (i) values (1), (2)").arg(s));
  query.LoadFromSql(QString("delete from %1.mixed").arg(s));
  EXPECT_TRUE(query.AllFields.isEmpty());
  EXPECT_EQ(Admin().Value(QString("select count(*) from %1.mixed").arg(s)), "2");

  query.LoadFromSql(
      QString("select i, %1.bump() as called, 1 / (i - i) as boom from %1.mixed").arg(s));
  EXPECT_EQ(query.AllFields, QStringList({"i", "called", "boom"}));
  EXPECT_EQ(Admin().Value(QString("select count(*) from %1.calls").arg(s)), "0");
  Admin().Exec(QString("delete from %1.mixed").arg(s));
}

TEST_F(FieldTypesInfoServer, ASelectOverALargeLobTableFetchesNothing) {
  const QString s = Schema();
  Admin().Exec(QString("create table %1.big (id int, data bytea)").arg(s));
  // Each md5 text is 32 characters, so 32 × 32768 gives 1,048,576 bytes per row, and 64 rows give
  // 64 MiB.
  Admin().Exec(QString("insert into %1.big select g, convert_to(repeat(md5(g::text), 32768), "
                       "'UTF8') from generate_series(1, 64) g")
                   .arg(s)); // 64 rows of 1 MiB
  const qint64 before = testenv::ResidentBytes();
  query.LoadFromSql(QString("select * from %1.big").arg(s));
  const qint64 growth = testenv::ResidentBytes() - before;
  EXPECT_EQ(query.LobFields, QStringList({"data"}));
  // Resident memory may grow by less than 8 MiB, which means the describe step fetched none of the
  // rows.
  EXPECT_LT(growth, 8 * 1024 * 1024) << "the 64 MiB of the table stayed on the server";
  // The connection is free for the next statement.
  query.LoadFromSql("select 1 as one");
  EXPECT_EQ(query.AllFields, QStringList({"one"}));
}

// The first load fills the lists. The failing load must then raise with the server's message and
// leave the lists empty.
TEST_F(FieldTypesInfoServer, ServerErrorsRaiseAndLeaveTheListsEmpty) {
  query.LoadFromSql(QString("select b from %1.mixed").arg(Schema()));
  try {
    query.LoadFromSql(QString("select * from %1.missing").arg(Schema()));
    FAIL() << "no exception";
  } catch (const EQuenbyError &e) {
    EXPECT_TRUE(e.Message().contains("does not exist")) << e.what();
  }
  EXPECT_TRUE(query.AllFields.isEmpty());
  // With no connection or no source there is nothing to describe with, so both loads throw.
  TQueryFieldTypesInfo unconnected;
  EXPECT_THROW(unconnected.LoadFromSql("select 1"), EQuenbyError);
  TTableFieldTypesInfo noSource;
  EXPECT_THROW(noSource.LoadTable("s", "t"), EQuenbyError);
}

TEST_F(FieldTypesInfoServer, Db2VersionIsNotAskedOfAnotherServer) {
  // A DB2 catalog query on this connection would fail and spoil an open transaction.
  connection->Pg().Exec("begin");
  TDB2RecordCounter counter;
  counter.SetConnection(connection.get());
  EXPECT_FALSE(counter.IsVersion6());
  EXPECT_EQ(counter.VersionNumber(), "");
  EXPECT_TRUE(CreateDBHelper("DB2")->CanWrapQuery(connection.get(), "select 1"));
  EXPECT_EQ(connection->Pg().FirstValue("select 1"), std::optional<QString>("1"));
  connection->Pg().Exec("rollback");
}
