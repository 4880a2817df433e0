// The grid and the user's transaction on the one session: rows read in a
// transaction that ended elsewhere, or by a cursor the user closed, say so
// when the grid asks for more and end at the last row held; a count that
// fails inside the transaction raises why; and a connection lost inside a
// post's own unit took no transaction of the user's.
#include "DataFixture.h"
#include "platform/data/PgDataSet.h"
#include "platform/data/PgDataSetModel.h"

#include <QSignalSpy>
#include <chrono>
#include <thread>

namespace {

class TransactionTest : public DataTest {
protected:
  static void SetUpTestSuite() {
    DataTest::SetUpTestSuite();
    Admin().Exec(Q("CREATE TABLE @posted (id int PRIMARY KEY, v text)"));
  }

  static QString Q(const QString &sql) { return QString(sql).replace("@", Schema() + "."); }

  TPgDataSet Data{Conn};
};

} // namespace

TEST_F(TransactionTest, RowsThatEndedWithTheirTransactionSaySoWhenTheGridAsksForMore) {
  const struct {
    const char *Before;
    std::vector<const char *> End;
    const char *Said;
  } cases[] = {
      {"BEGIN", {"COMMIT"}, "ended with the transaction"},
      {"BEGIN", {"ROLLBACK"}, "ended with the transaction"},
      // Another transaction is open by the time the grid asks.
      {"BEGIN", {"COMMIT", "BEGIN"}, "ended with the transaction"},
      {"BEGIN", {"ROLLBACK AND CHAIN"}, "ended with the transaction"},
      {"BEGIN", {"COMMIT AND CHAIN"}, "ended with the transaction"},
      // The transaction they were read in is still open.
      {"SAVEPOINT s", {"ROLLBACK TO SAVEPOINT s"}, "ROLLBACK TO a savepoint"},
      {"BEGIN", {"CLOSE ALL"}, "the cursor that held them was closed"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.End.back());
    Conn.Exec("BEGIN");
    if (QString(c.Before) != "BEGIN")
      Conn.Exec(c.Before);
    Data.Open("select g, 'row ' || g from generate_series(1, 5000) g");
    TPgDataSetModel model(Data);
    EXPECT_EQ(model.rowCount(), TPgDataSet::DefaultFetchRows);
    EXPECT_EQ(Data.RecordCount(), 5000);
    // Another tab ends the transaction, or the cursor, on the same session.
    for (const char *sql : c.End)
      Conn.Exec(sql);
    QSignalSpy failed(&model, &TPgDataSetModel::Failed);
    ASSERT_TRUE(model.canFetchMore({}));
    model.fetchMore({});
    ASSERT_EQ(failed.count(), 1);
    EXPECT_TRUE(failed.first().first().toString().contains(c.Said))
        << failed.first().first().toString().toStdString();
    // Told once; the rows read stay.
    EXPECT_FALSE(model.canFetchMore({}));
    EXPECT_EQ(model.rowCount(), TPgDataSet::DefaultFetchRows);
    EXPECT_EQ(Data.HeldValue(199, 1), "row 200");
    Data.Close();
    if (Conn.InTransaction())
      Conn.Exec("ROLLBACK");
  }
}

// Once a read learns why no more rows come, it ends at the last row held:
// Last moves there and says why only the first time, the count is the rows
// held, and the end is announced once.
TEST_F(TransactionTest, AReadWhoseEndIsToldStopsAtTheLastRowHeld) {
  const struct {
    const char *Begin; // before the read
    const char *End;   // on the same session, after it
    const char *Said;
  } cases[] = {
      {"BEGIN", "COMMIT", "ended with the transaction"},
      {nullptr, "CLOSE ALL", "the cursor that held them was closed"},
      {nullptr, "DISCARD ALL", "the cursor that held them was closed"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.End);
    if (c.Begin)
      Conn.Exec(c.Begin);
    Data.Open("select g, 'row ' || g from generate_series(1, 5000) g");
    ASSERT_EQ(Data.RecordCount(), 5000);
    Conn.Exec(c.End);
    QSignalSpy ended(&Data, &TPgDataSet::EndReached);
    try {
      Data.Last();
      ADD_FAILURE() << "the end was not said";
    } catch (const EQuenbyError &error) {
      EXPECT_TRUE(error.Message().contains(c.Said)) << error.Message().toStdString();
    }
    EXPECT_EQ(Data.RecNo(), TPgDataSet::DefaultFetchRows - 1);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(Data.NoMoreRows());
    EXPECT_FALSE(Data.CanFetchMore());
    EXPECT_EQ(Data.RecordCount(), TPgDataSet::DefaultFetchRows);
    // Said once: moving there again asks nothing.
    Data.First();
    EXPECT_NO_THROW(Data.Last());
    EXPECT_NO_THROW(Data.Next());
    EXPECT_EQ(Data.RecNo(), TPgDataSet::DefaultFetchRows - 1);
    EXPECT_EQ(ended.count(), 1);
    Data.Close();
  }
}

// Inside the user's transaction the count runs the rest of the statement:
// what fails there is raised (never a count of -1), the transaction is
// aborted as in psql, and the rows read before it end with it.
TEST_F(TransactionTest, ACountThatFailsInsideTheTransactionRaisesWhy) {
  const struct {
    const char *Setting;
    const char *Sql;
    const char *Said;
  } cases[] = {
      {nullptr, "select g, 1/(g - 2500) from generate_series(1, 3000) g", "division by zero"},
      {"SET LOCAL statement_timeout = 500",
       "select g, pg_sleep(case when g = 2500 then 3 else 0 end)::text from "
       "generate_series(1, 3000) g",
       "statement timeout"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Said);
    Conn.Exec("BEGIN");
    if (c.Setting)
      Conn.Exec(c.Setting);
    Data.Open(c.Sql);
    ASSERT_EQ(Data.FetchedCount(), TPgDataSet::DefaultFetchRows);
    try {
      Data.RecordCount();
      ADD_FAILURE() << "the count did not fail";
    } catch (const EQuenbyError &error) {
      EXPECT_TRUE(error.Message().contains(c.Said)) << error.Message().toStdString();
    }
    EXPECT_TRUE(Conn.InFailedTransaction());
    EXPECT_TRUE(Data.NoMoreRows());
    EXPECT_FALSE(Data.CanFetchMore());
    Data.Close();
    Conn.Exec("ROLLBACK");
  }
}

TEST_F(TransactionTest, ALostPostTookATransactionOnlyWhenTheUserHadOneOpen) {
  for (const bool user : {false, true}) {
    SCOPED_TRACE(user ? "inside the user's transaction" : "outside any transaction");
    Conn.Connect(TestConnectParams());
    Admin().Exec(Q("TRUNCATE @posted"));
    Admin().Exec(Q("INSERT INTO @posted VALUES (1, 'one')"));
    if (user)
      Conn.Exec("BEGIN");
    Data.Open(Q("select * from @posted"));
    testenv::PgAdmin other;
    other.Exec("BEGIN");
    other.Exec(Q("SELECT * FROM @posted FOR UPDATE"));
    const QString pid = Conn.FirstValue("SELECT pg_backend_pid()").value_or("0");
    Data.SetValue(1, "typed");
    // The post waits on the lock; the session is cut meanwhile.
    std::thread cut([&] {
      testenv::PgAdmin watcher;
      for (int i = 0; i < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        if (watcher.Value(
                QString("SELECT count(*) FROM pg_locks WHERE pid = %1 AND NOT granted").arg(pid)) !=
            "0")
          break;
      }
      watcher.Exec(QString("SELECT pg_terminate_backend(%1)").arg(pid));
    });
    EXPECT_THROW(Data.Post(), EQuenbyError);
    cut.join();
    other.Exec("ROLLBACK");
    EXPECT_FALSE(Conn.Connected());
    EXPECT_EQ(Conn.TransactionLost(), user);
    Data.Cancel();
    Data.Close();
  }
  Conn.Connect(TestConnectParams());
}

TEST_F(TransactionTest, ARefusalAdvisesRefreshOnlyWhereRefreshCanRun) {
  for (const bool user : {false, true}) {
    SCOPED_TRACE(user ? "a cursor of the user's transaction" : "a held cursor");
    Admin().Exec(Q("TRUNCATE @posted"));
    Admin().Exec(Q("INSERT INTO @posted VALUES (1, repeat('v', 70000)), (2, 'two')"));
    if (user)
      Conn.Exec("BEGIN");
    Data.Open(Q("select * from @posted order by id"));
    ASSERT_TRUE(Data.CanModify()) << Data.ReadOnlyReason().toStdString();
    EXPECT_EQ(Data.CanRefresh(), !user);
    // Another session deletes the row of the long value and changes the other.
    Admin().Exec(Q("DELETE FROM @posted WHERE id = 1"));
    Admin().Exec(Q("UPDATE @posted SET v = 'changed' WHERE id = 2"));
    const std::function<void()> refused[] = {
        [&] { Data.Value(0, 1); },
        [&] {
          Data.MoveTo(1);
          Data.SetValue(1, "mine");
          Data.Post();
        },
    };
    for (const auto &attempt : refused) {
      try {
        attempt();
        ADD_FAILURE() << "not refused";
      } catch (const EQuenbyError &error) {
        EXPECT_EQ(error.Message().contains("Refresh"), !user) << error.Message().toStdString();
        EXPECT_EQ(error.Message().contains("Running the statement again"), user)
            << error.Message().toStdString();
      }
    }
    Data.Cancel();
    Data.Close();
    if (user)
      Conn.Exec("ROLLBACK");
  }
}

// The statement-timeout watch may send its cancel just as the COMMIT it
// watches returns: the cancel is taken by the server before the call
// returns, and one that finds the session idle is dropped there, so the
// next statement runs whole.
TEST_F(TransactionTest, ACancelThatFindsTheSessionIdleNeverReachesTheNextStatement) {
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    Conn.Exec("BEGIN");
    Conn.Exec("COMMIT");
    Conn.CancelStatement();
    EXPECT_NO_THROW(Conn.Exec("SELECT pg_catalog.pg_sleep(0.05)"));
  }
}
