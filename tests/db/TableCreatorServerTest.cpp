// Scripts of the table creator run on the real server, checked in the catalogs.
#include "db/PostgresTableCreator.h"
#include "db/UniSqlExecutor.h"
#include "platform/core/Exception.h"
#include "platform/data/PgConnection.h"
#include "support/Catalog.h"
#include "support/DbTestConnection.h"
#include "support/QtPrint.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using testenv::PgSchemaTest;

namespace {

// The connection is opened when the fixture is built, and the creator runs its scripts through the
// executor bound to it. The table "keep" is a sentinel: if it still exists, no script dropped it.
// A fixed seed keeps whatever the creator draws at random the same from run to run.
class TableCreatorServer : public PgSchemaTest {
protected:
  void SetUp() override {
    Admin().Exec(QString("create table if not exists %1.keep (id int)").arg(Schema()));
    executor.SetConnection(connection.get());
    creator.SetSqlExecutor(&executor);
    creator.SetRandomSeed(11);
  }
  // The catalog helpers return entries the tests compare as text. Columns read
  // "name:type:notnull:default", such as "note:text:false:'n/a'::text"; constraints read
  // "name:definition"; indexes read "name:unique:columns".
  bool KeepExists() { return testenv::TableCatalog(Admin(), Schema(), "keep").Exists(); }
  QList<QByteArray> Columns(const QString &table) {
    return testenv::TableCatalog(Admin(), Schema(), table).Columns();
  }
  QList<QByteArray> Constraints(const QString &table) {
    return testenv::TableCatalog(Admin(), Schema(), table).Constraints();
  }
  QList<QByteArray> Indexes(const QString &table) {
    return testenv::TableCatalog(Admin(), Schema(), table).Indexes();
  }

  std::unique_ptr<TDBConnection> connection = ConnectToTestServer();
  TUniSqlExecutor executor;
  TPostgresTableCreator creator;
};

} // namespace

// The catalog shows the conversions: "today" is stored as now(), "n/a" as a text literal, the
// primary key is named pk_orders, and index ix_note becomes ix_note_orders.
TEST_F(TableCreatorServer, ExampleTableIsCreatedAsDescribed) {
  TTableInfo info;
  info.Schema = Schema();
  info.TableName = "orders";
  info.Columns = {"id", "note", "created"};
  info.ColumnTypes.SetValue("id", "integer");
  info.ColumnTypes.SetValue("note", "text");
  info.ColumnTypes.SetValue("created", "timestamp");
  info.PrimaryKeys.SetValue("id", "-1");
  info.DefaultValues.SetValue("note", "n/a");
  info.DefaultValues.SetValue("created", "today");
  info.IndexColumns.SetValue("ix_note", "note");
  info.IndexKinds.SetValue("ix_note", "NON_UNIQUE");
  creator.SetTableInfo(&info);
  creator.BuildStatements();
  EXPECT_TRUE(creator.ExecuteSql(creator.GetScriptText()));

  EXPECT_EQ(Columns("orders"),
            QList<QByteArray>({"id:integer:true:", "note:text:false:'n/a'::text",
                               "created:timestamp without time zone:false:now()"}));
  EXPECT_EQ(Constraints("orders"), QList<QByteArray>({"pk_orders:PRIMARY KEY (id)"}));
  EXPECT_EQ(Indexes("orders"), QList<QByteArray>({"ix_note_orders:false:note"}));
}

// Each name is used at once as a table, a column and part of an index name, with a default holding
// quotes, semicolons or comment marks. The sentinel table must survive, and the default must come
// back unchanged.
TEST_F(TableCreatorServer, HostileNamesAndDefaultsStayNamesAndValues) {
  const QString names[] = {"a\"b", "MixedCase", "x' or '1'='1", "victim; drop table keep; --\""};
  const QString defaults[] = {"O'Brien", "'); drop table keep; --", "back\\slash'", "Grüße"};
  for (int i = 0; i < 4; ++i) {
    const QString &name = names[i];
    SCOPED_TRACE(name.toStdString());
    TTableInfo info;
    info.Schema = Schema();
    info.TableName = name;
    info.Columns = {"id", name, "u"};
    info.ColumnTypes.SetValue("id", "integer");
    info.ColumnTypes.SetValue(name, "text");
    info.ColumnTypes.SetValue("u", "integer");
    info.PrimaryKeys.SetValue("id", "-1");
    info.DefaultValues.SetValue(name, defaults[i]);
    info.NotNulls.SetValue(name, "-1");
    info.IndexColumns.SetValue("ix " + name, name);
    info.IndexKinds.SetValue("ix " + name, "NON_UNIQUE");
    info.IndexColumns.SetValue("ux", "u");
    info.IndexKinds.SetValue("ux", "UNIQUE");
    creator.SetTableInfo(&info);
    creator.BuildStatements();
    // The return value is not checked here; the catalog checks below show whether the script took
    // effect.
    creator.ExecuteSql(creator.GetScriptText());
    EXPECT_TRUE(KeepExists());

    // The table and column are named through the creator's own helper, so the check reaches the
    // same objects the script made.
    const QString table = creator.DBHelper().GetQualifiedTableName(Schema(), name);
    const QString column = creator.DBHelper().QuoteIdentifier(name);
    Admin().Exec(QString("insert into %1 (id, u) values (1, 1)").arg(table));
    EXPECT_EQ(QString::fromUtf8(Admin().Value(QString("select %1 from %2").arg(column, table))),
              defaults[i]);
    const QList<QByteArray> columns = Columns(name);
    ASSERT_EQ(columns.size(), 3);
    // Column 1 is not null because its NotNulls flag is "-1".
    EXPECT_TRUE(columns.at(1).startsWith((name + ":text:true:").toUtf8())) << columns.at(1).data();
    EXPECT_EQ(columns.at(2), "u:integer:true:") << "a unique index makes its column not null";
    const QList<QByteArray> constraints = Constraints(name);
    ASSERT_EQ(constraints.size(), 1);
    EXPECT_TRUE(constraints.at(0).endsWith(":PRIMARY KEY (id)"));
    const QList<QByteArray> indexes = Indexes(name);
    ASSERT_EQ(indexes.size(), 2);
    // The two indexes are "ix " + name and ux; only ux is unique, and its entry ends in ":true:u".
    EXPECT_TRUE(indexes.join('|').contains(":true:u")) << indexes.join('|').data();
  }
}

// Column b has no type, and ix_c names a column that does not exist, so the script fails at that
// index. The table made earlier in the same script must be gone, and no transaction may be left
// open.
TEST_F(TableCreatorServer, AFailingStatementRaisesTheServersMessageAndLeavesNothing) {
  TTableInfo info;
  info.Schema = Schema();
  info.TableName = "broken";
  info.Columns = {"a", "b"};
  info.ColumnTypes.SetValue("a", "integer");
  info.IndexColumns.SetValue("ix_b", "b");
  info.IndexColumns.SetValue("ix_c", "no_such_column");
  creator.SetTableInfo(&info);
  creator.BuildStatements();
  try {
    creator.ExecuteSql(creator.GetScriptText());
    FAIL() << "no exception";
  } catch (const EQuenbyError &e) {
    EXPECT_TRUE(e.Message().contains("no_such_column")) << e.what();
  }
  EXPECT_EQ(Columns("broken"), QList<QByteArray>()) << "the table made before the failure is gone";
  EXPECT_FALSE(connection->Pg().InTransaction());

  // Mended, the same table can be made at once: nothing of the failed try is in the way.
  info.IndexColumns.Remove("ix_c");
  // With ix_c removed, the rebuilt script succeeds. Column b gets character varying(255) when no
  // type is given.
  creator.BuildStatements();
  EXPECT_TRUE(creator.ExecuteSql(creator.GetScriptText()));
  EXPECT_EQ(Columns("broken"),
            QList<QByteArray>({"a:integer:false:", "b:character varying(255):false:"}));
  EXPECT_EQ(Indexes("broken").size(), 1);
  EXPECT_FALSE(connection->Pg().InTransaction());
}

// Scripts the user edited may hold what the server refuses inside a
// transaction, or manage their own: they run statement by statement.
TEST_F(TableCreatorServer, ScriptsThatCannotBeOneTransactionRunAsWritten) {
  // The three scripts cover an index built CONCURRENTLY, which PostgreSQL refuses inside a
  // transaction block, a script with its own begin and commit, and a trailing comment. Each must
  // succeed and leave no transaction open. The table is dropped after each round so the next
  // script can create it again.
  const QString table = Schema() + ".edited";
  const QString scripts[] = {
      QString("create table %1 (a int);\r\n/* built */ CREATE INDEX Concurrently ix_a on %1 (a);")
          .arg(table),
      QString("begin;\r\ncreate table %1 (a int);\r\ncommit;").arg(table),
      QString("create table %1 (a int);\r\n-- a comment at the end").arg(table),
  };
  for (const QString &script : scripts) {
    SCOPED_TRACE(script.toStdString());
    EXPECT_TRUE(creator.ExecuteSql(script));
    EXPECT_EQ(Columns("edited"), QList<QByteArray>({"a:integer:false:"}));
    EXPECT_FALSE(connection->Pg().InTransaction());
    Admin().Exec("drop table " + table);
  }
}
