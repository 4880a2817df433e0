// Each way of reading a grid's rows on its own, against the server: what it
// reads, counts and refreshes, a value of a row read, when no more rows can
// come, and a count that fails.
#include "DataFixture.h"
#include "platform/data/PgAddressRead.h"
#include "platform/data/PgCursorRead.h"
#include "platform/data/PgForwardRead.h"
#include "platform/data/PgKeyedRead.h"
#include "platform/data/PgShapeReader.h"

#include <QSet>

namespace {

class ReadPathTest : public DataTest {
protected:
  static void SetUpTestSuite() {
    DataTest::SetUpTestSuite();
    for (const QString &sql : {
             QString("CREATE TABLE @keyed (a int, b text, v text, PRIMARY KEY (a, b))"),
             QString("INSERT INTO @keyed SELECT g % 7, 'b' || g, repeat('k', 70000 + g) FROM "
                     "generate_series(1, 500) g"),
             QString("CREATE TABLE @heap (n int, note text)"),
             QString("INSERT INTO @heap SELECT g, CASE WHEN g % 100 = 0 THEN repeat('h', 70000 + "
                     "g) ELSE 'n' || g END FROM generate_series(1, 700) g"),
             QString("CREATE TABLE @runs (n int)"),
         })
      Admin().Exec(Q(sql));
  }

  static QString Q(const QString &sql) { return QString(sql).replace("@", Schema() + "."); }

  // What the dataset learns before it chooses a read.
  void Learn(const QString &sql) {
    Shape.Clear();
    const TPgStatementInfo info = Conn.Describe(Q(sql));
    Shape.Fields.assign(info.Columns.cbegin(), info.Columns.cend());
    Plan = std::make_unique<TPgPlan>(Conn, Q(sql));
    PgLearnShape(Conn, Q(sql), Shape, *Plan);
  }

  static qint64 ReadAll(TPgReadPath &read, std::vector<QByteArray> &rows) {
    while (!read.AllFetched()) {
      std::vector<QByteArray> page = read.Fetch(200);
      rows.insert(rows.end(), page.begin(), page.end());
    }
    return qint64(rows.size());
  }

  static QByteArray Cell(const QByteArray &row, int field, int fields) {
    return PackedCell(row, fields, field).Data.toByteArray();
  }

  TPgResultShape Shape;
  std::unique_ptr<TPgPlan> Plan; // the statement last learned's
};

TEST_F(ReadPathTest, KeyedPagesReadEveryRowInKeyOrderOnce) {
  Learn("select * from @keyed");
  ASSERT_TRUE(Shape.CanModify()) << Shape.ReadOnlyReason.toStdString();
  ASSERT_TRUE(Shape.ExactKeys());
  // As the fetcher sets it: keyed pages read the key's binary forms.
  Shape.KeySends = true;
  TPgKeyedRead read(Conn, Shape);
  EXPECT_TRUE(read.CanRefresh());
  std::vector<QByteArray> rows = read.Fetch(200);
  ASSERT_EQ(rows.size(), 200u);
  EXPECT_FALSE(read.AllFetched());
  EXPECT_EQ(read.Count(), 500);
  EXPECT_EQ(ReadAll(read, rows), 500);
  QSet<QByteArray> keys;
  for (const QByteArray &row : rows)
    keys.insert(Cell(row, 0, 5) + "/" + Cell(row, 1, 5));
  EXPECT_EQ(keys.size(), 500);
  // Long values are held as their prefix and length.
  const TPgPackedCell last = PackedCell(rows.back(), 5, 2);
  EXPECT_EQ(last.Data.size(), TPgResultShape::PrefixChars);
  EXPECT_GT(last.Length, 70000);
  EXPECT_FALSE(read.Ended());
  EXPECT_EQ(OpenTransactions(), 0);
}

TEST_F(ReadPathTest, AddressRangesReadEveryRowAndItsOwnValue) {
  Learn("select * from @heap");
  ASSERT_FALSE(Shape.PhysicalSource.isEmpty());
  TPgAddressRead read(Conn, Shape);
  EXPECT_TRUE(read.CanRefresh());
  std::vector<QByteArray> rows;
  EXPECT_EQ(ReadAll(read, rows), 700);
  EXPECT_EQ(read.Count(), 700);
  for (const qint64 row : {99, 699}) {
    SCOPED_TRACE(row);
    const TPgPackedCell cell = PackedCell(rows[size_t(row)], 2, 1);
    ASSERT_GE(cell.Length, 0);
    EXPECT_EQ(read.Value(row, 1, TPgHeldValue{cell.Data.toByteArray(), false, cell.Length}),
              QByteArray(70000 + row + 1, 'h'));
  }
}

TEST_F(ReadPathTest, AHeldCursorRunsTheQueryOnceAndReadsByPosition) {
  Admin().Exec(Q("TRUNCATE @runs"));
  const QString sql = "with w as (insert into @runs select g from generate_series(1, 3) g) "
                      "select g, repeat('c', 70000 + g) from generate_series(1, 300) g";
  Learn("select g, repeat('c', 70000 + g) from generate_series(1, 300) g");
  std::unique_ptr<TPgCursorRead> read = TPgCursorRead::Declare(
      Conn, Shape, Q("select g, repeat('c', 70000 + g) from generate_series(1, 300) g"), *Plan,
      false);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->Held());
  EXPECT_TRUE(read->CanRefresh());
  EXPECT_EQ(OpenTransactions(), 0);
  std::vector<QByteArray> rows = read->Fetch(100);
  EXPECT_EQ(rows.size(), 100u);
  EXPECT_EQ(read->Count(), 300);
  EXPECT_EQ(read->Value(250, 1, {}).size(), 70251);
  EXPECT_EQ(ReadAll(*read, rows), 300);
  EXPECT_EQ(Cell(rows[299], 0, 2), "300");
  read->Close();
  // A data-modifying WITH is no cursor's: nothing ran.
  Learn(sql);
  EXPECT_FALSE(TPgCursorRead::Declare(Conn, Shape, Q(sql), *Plan, false));
  EXPECT_FALSE(Conn.InTransaction());
  EXPECT_EQ(Admin().Value(Q("SELECT count(*) FROM @runs")), "0");
}

// The cursor read is the one to say whether it can run again: only where
// its plan reaches nothing that may change something, and a run as a
// Refresh of any other is refused before anything runs.
TEST_F(ReadPathTest, AHeldCursorRunsAgainOnlyWhereItsPlanChangesNothing) {
  Admin().Exec(Q("CREATE SEQUENCE IF NOT EXISTS @ticks"));
  const struct {
    const char *Sql;
    bool Again;
  } cases[] = {
      {"select g, upper('r' || g) from generate_series(1, 50) g", true},
      {"select g, nextval('@ticks') from generate_series(1, 50) g", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Sql);
    Learn(c.Sql);
    const QString sql = Q(c.Sql);
    const QByteArray ticks = Admin().Value(Q("SELECT last_value || '/' || is_called FROM @ticks"));
    if (!c.Again) {
      EXPECT_THROW(TPgCursorRead::Declare(Conn, Shape, sql, *Plan, true), EQuenbyError);
      EXPECT_EQ(Admin().Value(Q("SELECT last_value || '/' || is_called FROM @ticks")), ticks);
      EXPECT_FALSE(Conn.InTransaction());
    }
    std::unique_ptr<TPgCursorRead> read = TPgCursorRead::Declare(Conn, Shape, sql, *Plan, false);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->CanRefresh(), c.Again);
    EXPECT_EQ(read->Fetch(100).size(), 50u);
    if (c.Again) {
      EXPECT_TRUE(TPgCursorRead::Declare(Conn, Shape, sql, *Plan, true)->CanRefresh());
    }
  }
}

TEST_F(ReadPathTest, ACursorOfTheUsersTransactionEndsWithIt) {
  Conn.Exec("BEGIN");
  Learn("select g from generate_series(1, 500) g");
  std::unique_ptr<TPgCursorRead> read =
      TPgCursorRead::Declare(Conn, Shape, "select g from generate_series(1, 500) g", *Plan, false);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->Held());
  EXPECT_FALSE(read->CanRefresh());
  EXPECT_EQ(read->Fetch(200).size(), 200u);
  EXPECT_EQ(read->Count(), 500);
  Conn.Exec("COMMIT");
  EXPECT_TRUE(read->Ended());
  EXPECT_THROW(read->CheckReadable(), EQuenbyError);
  EXPECT_THROW(read->Fetch(200), EQuenbyError);
}

// The count's move to the end runs the rest of the statement, which may
// fail there: the failure is raised, every time it is asked, and in the
// user's transaction it ends the rows with the transaction it aborted.
TEST_F(ReadPathTest, ACountThatFailsRaisesWhyAndEndsTheRowsOfAnAbortedTransaction) {
  const QString sql = "select g, 1/(g - 400) from generate_series(1, 500) g";
  Conn.Exec("BEGIN");
  Learn(sql);
  std::unique_ptr<TPgCursorRead> read = TPgCursorRead::Declare(Conn, Shape, sql, *Plan, false);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Fetch(200).size(), 200u);
  for (int ask = 0; ask < 2; ++ask) {
    SCOPED_TRACE(ask);
    try {
      read->Count();
      ADD_FAILURE() << "the count did not fail";
    } catch (const EQuenbyError &error) {
      EXPECT_TRUE(error.Message().contains("division by zero")) << error.Message().toStdString();
    }
  }
  EXPECT_TRUE(Conn.InFailedTransaction());
  EXPECT_TRUE(read->Ended());
  EXPECT_THROW(read->Fetch(200), EQuenbyError);
  Conn.Exec("ROLLBACK");
}

// A held cursor the user closed (CLOSE ALL, DISCARD ALL) is said to be
// closed, and never asked for: a transaction of the user's opened since
// stays working.
TEST_F(ReadPathTest, AHeldCursorTheUserClosedSaysSoAndIsNeverAskedFor) {
  for (const char *close : {"CLOSE ALL", "DISCARD ALL"}) {
    SCOPED_TRACE(close);
    const QString sql = "select g, 'row ' || g from generate_series(1, 500) g";
    Learn(sql);
    std::unique_ptr<TPgCursorRead> read = TPgCursorRead::Declare(Conn, Shape, sql, *Plan, false);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->Held());
    EXPECT_EQ(read->Fetch(200).size(), 200u);
    Conn.Exec(close);
    Conn.Exec("BEGIN");
    const std::function<void()> asks[] = {
        [&] { read->Fetch(200); },
        [&] { read->Value(10, 1, {}); },
        [&] { read->Count(); },
    };
    for (const auto &ask : asks) {
      try {
        ask();
        ADD_FAILURE() << "not refused";
      } catch (const EQuenbyError &error) {
        EXPECT_TRUE(error.Message().contains("the cursor that held them was closed"))
            << error.Message().toStdString();
      }
    }
    EXPECT_TRUE(read->Ended());
    EXPECT_FALSE(Conn.InFailedTransaction());
    Conn.Exec("ROLLBACK");
  }
}

TEST_F(ReadPathTest, AForwardReadRunsOnceAndGivesEveryRowAtOnce) {
  Admin().Exec(Q("TRUNCATE @runs"));
  const QString sql = Q("insert into @runs select generate_series(1, 250) returning n");
  Learn("insert into @runs select generate_series(1, 250) returning n");
  TPgForwardRead read(Conn, Shape, sql, true);
  EXPECT_EQ(Admin().Value(Q("SELECT count(*) FROM @runs")), "250");
  EXPECT_FALSE(read.CanRefresh());
  EXPECT_FALSE(read.Ended());
  EXPECT_EQ(read.Fetch(10).size(), 250u);
  EXPECT_TRUE(read.AllFetched());
  EXPECT_EQ(read.Count(), 250);
  EXPECT_EQ(OpenTransactions(), 0);
}

} // namespace
