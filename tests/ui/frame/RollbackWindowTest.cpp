// A grid's post that the user's ROLLBACK or ROLLBACK TO SAVEPOINT in another
// tab undid: the grid shows the row as stored, and the next edit posts.

#include "ui/frame/MainForm.h"

#include "platform/data/PgDataSet.h"
#include "ui/sql/SqlForm.h"
#include "ui/toolkit/MessageService.h"

#include "support/GridDriver.h"
#include "ui/GuiFixture.h"
#include "ui/frame/QueryWindowFixture.h"

#include <QCoreApplication>
#include <QTableView>
#include <gtest/gtest.h>

using namespace testenv;

namespace {

class RollbackWindowTest : public QueryWindowTest {
protected:
  static void Run(TMainForm &form, int tab, TSqlForm *query, const QString &sql) {
    Tabs(form)->setCurrentIndex(tab);
    query->SetSqlText(sql);
    drive::Click(query, "tbRun");
  }
};

} // namespace

TEST_F(RollbackWindowTest, APostAnotherTabRolledBackShowsTheStoredRowAndTheNextEditPosts) {
  const QString table = Table("lk");
  Admin().Exec(QString("create table %1 (id int primary key, v text)").arg(table));
  const struct {
    const char *Begin;
    const char *Undo;
  } cases[] = {
      {"begin", "rollback"},
      {"begin; savepoint s", "rollback to savepoint s"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Undo);
    Admin().Exec(QString("delete from %1").arg(table));
    Admin().Exec(
        QString("insert into %1 select g, 'v' || g from generate_series(1, 5) g").arg(table));
    guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
      TSqlForm *transaction = NewQuery(form);
      Run(form, 0, transaction, c.Begin);
      TSqlForm *rows = NewQuery(form);
      Run(form, 1, rows, QString("select * from %1").arg(table));
      ASSERT_TRUE(rows->GridShown()) << Memo(rows).toStdString();
      drive::TypeInCell(Grid(rows), 2, 1, "TXPOST");
      drive::Click(rows, "nbPost");
      ASSERT_EQ(rows->DataSet().State(), TPgDataSet::dsBrowse) << Memo(rows).toStdString();
      Run(form, 0, transaction, c.Undo);
      Tabs(form)->setCurrentIndex(1);
      QCoreApplication::processEvents();
      EXPECT_EQ(Grid(rows)->model()->index(2, 1).data().toString(), "v3");
      TMessageRecorder messages;
      drive::TypeInCell(Grid(rows), 2, 1, "AGAIN");
      drive::Click(rows, "nbPost");
      EXPECT_TRUE(messages.Requests().isEmpty()) << messages.Texts().join('|').toStdString();
      EXPECT_EQ(rows->DataSet().State(), TPgDataSet::dsBrowse);
      EXPECT_EQ(Grid(rows)->model()->index(2, 1).data().toString(), "AGAIN");
      if (form.DBObjectFactory()->GetConnection().Pg().InTransaction())
        Run(form, 0, transaction, "commit");
      EXPECT_EQ(Admin().Value(QString("select v from %1 where id = 3").arg(table)), "AGAIN");
    });
  }
}
