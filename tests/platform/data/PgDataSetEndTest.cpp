// Rows of a table that can no longer be read (dropped, renamed, a temporary
// table gone at commit, a role that may not read it): the grid's next page
// says why once and the read ends at the last row held, its count the rows
// held; Refresh reads again once the table can be read. A page that fails
// for a while only (a lock wait) leaves the rows to be asked for again.
#include "DataFixture.h"
#include "platform/data/PgDataSet.h"
#include "platform/data/PgDataSetModel.h"
#include "support/UnreadableTables.h"

#include <QSignalSpy>

using namespace testenv;

namespace {

constexpr qint64 Rows = UnreadableRows;

class EndTest : public DataTest {
protected:
  static void SetUpTestSuite() {
    DataTest::SetUpTestSuite();
    CreateSuiteRole(Admin(), Q("@blind"));
  }

  static void TearDownTestSuite() {
    DropSuiteRole(Admin(), Q("@blind"));
    DataTest::TearDownTestSuite();
  }

  void TearDown() override {
    Data.Close();
    Conn.Disconnect();
  }

  static QString Q(const QString &sql, bool keyed = true) {
    return UnreadableSql(sql, Schema(), keyed);
  }

  TPgDataSet Data{Conn};
};

} // namespace

TEST_F(EndTest, APageOfATableThatCanNoLongerBeReadEndsTheReadOnceAtTheLastRowHeld) {
  for (const bool keyed : {true, false}) {
    for (const TUnreadableCase &c : UnreadableCases()) {
      SCOPED_TRACE(std::string(c.Name) + (keyed ? ", keyed" : ", keyless"));
      Conn.Connect(TestConnectParams());
      const QString table = Q(c.Table);
      const bool suiteTable = c.Table[0] == '@';
      if (suiteTable) {
        Admin().Exec("DROP TABLE IF EXISTS " + table);
        Admin().Exec(Q(QString("CREATE TABLE %1 ({columns})").arg(c.Table), keyed));
        Admin().Exec(Q(QString("INSERT INTO %1 {rows}").arg(c.Table)));
      }
      for (const char *sql : c.Before)
        Conn.Exec(Q(sql, keyed));
      Data.Open("select * from " + table);
      TPgDataSetModel model(Data);
      const qint64 held = model.rowCount();
      ASSERT_GE(held, TPgDataSet::DefaultFetchRows);
      ASSERT_LT(held, Rows / 2);
      ASSERT_EQ(Data.RecordCount(), Rows);
      if (c.Break)
        Conn.Exec(Q(c.Break));
      else
        Admin().Exec(Q(c.Outside));

      // Scrolled to as the view does: one failure, then nothing more is asked.
      QSignalSpy failed(&model, &TPgDataSetModel::Failed);
      QSignalSpy ended(&Data, &TPgDataSet::EndReached);
      ASSERT_TRUE(model.canFetchMore({}));
      model.fetchMore({});
      ASSERT_EQ(failed.count(), 1);
      EXPECT_TRUE(failed.first().first().toString().contains(c.Said))
          << failed.first().first().toString().toStdString();
      EXPECT_EQ(ended.count(), 1);
      EXPECT_FALSE(model.canFetchMore({}));
      EXPECT_TRUE(Data.NoMoreRows());
      EXPECT_EQ(Data.RecordCount(), held);
      // Last goes to the last row held and says nothing again.
      Data.First();
      EXPECT_NO_THROW(Data.Last());
      EXPECT_EQ(Data.RecNo(), held - 1);
      EXPECT_NO_THROW(Data.Next());
      EXPECT_EQ(model.rowCount(), held);
      EXPECT_EQ(Data.HeldValue(held - 1, 1), "row " + QByteArray::number(held));
      EXPECT_EQ(failed.count(), 1);

      if (c.Mend)
        Conn.Exec(Q(c.Mend));
      if (c.MendOutside)
        Admin().Exec(Q(c.MendOutside));
      if (c.ReadsAgain) {
        ASSERT_TRUE(Data.CanRefresh());
        Data.Refresh();
        EXPECT_FALSE(Data.NoMoreRows());
        EXPECT_TRUE(model.canFetchMore({}));
        EXPECT_EQ(Data.RecordCount(), Rows);
        Data.FetchAll();
        EXPECT_EQ(Data.FetchedCount(), Rows);
      } else if (Data.CanRefresh()) {
        // Nothing to read again: the refusal keeps the rows shown.
        EXPECT_THROW(Data.Refresh(), EQuenbyError);
        EXPECT_EQ(Data.FetchedCount(), held);
        EXPECT_TRUE(Data.NoMoreRows());
        EXPECT_FALSE(model.canFetchMore({}));
      }
      Data.Close();
      EXPECT_EQ(OpenTransactions(), 0);
      if (Conn.InTransaction())
        Conn.Exec("ROLLBACK");
      if (suiteTable)
        Admin().Exec("DROP TABLE IF EXISTS " + table);
    }
  }
}

// A page that waited too long (for a lock, or for the statement's time)
// failed for now only: the rows can be asked for again, and come once the
// wait is over.
TEST_F(EndTest, APageThatFailsForAWhileOnlyLeavesTheRowsToBeAskedForAgain) {
  const struct {
    const char *Setting;
    const char *Said;
  } waits[] = {
      {"SET lock_timeout = '200ms'", "lock timeout"},
      {"SET statement_timeout = '200ms'", "statement timeout"},
  };
  for (const auto &wait : waits) {
    for (const bool keyed : {true, false}) {
      SCOPED_TRACE(std::string(wait.Said) + (keyed ? ", keyed" : ", keyless"));
      Conn.Connect(TestConnectParams());
      const QString table = Q("@locked");
      Admin().Exec("DROP TABLE IF EXISTS " + table);
      Admin().Exec(Q("CREATE TABLE @locked ({columns})", keyed));
      Admin().Exec(Q("INSERT INTO @locked {rows}"));
      Conn.Exec(wait.Setting);
      Data.Open("select * from " + table);
      TPgDataSetModel model(Data);
      ASSERT_EQ(Data.RecordCount(), Rows);
      const qint64 held = model.rowCount();
      Admin().Exec("BEGIN");
      Admin().Exec("LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE");
      QSignalSpy failed(&model, &TPgDataSetModel::Failed);
      model.fetchMore({});
      Admin().Exec("ROLLBACK");
      ASSERT_EQ(failed.count(), 1);
      EXPECT_TRUE(failed.first().first().toString().contains(wait.Said))
          << failed.first().first().toString().toStdString();
      EXPECT_FALSE(Data.NoMoreRows());
      ASSERT_TRUE(model.canFetchMore({}));
      model.fetchMore({});
      EXPECT_EQ(failed.count(), 1);
      EXPECT_GT(model.rowCount(), held);
      EXPECT_EQ(Data.RecordCount(), Rows);
      Data.Close();
      Admin().Exec("DROP TABLE " + table);
    }
  }
}
