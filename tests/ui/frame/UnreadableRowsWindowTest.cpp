// The query window over a table that can no longer be read while its rows
// are shown (dropped in another tab, renamed by another session, a
// temporary table gone at commit, a role that may not read it, another
// table given its name): the grid
// says why once, whether scrolled, sent to its end with Ctrl+End or moved
// to the last row; it ends at the last row held with Next and Last grey and
// the count the rows shown; Refresh reads again once the table can be read.

#include "ui/frame/MainForm.h"

#include "platform/data/PgDataSet.h"
#include "ui/sql/SqlForm.h"
#include "ui/toolkit/MessageService.h"

#include "ui/GuiFixture.h"
#include "ui/frame/QueryWindowFixture.h"

#include "support/UnreadableTables.h"

#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace testenv;

namespace {

constexpr int Rows = UnreadableRows;

class UnreadableRowsWindowTest : public QueryWindowTest {
protected:
  static void SetUpTestSuite() {
    QueryWindowTest::SetUpTestSuite();
    CreateSuiteRole(Admin(), Q("@blind"));
  }
  static void TearDownTestSuite() {
    DropSuiteRole(Admin(), Q("@blind"));
    QueryWindowTest::TearDownTestSuite();
  }

  static QString Q(const QString &sql, bool keyed = true) {
    return UnreadableSql(sql, Schema(), keyed);
  }

  static void Run(TSqlForm *query, const QString &sql) {
    query->SetSqlText(sql);
    drive::Click(query, "tbRun");
  }
  static bool Enabled(TSqlForm *query, const char *button) {
    return drive::Find<QToolButton>(query, button)->isEnabled();
  }
  static void ScrollToBottom(TSqlForm *query) {
    QScrollBar *bar = Grid(query)->verticalScrollBar();
    bar->setValue(bar->maximum());
    QTest::qWait(50);
  }
  // Every way a user asks for the end: scrolled as the view does, Ctrl+End,
  // back to the first row and Last, scrolled again.
  static void SendToTheEnd(TSqlForm *query) {
    ScrollToBottom(query);
    Grid(query)->setFocus();
    QTest::keyClick(Grid(query), Qt::Key_End, Qt::ControlModifier);
    QTest::qWait(50);
    drive::Click(query, "nbFirst");
    drive::Click(query, "nbLast");
    ScrollToBottom(query);
  }
};

} // namespace

TEST_F(UnreadableRowsWindowTest, RowsThatCanNoLongerBeReadEndAtTheLastRowHeldAndSayWhyOnce) {
  for (const bool keyed : {true, false}) {
    for (const TUnreadableCase &c : UnreadableCases()) {
      SCOPED_TRACE(std::string(c.Name) + (keyed ? ", keyed" : ", keyless"));
      const QString table = Q(c.Table);
      const bool suiteTable = c.Table[0] == '@';
      if (suiteTable) {
        Admin().Exec("drop table if exists " + table);
        Admin().Exec(Q(QString("create table %1 ({columns})").arg(c.Table), keyed));
        Admin().Exec(Q(QString("insert into %1 {rows}").arg(c.Table)));
      }
      guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
        TSqlForm *rows = NewQuery(form);
        for (const char *sql : c.Before)
          Run(rows, Q(sql, keyed));
        Run(rows, "select * from " + table);
        ASSERT_TRUE(rows->GridShown()) << Memo(rows).toStdString();
        ASSERT_TRUE(rows->StatusSimpleText().startsWith(QString("%1 records,").arg(Rows)))
            << rows->StatusSimpleText().toStdString();
        const int held = Grid(rows)->model()->rowCount();
        ASSERT_LT(held, Rows / 2);
        TSqlForm *other = NewQuery(form);
        if (c.Break)
          Run(other, Q(c.Break));
        else
          Admin().Exec(Q(c.Outside));
        Tabs(form)->setCurrentIndex(0);

        TMessageRecorder messages;
        SendToTheEnd(rows);
        ASSERT_EQ(messages.Requests().size(), 1) << messages.Texts().join('|').toStdString();
        EXPECT_TRUE(messages.LastText().contains(c.Said)) << messages.LastText().toStdString();
        EXPECT_EQ(Memo(rows).count(messages.LastText()), 1) << Memo(rows).toStdString();
        EXPECT_EQ(rows->DataSet().RecNo(), held - 1);
        EXPECT_EQ(Grid(rows)->currentIndex().row(), held - 1);
        EXPECT_FALSE(Enabled(rows, "nbNext"));
        EXPECT_FALSE(Enabled(rows, "nbLast"));
        EXPECT_TRUE(rows->StatusSimpleText().startsWith(QString("%1 records,").arg(held)))
            << rows->StatusSimpleText().toStdString();
        EXPECT_EQ(Grid(rows)->model()->rowCount(), held);

        if (c.Mend)
          Run(other, Q(c.Mend));
        if (c.MendOutside)
          Admin().Exec(Q(c.MendOutside));
        if (c.ReadsAgain) {
          Tabs(form)->setCurrentIndex(0);
          drive::Click(rows, "nbRefresh");
          EXPECT_EQ(messages.Requests().size(), 1) << messages.Texts().join('|').toStdString();
          EXPECT_TRUE(rows->StatusSimpleText().startsWith(QString("%1 records,").arg(Rows)))
              << rows->StatusSimpleText().toStdString();
          EXPECT_TRUE(Enabled(rows, "nbLast"));
          drive::Click(rows, "nbLast");
          EXPECT_EQ(rows->DataSet().RecNo(), Rows - 1);
        } else {
          // A Refresh that cannot read says why, and the rows shown stay ended.
          drive::Click(rows, "nbRefresh");
          EXPECT_EQ(messages.Requests().size(), 2) << messages.Texts().join('|').toStdString();
          ScrollToBottom(rows);
          drive::Click(rows, "nbFirst");
          drive::Click(rows, "nbLast");
          EXPECT_EQ(messages.Requests().size(), 2) << messages.Texts().join('|').toStdString();
          EXPECT_EQ(rows->DataSet().RecNo(), held - 1);
          EXPECT_FALSE(Enabled(rows, "nbLast"));
        }
      });
      if (suiteTable)
        Admin().Exec("drop table if exists " + table);
    }
  }
}

// The name the grid's rows were read by comes to name another table: the
// grid ends at the last row held and says so once, showing nothing of the
// other table, and Refresh reads the table that has the name now; a
// temporary table of the same name leaves the grid reading its own table.
TEST_F(UnreadableRowsWindowTest, RowsOfATableReplacedUnderItsNameEndAndSaySoOnce) {
  for (const bool keyed : {true, false}) {
    for (const TReplacedCase &c : ReplacedCases()) {
      SCOPED_TRACE(std::string(c.Name) + (keyed ? ", keyed" : ", keyless"));
      for (const char *name : {"@swapped", "@swapped_old"})
        Admin().Exec(Q(QString("drop table if exists %1 cascade").arg(name)));
      Admin().Exec(Q("create table @swapped ({columns})", keyed));
      Admin().Exec(Q("insert into @swapped {rows}"));
      guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
        TSqlForm *rows = NewQuery(form);
        Run(rows, QString("set search_path = pg_temp, %1").arg(Schema()));
        Run(rows, "select * from swapped");
        ASSERT_TRUE(rows->GridShown()) << Memo(rows).toStdString();
        const int held = Grid(rows)->model()->rowCount();
        ASSERT_LT(held, Rows / 2);
        TSqlForm *other = NewQuery(form);
        for (const char *sql : c.Outside)
          Admin().Exec(Q(sql, keyed));
        for (const char *sql : c.Session)
          Run(other, Q(sql, keyed));
        Tabs(form)->setCurrentIndex(0);

        TMessageRecorder messages;
        drive::Click(rows, "nbNext");
        SendToTheEnd(rows);
        const int shown = Grid(rows)->model()->rowCount();
        for (int row = 0; row < shown; ++row)
          ASSERT_TRUE(rows->DataSet().HeldValue(row, 1).startsWith("row ")) << row;
        if (!c.Replaced) {
          EXPECT_TRUE(messages.Requests().empty()) << messages.Texts().join('|').toStdString();
          EXPECT_EQ(shown, Rows);
          EXPECT_EQ(rows->DataSet().RecNo(), Rows - 1);
          return;
        }
        ASSERT_EQ(messages.Requests().size(), 1) << messages.Texts().join('|').toStdString();
        EXPECT_TRUE(
            messages.LastText().contains("was dropped or replaced since its rows were read"))
            << messages.LastText().toStdString();
        EXPECT_EQ(Memo(rows).count(messages.LastText()), 1) << Memo(rows).toStdString();
        EXPECT_EQ(shown, held);
        EXPECT_EQ(rows->DataSet().RecNo(), held - 1);
        EXPECT_FALSE(Enabled(rows, "nbNext"));
        EXPECT_FALSE(Enabled(rows, "nbLast"));
        EXPECT_TRUE(rows->StatusSimpleText().startsWith(QString("%1 records,").arg(held)))
            << rows->StatusSimpleText().toStdString();

        const QString now = Admin().Value(Q("select count(*) from @swapped"));
        drive::Click(rows, "nbRefresh");
        EXPECT_EQ(messages.Requests().size(), 1) << messages.Texts().join('|').toStdString();
        EXPECT_TRUE(rows->StatusSimpleText().startsWith(now + " records,"))
            << rows->StatusSimpleText().toStdString();
        if (Grid(rows)->model()->rowCount() > 0) {
          EXPECT_TRUE(rows->DataSet().HeldValue(0, 1).startsWith("new "));
        }
      });
    }
  }
  for (const char *name : {"@swapped", "@swapped_old"})
    Admin().Exec(Q(QString("drop table if exists %1 cascade").arg(name)));
}

// A cursor closed by a statement inside the user's open transaction says it
// was closed, whether it was a cursor of that transaction or one held from
// before it: its rows did not end with a transaction.
TEST_F(UnreadableRowsWindowTest, ACursorClosedInsideTheOpenTransactionSaysItWasClosed) {
  const struct {
    const char *Name;
    const char *Before; // in the grid's tab, before the read
    const char *After;  // in another tab, before the close
  } cases[] = {
      {"a cursor of the transaction", "begin", nullptr},
      {"a cursor held from before it", nullptr, "begin"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
      TSqlForm *rows = NewQuery(form);
      if (c.Before)
        Run(rows, c.Before);
      Run(rows, "select g, 'row ' || g from generate_series(1, 5000) g");
      ASSERT_TRUE(rows->GridShown()) << Memo(rows).toStdString();
      TSqlForm *other = NewQuery(form);
      if (c.After)
        Run(other, c.After);
      Run(other, "close all");
      Tabs(form)->setCurrentIndex(0);
      TMessageRecorder messages;
      drive::Click(rows, "nbLast");
      ASSERT_EQ(messages.Requests().size(), 1) << messages.Texts().join('|').toStdString();
      EXPECT_TRUE(messages.LastText().contains("the cursor that held them was closed"))
          << messages.LastText().toStdString();
      EXPECT_FALSE(messages.LastText().contains("ended with the transaction"));
      EXPECT_EQ(rows->DataSet().RecNo(), TPgDataSet::DefaultFetchRows - 1);
      EXPECT_FALSE(Enabled(rows, "nbLast"));
      Run(other, "rollback");
    });
  }
}
