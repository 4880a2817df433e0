// Rows read in the user's transaction, which another tab on the same session
// ends: scrolled to, the grid says why no more come.

#include "ui/frame/MainForm.h"

#include "platform/data/PgDataSet.h"
#include "ui/sql/SqlForm.h"
#include "ui/toolkit/MessageService.h"

#include "ui/GuiFixture.h"
#include "ui/frame/QueryWindowFixture.h"

#include <QScrollBar>
#include <QTableView>
#include <QTest>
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
  } cases[] = {
      {"begin", "commit"},
      {"begin", "rollback"},
      {"begin; savepoint s", "rollback to savepoint s"},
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
      EXPECT_TRUE(messages.LastText().contains("The rows ended with the transaction they were "
                                               "read in"))
          << messages.LastText().toStdString();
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
