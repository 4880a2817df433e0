// The query window and the user's transaction on the one session: rows
// whose transaction or cursor another tab ended say why once and end at the
// last row held; a failure after the first page aborts the transaction and
// shows as a failing open; the COMMIT after an abort says it rolled back.

#include "ui/frame/MainForm.h"

#include "platform/data/PgDataSet.h"
#include "ui/sql/SqlForm.h"
#include "ui/toolkit/MessageService.h"

#include "ui/GuiFixture.h"
#include "ui/frame/QueryWindowFixture.h"

#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace testenv;

namespace {

class TransactionWindowTest : public QueryWindowTest {
protected:
  static void Run(TSqlForm *query, const QString &sql) {
    query->SetSqlText(sql);
    drive::Click(query, "tbRun");
  }
};

} // namespace

TEST_F(TransactionWindowTest, RowsOfATransactionAnotherTabEndedSaySoWhenScrolledTo) {
  const struct {
    const char *Begin;
    const char *End;
    const char *Said;
  } cases[] = {
      {"begin", "commit", "The rows ended with the transaction they were read in"},
      {"begin", "rollback", "The rows ended with the transaction they were read in"},
      {"begin; savepoint s", "rollback to savepoint s",
       "closed in this transaction, by CLOSE or by a ROLLBACK TO a savepoint"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.End);
    guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
      TSqlForm *rows = NewQuery(form);
      Run(rows, c.Begin);
      Run(rows, "select g, 'row ' || g from generate_series(1, 5000) g");
      ASSERT_TRUE(rows->GridShown()) << Memo(rows).toStdString();
      ASSERT_EQ(Grid(rows)->model()->rowCount(), TPgDataSet::DefaultFetchRows);
      TSqlForm *other = NewQuery(form);
      Run(other, c.End);
      Tabs(form)->setCurrentIndex(0);
      TMessageRecorder messages;
      QScrollBar *bar = Grid(rows)->verticalScrollBar();
      bar->setValue(bar->maximum());
      QTest::qWait(50);
      ASSERT_EQ(messages.Requests().size(), 1) << messages.Texts().join('|').toStdString();
      EXPECT_TRUE(messages.LastText().contains(c.Said)) << messages.LastText().toStdString();
      // Told once: scrolling again asks nothing more, and the rows stay.
      bar->setValue(0);
      bar->setValue(bar->maximum());
      QTest::qWait(50);
      EXPECT_EQ(messages.Requests().size(), 1);
      EXPECT_EQ(Grid(rows)->model()->rowCount(), TPgDataSet::DefaultFetchRows);
      Run(other, "rollback");
    });
  }
}

namespace {

const QString Aborted = "The transaction is aborted: run ROLLBACK";
const QString RolledBack = "The transaction was aborted, so COMMIT rolled it back";

} // namespace

// Inside the user's transaction the count runs the rest of the statement:
// whatever ends it there (an error, a timeout, a Stop) is shown as a failing
// open is, never as a grid that looks complete; the COMMIT after it says it
// rolled back.
TEST_F(TransactionWindowTest, AFailureAfterTheFirstPageInsideTheTransactionIsShownAsAFailingOpen) {
  const struct {
    const char *Name;
    const char *Setting;
    const char *Sql;
    bool Stop;
    const char *Said;
  } cases[] = {
      {"a run-time error at row 2,500", nullptr,
       "select g, 1/(g - 2500) as x from generate_series(1, 3000) g", false, "division by zero"},
      {"a statement timeout", "set local statement_timeout = 1000",
       "select g, pg_sleep(case when g = 2500 then 3 else 0 end)::text from "
       "generate_series(1, 3000) g",
       false, "statement timeout"},
      {"a Stop during the count", nullptr,
       "select g, pg_sleep(case when g = 2500 then 30 else 0 end)::text from "
       "generate_series(1, 3000) g",
       true, TSqlForm::StoppedCount},
      {"a script's last statement", nullptr,
       "select 1; select g, 1/(g - 2500) as x from generate_series(1, 3000) g", false,
       "division by zero"},
  };
  guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
    TSqlForm *query = NewQuery(form);
    for (const auto &c : cases) {
      SCOPED_TRACE(c.Name);
      Run(query, "begin");
      if (c.Setting)
        Run(query, c.Setting);
      TMessageRecorder messages;
      if (c.Stop)
        QTimer::singleShot(1000, [&] { drive::Click(query, "tbStop"); });
      Run(query, c.Sql);
      EXPECT_FALSE(query->GridShown());
      EXPECT_FALSE(query->DataSet().Active());
      EXPECT_TRUE(Memo(query).contains(c.Said)) << Memo(query).toStdString();
      EXPECT_TRUE(Memo(query).contains(Aborted)) << Memo(query).toStdString();
      EXPECT_EQ(query->InfoColour(), QColor(Qt::red));
      EXPECT_TRUE(messages.Requests().isEmpty()) << messages.Texts().join('|').toStdString();
      Run(query, "commit");
      EXPECT_TRUE(Memo(query).contains(RolledBack)) << Memo(query).toStdString();
      EXPECT_FALSE(form.DBObjectFactory()->GetConnection().Pg().InTransaction());
    }
  });
}

// The server's answer and the transaction's state say it, whatever leads
// the statement; a ROLLBACK the user asked for is no COMMIT.
TEST_F(TransactionWindowTest, TheCommitOfAnAbortedTransactionSaysItRolledBackWhateverLeadsIt) {
  const struct {
    const char *End;
    bool Said;
  } cases[] = {
      {"commit", true},
      {"end", true},
      {"-- c\ncommit", true},
      {"/* c */ commit", true},
      {"  /* a */ -- b\n  END;", true},
      {"rollback", false},
      {"/* c */ rollback", false},
  };
  guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
    TSqlForm *query = NewQuery(form);
    for (const auto &c : cases) {
      SCOPED_TRACE(c.End);
      Run(query, "begin");
      Run(query, "select 1/0");
      ASSERT_TRUE(Memo(query).contains(Aborted)) << Memo(query).toStdString();
      Run(query, c.End);
      EXPECT_EQ(Memo(query).contains(RolledBack), c.Said) << Memo(query).toStdString();
      EXPECT_FALSE(form.DBObjectFactory()->GetConnection().Pg().InTransaction());
    }
  });
}

// Rows that can no longer be read end at the last row held: Next and Last
// go grey there, Last moves there, why comes once, and the count is the
// rows shown.
TEST_F(TransactionWindowTest, EndedAndClosedReadsStopAtTheLastRowHeldAndSayWhyOnce) {
  const struct {
    const char *Begin;
    const char *End; // in another tab, on the same session
    const char *Said;
  } cases[] = {
      {"begin", "commit", "The rows ended with the transaction they were read in"},
      {nullptr, "close all", "the cursor that held them was closed"},
      {nullptr, "discard all", "the cursor that held them was closed"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.End);
    guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
      TSqlForm *rows = NewQuery(form);
      if (c.Begin)
        Run(rows, c.Begin);
      Run(rows, "select g, 'row ' || g from generate_series(1, 5000) g");
      ASSERT_TRUE(rows->GridShown()) << Memo(rows).toStdString();
      ASSERT_TRUE(rows->StatusSimpleText().startsWith("5000 records"))
          << rows->StatusSimpleText().toStdString();
      TSqlForm *other = NewQuery(form);
      Run(other, c.End);
      Tabs(form)->setCurrentIndex(0);
      const auto enabled = [&](const char *button) {
        return drive::Find<QToolButton>(rows, button)->isEnabled();
      };
      TMessageRecorder messages;
      drive::Click(rows, "nbLast");
      ASSERT_EQ(messages.Requests().size(), 1) << messages.Texts().join('|').toStdString();
      EXPECT_TRUE(messages.LastText().contains(c.Said)) << messages.LastText().toStdString();
      EXPECT_EQ(rows->DataSet().RecNo(), TPgDataSet::DefaultFetchRows - 1);
      EXPECT_FALSE(enabled("nbNext"));
      EXPECT_FALSE(enabled("nbLast"));
      EXPECT_TRUE(rows->StatusSimpleText().startsWith("200 records,"))
          << rows->StatusSimpleText().toStdString();
      // Scrolled to, or gone back to the start: nothing more is asked or said.
      QScrollBar *bar = Grid(rows)->verticalScrollBar();
      bar->setValue(bar->maximum());
      QTest::qWait(50);
      drive::Click(rows, "nbFirst");
      EXPECT_TRUE(enabled("nbLast"));
      drive::Click(rows, "nbLast");
      EXPECT_EQ(rows->DataSet().RecNo(), TPgDataSet::DefaultFetchRows - 1);
      EXPECT_EQ(messages.Requests().size(), 1) << messages.Texts().join('|').toStdString();
      EXPECT_EQ(Grid(rows)->model()->rowCount(), TPgDataSet::DefaultFetchRows);
    });
  }
}
