// A Stop of what the grid waits for (a page while scrolling, a post, the
// count) while a second session holds a lock: the user's own act, said in one
// line, never a box or a report; a stopped post keeps the row as typed.

#include "ui/frame/MainForm.h"

#include "platform/data/PgActivity.h"
#include "platform/data/PgDataSet.h"
#include "ui/sql/SqlForm.h"
#include "ui/toolkit/MessageService.h"

#include "support/GridDriver.h"
#include "support/QtPrint.h"
#include "ui/GuiFixture.h"
#include "ui/frame/QueryWindowFixture.h"

#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace testenv;

namespace {

const QString Aborted = "The transaction is aborted: run ROLLBACK";

class GridStopTest : public QueryWindowTest {
protected:
  static void Run(TSqlForm *query, const QString &sql) {
    query->SetSqlText(sql);
    drive::Click(query, "tbRun");
  }
  static QString StatusPanel(TSqlForm *query) {
    return drive::Find<QLabel>(query, "SqlStatusPanel")->text();
  }
};

// Presses the window's Stop once the program's session waits for a lock of
// another session's: what is stopped is that wait, whatever ran before it.
class TStopOnLock {
public:
  TStopOnLock(TSqlForm *query, int backend) {
    QObject::connect(&FPoll, &QTimer::timeout, [this, query, backend] {
      if (FPressed || !TPgActivity::Instance().Busy())
        return;
      const QByteArray waiting = PgSchemaTest::Admin().Value(
          QString("select wait_event_type = 'Lock' from pg_stat_activity where pid = %1")
              .arg(backend));
      if (waiting != "t")
        return;
      FPressed = true;
      drive::Click(query, "tbStop");
    });
    FPoll.start(20);
  }
  bool Pressed() const { return FPressed; }

private:
  QTimer FPoll;
  bool FPressed = false;
};

} // namespace

TEST_F(GridStopTest, AStopOfAPageAPostOrTheCountIsOneQuietLine) {
  const QString table = Table("stops");
  Admin().Exec(QString("create table %1 (id int primary key, v text)").arg(table));
  Admin().Exec(
      QString("insert into %1 select g, 'v' || g from generate_series(1, 1000) g").arg(table));
  const QString rows = QString("select * from %1").arg(table);
  // Its first rows come at once; the rest, which the count reads, waits for the lock.
  const QString counted =
      "select g, case when g > 1000 then pg_advisory_xact_lock_shared(4711)::text "
      "end as w from generate_series(1, 3000) g";
  const QString tableLock = QString("lock table %1 in exclusive mode").arg(table);
  const auto typeAndPost = [](TSqlForm *query) {
    drive::TypeInCell(Grid(query), 0, 1, "mine");
    drive::Click(query, "nbPost");
  };
  const auto typeAndMove = [](TSqlForm *query) {
    drive::TypeInCell(Grid(query), 0, 1, "mine");
    Grid(query)->setCurrentIndex(Grid(query)->model()->index(1, 1));
  };
  const struct {
    const char *name;
    bool userTransaction; // a "begin" ran in another window first
    QString sql;
    QString lock; // taken by the second session
    std::function<void(TSqlForm *)> act;
    const char *line;
    bool posts;  // the row stays in edit, as typed, and posts once the lock is gone
    bool aborts; // the cancel aborted the user's transaction
  } cases[] = {
      {"a page while scrolling", false, rows,
       QString("lock table %1 in access exclusive mode").arg(table),
       [](TSqlForm *query) { Grid(query)->model()->fetchMore(QModelIndex()); },
       TSqlForm::StoppedRead, false, false},
      {"Post", false, rows, tableLock, typeAndPost, TSqlForm::StoppedPost, true, false},
      {"a post on leaving the row", false, rows, tableLock, typeAndMove, TSqlForm::StoppedPost,
       true, false},
      {"Post in the user's transaction", true, rows, tableLock, typeAndPost, TSqlForm::StoppedPost,
       true, false},
      {"the count in the user's transaction", true, counted, "select pg_advisory_xact_lock(4711)",
       [&](TSqlForm *query) { Run(query, counted); }, TSqlForm::StoppedCount, false, true},
  };
  PgAdmin other;
  guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
    const int backend = SharedBackend(form);
    for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      Admin().Exec(QString("update %1 set v = 'v' || id").arg(table));
      TSqlForm *transaction = nullptr;
      if (c.userTransaction) {
        transaction = NewQuery(form);
        Run(transaction, "begin");
      }
      TSqlForm *query = NewQuery(form);
      if (c.line != TSqlForm::StoppedCount) {
        Run(query, c.sql);
        ASSERT_TRUE(query->GridShown()) << Memo(query).toStdString();
      }
      const qint64 fetched = query->DataSet().FetchedCount();
      other.Exec("begin");
      other.Exec(c.lock);
      TMessageRecorder messages;
      {
        TStopOnLock stop(query, backend);
        c.act(query);
        EXPECT_TRUE(stop.Pressed()) << "nothing waited for the lock";
      }
      other.Exec("rollback");

      EXPECT_TRUE(messages.Requests().isEmpty()) << messages.Texts().join('|').toStdString();
      const QString line = QString::fromLatin1(c.line);
      EXPECT_EQ(StatusPanel(query), line);
      EXPECT_EQ(Memo(query).count(line), 1) << Memo(query).toStdString();
      EXPECT_FALSE(Memo(query).contains("canceling statement")) << Memo(query).toStdString();
      EXPECT_EQ(Memo(query).contains(Aborted), c.aborts) << Memo(query).toStdString();
      // A Stop that aborted the user's transaction leaves no rows that look
      // like a result: the window shows the memo, as a failing open does.
      EXPECT_EQ(query->GridShown(), !c.aborts);
      if (c.posts) {
        // Nothing typed is lost: the row is still in edit, and posts now.
        EXPECT_EQ(query->DataSet().State(), TPgDataSet::dsEdit);
        EXPECT_EQ(query->DataSet().RecNo(), 0);
        EXPECT_EQ(Grid(query)->currentIndex().row(), 0);
        EXPECT_EQ(Grid(query)->model()->index(0, 1).data().toString(), "mine");
        EXPECT_EQ(Admin().Value(QString("select v from %1 where id = 1").arg(table)), "v1");
        drive::Click(query, "nbPost");
        EXPECT_EQ(query->DataSet().State(), TPgDataSet::dsBrowse) << Memo(query).toStdString();
        if (transaction)
          Run(transaction, "commit");
        EXPECT_EQ(Admin().Value(QString("select v from %1 where id = 1").arg(table)), "mine");
      } else if (!c.aborts) {
        // The rows shown stay, and scrolling reads on.
        EXPECT_EQ(query->DataSet().FetchedCount(), fetched);
        Grid(query)->model()->fetchMore(QModelIndex());
        EXPECT_GT(query->DataSet().FetchedCount(), fetched);
      } else {
        EXPECT_FALSE(query->DataSet().Active());
      }
      EXPECT_TRUE(messages.Requests().isEmpty()) << messages.Texts().join('|').toStdString();
      if (transaction && c.aborts)
        Run(transaction, "rollback");
    }
  });
}

// The same waits ended by the session's statement_timeout instead of a Stop:
// a failure, said as one, and nothing looks done that was not. A page read no
// rows and the rows shown stay; a post stored nothing and its row stays in
// edit as typed, so that it posts once the lock is gone.
TEST_F(GridStopTest, ATimedOutPageOrPostIsSaidAndNothingLooksDone) {
  const QString table = Table("timeouts");
  Admin().Exec(QString("create table %1 (id int primary key, v text)").arg(table));
  Admin().Exec(
      QString("insert into %1 select g, 'v' || g from generate_series(1, 1000) g").arg(table));
  const QString rows = QString("select * from %1").arg(table);
  const QString stored = QString("select v from %1 where id = 1").arg(table);
  const auto page = [](TSqlForm *query) { Grid(query)->model()->fetchMore(QModelIndex()); };
  const auto typeAndPost = [](TSqlForm *query) {
    drive::TypeInCell(Grid(query), 0, 1, "mine");
    drive::Click(query, "nbPost");
  };
  // A row's lock for the posts: the user's transaction holds the table's
  // share lock once it read the rows, so no table lock could be taken then.
  const QString tableLock = QString("lock table %1 in access exclusive mode").arg(table);
  const QString rowLock = QString("select 1 from %1 where id = 1 for update").arg(table);
  const struct {
    const char *name;
    bool userTransaction;
    QString lock;
    std::function<void(TSqlForm *)> act;
    bool posts;
  } cases[] = {
      {"a page while scrolling", false, tableLock, page, false},
      {"Post", false, tableLock, typeAndPost, true},
      {"Post in the user's transaction", true, rowLock, typeAndPost, true},
  };
  PgAdmin other;
  guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
    for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      Admin().Exec(QString("update %1 set v = 'v' || id").arg(table));
      TSqlForm *transaction = NewQuery(form);
      if (c.userTransaction)
        Run(transaction, "begin");
      TSqlForm *query = NewQuery(form);
      Run(query, rows);
      ASSERT_TRUE(query->GridShown()) << Memo(query).toStdString();
      const qint64 fetched = query->DataSet().FetchedCount();
      Run(transaction, "set statement_timeout = 300");
      other.Exec("begin");
      other.Exec(c.lock);
      TMessageRecorder messages;
      c.act(query);
      other.Exec("rollback");
      Run(transaction, "reset statement_timeout");
      const QString said =
          Memo(query) + "|" + StatusPanel(query) + "|" + messages.Texts().join('|');
      EXPECT_TRUE(said.contains("statement timeout")) << said.toStdString();
      EXPECT_FALSE(said.contains("Stopped")) << said.toStdString();
      EXPECT_EQ(Admin().Value(stored), "v1");
      if (c.posts) {
        EXPECT_EQ(query->DataSet().State(), TPgDataSet::dsEdit);
        EXPECT_EQ(Grid(query)->model()->index(0, 1).data().toString(), "mine");
        // The lock gone, the same row posts, once.
        drive::Click(query, "nbPost");
        EXPECT_EQ(query->DataSet().State(), TPgDataSet::dsBrowse) << Memo(query).toStdString();
      } else {
        EXPECT_EQ(query->DataSet().FetchedCount(), fetched);
        Grid(query)->model()->fetchMore(QModelIndex());
        EXPECT_GT(query->DataSet().FetchedCount(), fetched);
      }
      // The timeout ended the wait, not the user's transaction.
      if (c.userTransaction) {
        Run(transaction, "commit");
        EXPECT_FALSE(Memo(transaction).contains("rolled it back"))
            << Memo(transaction).toStdString();
      }
      EXPECT_EQ(Admin().Value(stored), c.posts ? "mine" : "v1");
    }
  });
}
