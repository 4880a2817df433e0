// A grid's post that the user's ROLLBACK or ROLLBACK TO SAVEPOINT in another
// tab undid: the grid shows the row as stored, and the next edit posts. A
// refusal after the user's own tab changed the row does not blame another
// session alone.

#include "ui/frame/MainForm.h"

#include "platform/data/PgDataSet.h"
#include "ui/sql/SqlForm.h"
#include "ui/toolkit/MessageService.h"

#include "support/GridDriver.h"
#include "support/WaitingSession.h"
#include "ui/GuiFixture.h"
#include "ui/frame/QueryWindowFixture.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTableView>
#include <gtest/gtest.h>
#include <vector>

using namespace testenv;

namespace {

class RollbackWindowTest : public QueryWindowTest {
protected:
  static void Run(TMainForm &form, int tab, TSqlForm *query, const QString &sql) {
    Tabs(form)->setCurrentIndex(tab);
    query->SetSqlText(sql);
    drive::Click(query, "tbRun");
  }

  // A table (id, v) of rows 1..5, v 'v' || id.
  QString FiveRows(const char *name) {
    const QString table = Table(name);
    Admin().Exec(QString("create table %1 (id int primary key, v text)").arg(table));
    Admin().Exec(
        QString("insert into %1 select g, 'v' || g from generate_series(1, 5) g").arg(table));
    return table;
  }

  // The first tab begins a transaction; the second shows the table's rows
  // in id order and posts a new row (id, 'new') into it, at row.
  static void PostNewRow(TMainForm &form, const QString &table, const char *id,
                         TSqlForm *&transaction, TSqlForm *&rows, int &row) {
    transaction = NewQuery(form);
    Run(form, 0, transaction, "begin");
    rows = NewQuery(form);
    Run(form, 1, rows, QString("select * from %1 order by id").arg(table));
    ASSERT_TRUE(rows->GridShown()) << Memo(rows).toStdString();
    drive::Click(rows, "nbInsert");
    row = int(rows->DataSet().RecNo());
    drive::TypeInCell(Grid(rows), row, 0, id);
    drive::TypeInCell(Grid(rows), row, 1, "new");
    drive::Click(rows, "nbPost");
    ASSERT_EQ(rows->DataSet().State(), TPgDataSet::dsBrowse) << Memo(rows).toStdString();
  }
};

} // namespace

TEST_F(RollbackWindowTest, APostAnotherTabRolledBackShowsTheStoredRowAndTheNextEditPosts) {
  const QString table = Table("lk");
  Admin().Exec(QString("create table %1 (id int primary key, v text)").arg(table));
  const struct {
    const char *Name;
    const char *Begin;
    std::vector<const char *> Undo; // run one by one in the first tab after the post
    const char *Shown;              // row 3's value once they ran
    bool Pending;                   // the post is still part of the open transaction
  } cases[] = {
      {"ROLLBACK", "begin", {"rollback"}, "v3", false},
      {"ROLLBACK TO SAVEPOINT", "begin; savepoint s", {"rollback to savepoint s"}, "v3", false},
      {"ROLLBACK AND CHAIN", "begin", {"rollback and chain"}, "v3", false},
      {"COMMIT AND CHAIN", "begin", {"commit and chain"}, "TXPOST", false},
      {"the COMMIT of an aborted transaction", "begin", {"select 1/0", "commit"}, "v3", false},
      // A savepoint set after the post does not undo it.
      {"ROLLBACK TO a later SAVEPOINT",
       "begin",
       {"savepoint s", "rollback to savepoint s"},
       "TXPOST",
       true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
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
      const QLabel *note = rows->findChild<QLabel *>("SqlTransactionText");
      ASSERT_FALSE(note->text().isEmpty());
      for (const char *undo : c.Undo)
        Run(form, 0, transaction, undo);
      Tabs(form)->setCurrentIndex(1);
      QCoreApplication::processEvents();
      EXPECT_EQ(Grid(rows)->model()->index(2, 1).data().toString(), c.Shown);
      EXPECT_EQ(note->text().isEmpty(), !c.Pending) << note->text().toStdString();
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

// The user's own other tab changed the row the grid shows: the refusal says
// it was changed since it was read and never lays it on another session alone.
TEST_F(RollbackWindowTest,
       ARefusalAfterTheUsersOwnOtherTabChangedTheRowDoesNotBlameAnotherSession) {
  const QString table = Table("own");
  Admin().Exec(QString("create table %1 (id int primary key, v text)").arg(table));
  const struct {
    const char *Name;
    const char *Begin; // in the first tab, before the grid reads
    bool PostedFirst;  // the grid posted the row in that transaction
    bool OtherSession; // another session can have changed it too
  } cases[] = {
      {"outside a transaction", nullptr, false, true},
      {"a row posted in the user's transaction", "begin", true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    Admin().Exec(QString("delete from %1").arg(table));
    Admin().Exec(
        QString("insert into %1 select g, 'v' || g from generate_series(1, 5) g").arg(table));
    guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
      TSqlForm *mine = NewQuery(form);
      if (c.Begin)
        Run(form, 0, mine, c.Begin);
      TSqlForm *rows = NewQuery(form);
      Run(form, 1, rows, QString("select * from %1").arg(table));
      ASSERT_TRUE(rows->GridShown()) << Memo(rows).toStdString();
      if (c.PostedFirst) {
        drive::TypeInCell(Grid(rows), 2, 1, "TXPOST");
        drive::Click(rows, "nbPost");
        ASSERT_EQ(rows->DataSet().State(), TPgDataSet::dsBrowse) << Memo(rows).toStdString();
      }
      Run(form, 0, mine, QString("update %1 set v = 'tab' where id = 3").arg(table));
      Tabs(form)->setCurrentIndex(1);
      TMessageRecorder messages;
      drive::TypeInCell(Grid(rows), 2, 1, "AGAIN");
      drive::Click(rows, "nbPost");
      ASSERT_EQ(messages.Requests().size(), 1) << Memo(rows).toStdString();
      const QString said = messages.LastText();
      EXPECT_TRUE(said.contains("since it was read")) << said.toStdString();
      EXPECT_TRUE(said.contains("this session")) << said.toStdString();
      EXPECT_EQ(said.contains("another session"), c.OtherSession) << said.toStdString();
      EXPECT_EQ(rows->DataSet().State(), TPgDataSet::dsEdit);
      drive::Click(rows, "nbCancel");
      if (c.Begin)
        Run(form, 0, mine, "rollback");
      EXPECT_EQ(Admin().Value(QString("select v from %1 where id = 3").arg(table)),
                c.Begin ? "v3" : "tab");
    });
  }
}

// A new row the user edits again while the first tab's ROLLBACK takes back
// its insert: a post is refused with why, whatever another session inserted
// under its key since, and what was typed stays until the user cancels it.
TEST_F(RollbackWindowTest, ANewRowInEditWhoseInsertWasRolledBackIsRefusedAndKeepsWhatWasTyped) {
  const QString table = FiveRows("undone");
  guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
    TSqlForm *transaction = nullptr, *rows = nullptr;
    int row = 0;
    ASSERT_NO_FATAL_FAILURE(PostNewRow(form, table, "9", transaction, rows, row));
    drive::TypeInCell(Grid(rows), row, 1, "again");
    ASSERT_EQ(rows->DataSet().State(), TPgDataSet::dsEdit);
    Run(form, 0, transaction, "rollback");
    Admin().Exec(QString("insert into %1 values (9, 'new')").arg(table));
    Tabs(form)->setCurrentIndex(1);
    QCoreApplication::processEvents();
    TMessageRecorder messages;
    drive::Click(rows, "nbPost");
    ASSERT_EQ(messages.Requests().size(), 1) << messages.Texts().join('|').toStdString();
    EXPECT_TRUE(messages.Texts().at(0).contains("a rollback took back the insert"))
        << messages.Texts().at(0).toStdString();
    EXPECT_EQ(rows->DataSet().State(), TPgDataSet::dsEdit);
    EXPECT_EQ(Grid(rows)->model()->index(row, 1).data().toString(), "again");
    drive::Click(rows, "nbCancel");
    EXPECT_EQ(Grid(rows)->model()->rowCount(), 5);
  });
  EXPECT_EQ(Admin().Column(QString("select id || ':' || v from %1 order by id").arg(table)),
            QList<QByteArray>({"1:v1", "2:v2", "3:v3", "4:v4", "5:v5", "9:new"}));
}

// The row in edit after the first tab's undo let another session's update
// through: the grid shows that session's values beside what was typed, the
// first Post says the row was read again and writes nothing, the second
// writes what the user saw.
TEST_F(RollbackWindowTest, ARowInEditReadAgainAfterAnUndoIsShownBeforeItIsWritten) {
  const QString table = Table("based");
  Admin().Exec(QString("create table %1 (id int primary key, v text, w text)").arg(table));
  for (const char *undo : {"rollback", "rollback and chain", "rollback to savepoint s"}) {
    SCOPED_TRACE(undo);
    Admin().Exec(QString("delete from %1").arg(table));
    Admin().Exec(QString("insert into %1 select g, 'v' || g, 'w' || g from generate_series(1, 5) g")
                     .arg(table));
    guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
      TSqlForm *transaction = NewQuery(form);
      Run(form, 0, transaction, "begin; savepoint s");
      TSqlForm *rows = NewQuery(form);
      Run(form, 1, rows, QString("select * from %1 order by id").arg(table));
      ASSERT_TRUE(rows->GridShown()) << Memo(rows).toStdString();
      drive::TypeInCell(Grid(rows), 2, 1, "TXPOST");
      drive::Click(rows, "nbPost");
      drive::TypeInCell(Grid(rows), 2, 1, "typed");
      ASSERT_EQ(rows->DataSet().State(), TPgDataSet::dsEdit);
      // A savepoint's rollback leaves a write that waited on the row waiting
      // for the whole transaction: that write comes after it.
      const bool savepoint = QByteArray(undo).contains("savepoint");
      const QString write =
          QString("update %1 set v = 'B-session', w = 'B-w' where id = 3").arg(table);
      WaitingSession psql;
      if (!savepoint) {
        psql.Send(write);
        psql.AwaitBlocked(Admin());
      }
      Run(form, 0, transaction, undo);
      if (savepoint)
        psql.Send(write);
      ASSERT_EQ(psql.Wait(), QString());
      Tabs(form)->setCurrentIndex(1);
      QCoreApplication::processEvents();
      const auto cell = [&](int column) {
        return Grid(rows)->model()->index(2, column).data().toString();
      };
      EXPECT_EQ(cell(1), "typed");
      EXPECT_EQ(cell(2), "B-w");
      TMessageRecorder messages;
      drive::Click(rows, "nbPost");
      ASSERT_EQ(messages.Requests().size(), 1);
      EXPECT_TRUE(messages.Texts().at(0).contains("read again"))
          << messages.Texts().at(0).toStdString();
      EXPECT_EQ(Admin().Value(QString("select v || '/' || w from %1 where id = 3").arg(table)),
                "B-session/B-w");
      drive::Click(rows, "nbPost");
      EXPECT_EQ(messages.Requests().size(), 1) << messages.Texts().join('|').toStdString();
      EXPECT_EQ(rows->DataSet().State(), TPgDataSet::dsBrowse);
      if (form.DBObjectFactory()->GetConnection().Pg().InTransaction())
        Run(form, 0, transaction, "commit");
      EXPECT_EQ(Admin().Value(QString("select v || '/' || w from %1 where id = 3").arg(table)),
                "typed/B-w");
    });
  }
}

// A new row posted in the user's transaction, its key then changed by a
// post after a savepoint that another tab rolls back: the grid shows the
// row under the key its insert gave it, and the next edit posts to it.
TEST_F(RollbackWindowTest, ANewRowWhoseKeyEditWasRolledBackStaysUnderItsFirstKey) {
  const QString table = FiveRows("nk");
  guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
    TSqlForm *transaction = nullptr, *rows = nullptr;
    int row = 0;
    ASSERT_NO_FATAL_FAILURE(PostNewRow(form, table, "8", transaction, rows, row));
    Run(form, 0, transaction, "savepoint s");
    Tabs(form)->setCurrentIndex(1);
    drive::TypeInCell(Grid(rows), row, 0, "80");
    drive::Click(rows, "nbPost");
    ASSERT_EQ(rows->DataSet().State(), TPgDataSet::dsBrowse) << Memo(rows).toStdString();
    Run(form, 0, transaction, "rollback to savepoint s");
    Tabs(form)->setCurrentIndex(1);
    QCoreApplication::processEvents();
    ASSERT_EQ(Grid(rows)->model()->rowCount(), 6);
    EXPECT_EQ(Grid(rows)->model()->index(row, 0).data().toString(), "8");
    TMessageRecorder messages;
    drive::TypeInCell(Grid(rows), row, 1, "AGAIN");
    drive::Click(rows, "nbPost");
    EXPECT_TRUE(messages.Requests().isEmpty()) << messages.Texts().join('|').toStdString();
    Run(form, 0, transaction, "commit");
    EXPECT_EQ(
        Admin().Value(
            QString("select string_agg(id || ':' || v, ',') from %1 where id > 5").arg(table)),
        "8:AGAIN");
  });
}
