// The SQL executor on the real server: statements run in order, the first
// failure stops the script with the server's message, and the shared
// connection stays usable afterwards.
#include "app/Log.h"
#include "app/MemoryLogAppender.h"
#include "db/DBConnection.h"
#include "db/UniSqlExecutor.h"
#include "platform/core/Exception.h"
#include "support/DbTestConnection.h"
#include "support/QtPrint.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using testenv::PgSchemaTest;

namespace {

// Each test gets its own connection, bound to the executor, and an empty table t in the test's
// schema. Setup and checks go through Admin(), not through the executor under test.
class SqlExecutor : public PgSchemaTest {
protected:
  void SetUp() override {
    // The provider is named before ConnectToTestServer opens the connection. The executor is then
    // given its address, so the executor and the test share this one connection for the whole
    // test.
    connection.SetProviderName("PostgreSQL");
    ConnectToTestServer(connection);
    executor.SetConnection(&connection);
    // Dropping before creating gives each test an empty t, even when an earlier run left rows
    // behind.
    Admin().Exec(
        QString("drop table if exists %1.t; create table %1.t (id int primary key)").arg(Schema()));
  }
  // Returns the ids in ascending order, joined by commas. Rows 2 and 1 give "1,2"; an empty table
  // gives "".
  QString Ids() {
    QStringList ids;
    for (const QByteArray &id :
         Admin().Column(QString("select id from %1.t order by id").arg(Schema())))
      ids << QString::fromUtf8(id);
    return ids.join(',');
  }
  // Returns the message of an EQuenbyError thrown by Execute. It returns an empty string when
  // nothing is thrown, even if Execute returned false. Other exception types pass through.
  QString ExecuteError(const QString &script) {
    try {
      executor.Execute(script);
    } catch (const EQuenbyError &e) {
      return e.Message();
    }
    return QString();
  }

  TDBConnection connection;
  TUniSqlExecutor executor;
};

} // namespace

// The comment line holds a semicolon, yet only three statements may run. The last insert copies
// the rows already there: ids 1 and 2 become 11 and 12, which shows the inserts ran in the written
// order.
TEST_F(SqlExecutor, RunsEveryStatementOfAScriptInOrder) {
  const QString script = QString("insert into %1.t values (1);\n"
                                 "-- a comment; with a semicolon\n"
                                 "insert into %1.t values (2);\n"
                                 "insert into %1.t select id + 10 from %1.t;")
                             .arg(Schema());
  EXPECT_TRUE(executor.Execute(script));
  EXPECT_TRUE(executor.Success());
  EXPECT_EQ(Ids(), "1,2,11,12");
  EXPECT_TRUE(executor.Execute("")) << "an empty script runs nothing and succeeds";
}

// The second statement names a missing table, so the third must never run and the error text must
// come from the server.
TEST_F(SqlExecutor, TheFirstFailureStopsTheScriptWithTheServersMessage) {
  const QString script = QString("insert into %1.t values (1);\n"
                                 "insert into %1.no_such_table values (2);\n"
                                 "insert into %1.t values (3);")
                             .arg(Schema());
  const QString message = ExecuteError(script);
  EXPECT_TRUE(message.contains("no_such_table")) << message.toStdString();
  EXPECT_TRUE(message.contains("does not exist")) << message.toStdString();
  EXPECT_FALSE(executor.Success());
  // Id 1 is still there because the script has no transaction of its own around it: the first
  // insert was kept before the failure.
  EXPECT_EQ(Ids(), "1") << "the first statement stays done, the third never ran";

  EXPECT_TRUE(executor.Execute(QString("insert into %1.t values (4)").arg(Schema())));
  EXPECT_TRUE(executor.Success()) << "success is reset by the next script";
  EXPECT_EQ(Ids(), "1,4");
}

// The second insert of 1 breaks the primary key inside the script's own begin. The next Execute
// can only succeed if that failed transaction was ended on the shared connection.
TEST_F(SqlExecutor, AFailureInsideTheScriptsTransactionLeavesTheConnectionUsable) {
  const QString script = QString("begin;\n"
                                 "insert into %1.t values (1);\n"
                                 "insert into %1.t values (1);\n"
                                 "commit;")
                             .arg(Schema());
  const QString message = ExecuteError(script);
  EXPECT_TRUE(message.contains("duplicate key")) << message.toStdString();
  EXPECT_EQ(Ids(), "") << "nothing of the failed transaction is kept";
  EXPECT_TRUE(executor.Execute(QString("insert into %1.t values (5)").arg(Schema())))
      << "the shared connection is not left in an aborted transaction";
  EXPECT_EQ(Ids(), "5");
}

// The two messages differ: one for a bound connection that was closed, one for an executor that
// never got a connection.
TEST_F(SqlExecutor, AClosedOrMissingConnectionFailsClearly) {
  connection.Disconnect();
  EXPECT_EQ(ExecuteError("select 1"), "Not connected.");
  EXPECT_FALSE(executor.Success());
  TUniSqlExecutor unbound;
  try {
    unbound.Execute("select 1");
    FAIL() << "no exception";
  } catch (const EQuenbyError &e) {
    EXPECT_EQ(e.Message(), "The SQL executor has no connection.");
  }
}

// The appender is removed again before the checks because it is a local object that the global log
// must not keep pointing to.
TEST_F(SqlExecutor, WritesTheScriptToTheDebugLog) {
  TMemoryLogAppender log;
  log.SetLevel(TLogLevel::Debug);
  TLog::Global().AddAppender(&log);
  executor.Execute("select 'logged script'");
  TLog::Global().RemoveAppender(&log);
  EXPECT_TRUE(log.GetText().contains("[debug]\tselect 'logged script'"))
      << log.GetText().toStdString();
}
