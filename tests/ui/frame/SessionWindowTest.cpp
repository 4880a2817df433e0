// The windows over the user's one session, used as a user would beside a
// second session: the user's transaction (a failure or Stop aborts it, a post
// joins it, logging off asks about it, a loss says it is gone), COPY TO
// STDOUT in the responsive wait, a post waiting on another session's lock,
// and a connection lost in the middle of a post or of a dialog's run, told
// once.

#include "ui/frame/MainForm.h"

#include "db/DBConnection.h"
#include "db/DBObjectFactory.h"
#include "platform/data/PgActivity.h"
#include "platform/data/PgConnection.h"
#include "platform/data/PgDataSet.h"
#include "ui/frame/QuenbyFormManager.h"
#include "ui/sql/SqlForm.h"
#include "ui/toolkit/FileNameEdit.h"
#include "ui/toolkit/FolderEdit.h"
#include "ui/toolkit/MessageService.h"

#include "platform/data/DataFixture.h"
#include "support/GridDriver.h"
#include "support/QtPrint.h"
#include "ui/GuiFixture.h"
#include "ui/frame/QueryWindowFixture.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace testenv;

namespace {

// Drives each scenario through a logged-on main window from guitest::WithLoggedOnMainWindow,
// typing SQL into query windows and clicking their buttons with the drive helpers, while a
// separate admin session (Admin or a PgAdmin) creates tables, holds row locks, ends backends and
// reads back what was stored. Actions that must happen while a statement is still running, such as
// Stop or pg_terminate_backend, are scheduled with QTimer::singleShot before the blocking click,
// so they fire from the event loop while the window waits on the server. TMessageRecorder captures
// every message box and returns the answers queued on it, which lets each test count how often a
// loss or a question was shown. The constants hold the memo and box texts that the assertions
// search for.
const QString Aborted = "The transaction is aborted: run ROLLBACK";
const QString RolledBack = "The transaction was aborted, so COMMIT rolled it back";
const QString LostPrefix = "The connection to the database was lost: ";
// Taken from the form's own constant, so the label check in the join test follows whatever text
// the form shows for an open transaction.
const QString InTransaction = TSqlForm::TransactionNote;

// Adds helpers that act on one query window; the cross-session checks go through Admin, a
// connection separate from the window's own session.
class SessionWindowTest : public QueryWindowTest {
protected:
  // Runs sql in the window as the user would: typed, then Run.
  static void Run(TSqlForm *query, const QString &sql) {
    // The text is set before the click because Run executes what the editor holds; a timer armed
    // before Run fires during the click, since the window keeps processing events while a
    // statement runs.
    query->SetSqlText(sql);
    drive::Click(query, "tbRun");
  }
  // Lets the tests check which toolbar or navigator buttons the window offers at a given moment,
  // for example while a post waits.
  static bool Enabled(TSqlForm *query, const char *button) {
    return drive::Find<QToolButton>(query, button)->isEnabled();
  }
  // Ends the given backend from the admin connection, so to the window the loss looks like the
  // server closing its socket.
  static void Terminate(int backend) {
    Admin().Exec(QString("select pg_terminate_backend(%1)").arg(backend));
  }
  // Returns the count as text, so tests compare against strings such as "0" or convert with toInt.
  static QString Count(const QString &table) {
    return Admin().Value("select count(*) from " + Table(table));
  }
};

} // namespace

// Each case opens a transaction, inserts a row, then runs a script that fails or is stopped; the
// following commit must keep nothing.
TEST_F(SessionWindowTest, AFailureOrAStopInsideTheUsersTransactionAbortsItAndTheMemoSaysSo) {
  Admin().Exec(QString("create table %1 (id int)").arg(Table("tx")));
  const struct {
    const char *name;
    QString sql;
    bool stop;
  } cases[] = {
      {"failing", "do $$ begin perform 1/0; end $$", false},
      {"stopped", "do $$ begin perform pg_sleep(30); end $$", true},
      {"a script failing after an insert",
       QString("insert into %1 values (2); do $$ begin perform 1/0; end $$").arg(Table("tx")),
       false},
  };
  // One window serves all three cases, so each case also checks that the previous commit really
  // ended the transaction.
  guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
    TSqlForm *query = NewQuery(form);
    for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      Run(query, "begin");
      Run(query, QString("insert into %1 values (1)").arg(Table("tx")));
      if (c.stop)
        QTimer::singleShot(500, [&] { drive::Click(query, "tbStop"); });
      Run(query, c.sql);
      // The memo tells the user that the transaction is aborted, and the info line turns red.
      EXPECT_TRUE(Memo(query).contains(Aborted)) << Memo(query).toStdString();
      EXPECT_EQ(query->InfoColour(), QColor(Qt::red));
      // As in psql: the commit of an aborted transaction keeps nothing.
      Run(query, "commit");
      // Zero rows means the insert before begin's failure (and, in the third case, the insert
      // inside the script) were both dropped.
      EXPECT_EQ(Count("tx"), "0");
      EXPECT_TRUE(Memo(query).contains(RolledBack)) << Memo(query).toStdString();
      // The session must be out of the transaction here, otherwise the next case's begin would
      // only warn and not start a fresh one.
      EXPECT_FALSE(form.DBObjectFactory()->GetConnection().Pg().InTransaction());
    }
    // A commit that keeps its work says nothing of the kind.
    Run(query, "begin");
    Run(query, QString("insert into %1 values (3)").arg(Table("tx")));
    // END is PostgreSQL's synonym for COMMIT; the single row left is the one with id 3, since
    // every earlier case kept nothing.
    Run(query, "end");
    EXPECT_EQ(Count("tx"), "1");
    EXPECT_FALSE(Memo(query).contains(RolledBack)) << Memo(query).toStdString();
  });
}

// Checks that COPY TO STDOUT does not freeze the window, can be stopped, and reports how many rows
// were dropped.
TEST_F(SessionWindowTest, CopyToStdoutWaitsLikeAnyStatementAndSaysItsRowsAreNotShown) {
  Admin().Exec(QString("create table %1 (id int)").arg(Table("cin")));
  guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
    TSqlForm *query = NewQuery(form);
    // A copy that trickles for minutes: the window repaints, Stop ends it.
    bool stopEnabled = false;
    // The 50 ms tick counts how many timer events ran during the copy; 700 ms before Stop would
    // allow about 14, and at least 8 shows the loop was not blocked.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(50);
    QElapsedTimer sinceStop;
    // Runs mid-copy: records whether Stop was offered and Run withheld, then starts the stopwatch
    // and stops.
    QTimer::singleShot(700, [&] {
      stopEnabled = Enabled(query, "tbStop");
      EXPECT_FALSE(Enabled(query, "tbRun"));
      sinceStop.start();
      drive::Click(query, "tbStop");
    });
    // One millisecond of sleep per row over 100000 rows gives at least 100 s, so the copy cannot
    // finish before Stop.
    Run(query, "copy (select pg_sleep(0.001), g from generate_series(1, 100000) g) to stdout");
    // The stopwatch is valid only if the timer fired while Run was still inside the copy.
    ASSERT_TRUE(sinceStop.isValid()) << Memo(query).toStdString();
    // Less than a second from click to return shows the cancel took effect promptly.
    EXPECT_LT(sinceStop.elapsed(), 1000);
    EXPECT_TRUE(stopEnabled);
    EXPECT_GE(ticks, 8);
    EXPECT_TRUE(Memo(query).contains("canceling statement due to user request"))
        << Memo(query).toStdString();

    // One that ends: its rows were dropped as they came, and the memo says so.
    const struct {
      const char *name;
      QString sql;
      QString memo;
    } cases[] = {
        {"alone", "copy (select g from generate_series(1, 250000) g) to stdout",
         "COPY TO STDOUT: 250000 rows were sent and not shown"},
        {"last of a script", "do $$ begin end $$; copy (select 1 union all select 2) to stdout",
         "COPY TO STDOUT: 2 rows were sent and not shown"},
        {"from stdin is refused before it runs", QString("copy %1 from stdin").arg(Table("cin")),
         "Line 1 copies rows from data inline (COPY ... FROM stdin), which this program cannot "
         "run"},
    };
    // The third case is refused before it runs, since the window has no inline data to feed COPY
    // FROM stdin.
    for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      Run(query, c.sql);
      EXPECT_TRUE(Memo(query).contains(c.memo)) << Memo(query).toStdString();
    }
    // A plain select afterwards still shows its grid, so the copies left the window in its normal
    // state.
    Run(query, "select 42 as answer");
    EXPECT_TRUE(query->GridShown()) << Memo(query).toStdString();
  });
}

// Another session locks the row being posted, so the post waits; during the wait no other grid
// action must be possible.
TEST_F(SessionWindowTest, APostWaitingOnAnotherSessionsLockLeavesNothingElseToActOnTheGrid) {
  const QString table = Table("locked");
  Admin().Exec(QString("create table %1 (id int primary key, v text)").arg(table));
  Admin().Exec(
      QString("insert into %1 select g, 'v' || g from generate_series(1, 3) g").arg(table));
  PgAdmin other;
  guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
    TSqlForm *query = NewQuery(form);
    Run(query, QString("select * from %1 order by id").arg(table));
    ASSERT_TRUE(query->GridShown()) << Memo(query).toStdString();
    other.Exec("begin");
    // FOR UPDATE on id 1 holds a row lock until the other session commits; the user's edit of row
    // 0 is that same row because the grid is ordered by id.
    other.Exec(QString("select * from %1 where id = 1 for update").arg(table));
    drive::TypeInCell(Grid(query), 0, 1, "mine");
    ASSERT_EQ(query->DataSet().State(), TPgDataSet::dsEdit);
    TMessageRecorder messages;
    bool waited = false;
    // Fires while the post is blocked on the lock: the activity is busy, every navigator button is
    // off, and moving to row 2 must neither change the record nor leave edit.
    QTimer::singleShot(700, [&] {
      waited = TPgActivity::Instance().Busy();
      for (const char *name : {"nbPost", "nbCancel", "nbFirst", "nbNext", "nbInsert", "nbDelete",
                               "nbEdit", "nbRefresh"})
        EXPECT_FALSE(Enabled(query, name)) << name;
      // Neither a cell nor another row can be taken meanwhile.
      Grid(query)->setCurrentIndex(Grid(query)->model()->index(2, 1));
      Grid(query)->edit(Grid(query)->model()->index(2, 1));
      QTest::qWait(100);
      EXPECT_EQ(query->DataSet().RecNo(), 0);
      EXPECT_EQ(query->DataSet().State(), TPgDataSet::dsEdit);
      // Stop cancels the waiting update, which lets the post click return.
      drive::Click(query, "tbStop");
    });
    drive::Click(query, "nbPost");
    EXPECT_TRUE(waited);
    // Commit only after the post returned; releasing the lock earlier would let the update go
    // through.
    other.Exec("commit");
    // The user's own Stop is said in one line, never in a box.
    EXPECT_TRUE(messages.Requests().isEmpty()) << messages.Texts().join('|').toStdString();
    EXPECT_TRUE(Memo(query).contains(TSqlForm::StoppedPost)) << Memo(query).toStdString();
    // The row stays as typed, in edit; no row of the table changed.
    EXPECT_EQ(query->DataSet().State(), TPgDataSet::dsEdit);
    EXPECT_TRUE(Enabled(query, "nbPost"));
    // The cancelled update changed nothing, so every row still holds its inserted value.
    EXPECT_EQ(Admin().Column(QString("select v from %1 order by id").arg(table)),
              QList<QByteArray>({"v1", "v2", "v3"}));
  });
}

// A post made while the user's transaction is open becomes part of it, and logging off or exiting
// asks whether to commit it.
TEST_F(SessionWindowTest, APostJoinsTheOpenTransactionAndLeavingAsksAboutIt) {
  const QString table = Table("joined");
  Admin().Exec(QString("create table %1 (id int primary key, v text)").arg(table));
  const struct {
    const char *name;
    TMsgAnswer answer;
    bool loggedOff;
    const char *stored;
  } cases[] = {
      {"Cancel keeps everything", TMsgAnswer::Cancel, false, "one"},
      {"Roll Back", TMsgAnswer::No, true, "one"},
      {"Commit", TMsgAnswer::Yes, true, "two"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Admin().Exec(QString("delete from %1").arg(table));
    Admin().Exec(QString("insert into %1 values (1, 'one')").arg(table));
    guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
      TSqlForm *rows = NewQuery(form);
      Run(rows, QString("select * from %1").arg(table));
      TSqlForm *other = NewQuery(form);
      Run(other, "begin");
      // The second window became current when it was opened, so the first tab is selected again
      // before typing into its grid.
      Tabs(form)->setCurrentIndex(0);
      drive::TypeInCell(Grid(rows), 0, 1, "two");
      drive::Click(rows, "nbPost");
      // The post ends in browse state, yet the admin connection still reads "one" because the
      // change is uncommitted inside the shared transaction.
      EXPECT_EQ(rows->DataSet().State(), TPgDataSet::dsBrowse);
      EXPECT_EQ(drive::Find<QLabel>(rows, "SqlTransactionText")->text(), InTransaction);
      EXPECT_EQ(Admin().Value(QString("select v from %1").arg(table)), "one");

      TMessageRecorder messages;
      messages.Answer(c.answer);
      drive::Trigger(form.Action("actLogoff"));
      ASSERT_EQ(messages.Requests().size(), 1) << messages.Texts().join('|').toStdString();
      EXPECT_TRUE(messages.LastText().startsWith("A transaction is open"));
      EXPECT_EQ(messages.Requests().first().ButtonTexts,
                QStringList({"Commit", "Roll Back", "Cancel"}));
      EXPECT_EQ(form.LoggedOn(), !c.loggedOff);
      // Two tabs remain when Cancel keeps the session; a completed logoff closes both windows.
      EXPECT_EQ(Tabs(form)->count(), c.loggedOff ? 0 : 2);
      if (!c.loggedOff) {
        EXPECT_TRUE(form.DBObjectFactory()->GetConnection().Pg().InTransaction());
        Tabs(form)->setCurrentIndex(1);
        // Rolling back in the window that began the transaction ends it for both windows, so the
        // first window's note clears.
        Run(other, "rollback");
        // The note goes with the transaction.
        Tabs(form)->setCurrentIndex(0);
        EXPECT_EQ(drive::Find<QLabel>(rows, "SqlTransactionText")->text(), QString());
      }
      EXPECT_EQ(Admin().Value(QString("select v from %1").arg(table)), c.stored);
    });
  }

  // Closing the program asks the same; Roll Back lets it close.
  Admin().Exec(QString("delete from %1").arg(table));
  Admin().Exec(QString("insert into %1 values (1, 'one')").arg(table));
  // Saved and turned off so that closing the main window does not quit the test application;
  // restored after the block.
  const bool quitOnClose = QApplication::quitOnLastWindowClosed();
  QApplication::setQuitOnLastWindowClosed(false);
  guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
    Run(NewQuery(form), QString("begin; update %1 set v = 'two'").arg(table));
    TMessageRecorder messages;
    // Answers are queued in order: the first exit is cancelled and the window stays, the second
    // answers Roll Back and the window closes.
    messages.Answer(TMsgAnswer::Cancel);
    messages.Answer(TMsgAnswer::No);
    drive::Trigger(form.Action("actExit"));
    EXPECT_TRUE(form.isVisible());
    drive::Trigger(form.Action("actExit"));
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(messages.Requests().size(), 2) << messages.Texts().join('|').toStdString();
    EXPECT_TRUE(messages.LastText().startsWith("A transaction is open"));
  });
  QApplication::setQuitOnLastWindowClosed(quitOnClose);
  // "one" confirms that the update made inside the transaction was rolled back on close.
  EXPECT_EQ(Admin().Value(QString("select v from %1").arg(table)), "one");

  // Nothing written in the transaction: nothing to ask.
  guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
    // A transaction that has only begun holds no writes, so logging off asks nothing.
    Run(NewQuery(form), "begin");
    TMessageRecorder messages;
    drive::Trigger(form.Action("actLogoff"));
    EXPECT_FALSE(form.LoggedOn());
    EXPECT_TRUE(messages.Requests().isEmpty()) << messages.Texts().join('|').toStdString();
  });
}

// The session is killed while a post waits on a lock; the loss must be shown once, and the unsaved
// row is then offered for copying.
TEST_F(SessionWindowTest, ALostConnectionIsToldOnceWithTheTransactionItTookAndTheRowItLeft) {
  const QString table = Table("cut");
  Admin().Exec(QString("create table %1 (id int primary key, v text)").arg(table));
  Admin().Exec(QString("insert into %1 values (1, 'one'), (2, 'two')").arg(table));
  PgAdmin other;
  // Outside the user's transaction the post waits in a transaction of its
  // own, which is no transaction of the user's.
  for (const bool user : {true, false}) {
    SCOPED_TRACE(user ? "in the user's transaction" : "outside any transaction");
    guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
      TSqlForm *query = NewQuery(form);
      if (user)
        Run(query, "begin");
      Run(query, QString("select * from %1 order by id").arg(table));
      ASSERT_TRUE(query->GridShown()) << Memo(query).toStdString();
      other.Exec("begin");
      other.Exec(QString("select * from %1 where id = 1 for update").arg(table));
      drive::TypeInCell(Grid(query), 0, 1, "typed");
      // Read before the post so the timer can end exactly the backend the window uses.
      const int backend = SharedBackend(form);
      TMessageRecorder messages;
      // Ok acknowledges the loss box; Cancel answers the save question and keeps the unsaved
      // window open.
      messages.Answer(TMsgAnswer::Ok);
      messages.Answer(TMsgAnswer::Cancel);
      QTimer::singleShot(500, [&] { Terminate(backend); });
      drive::Click(query, "nbPost");
      // Releases the other session's lock once the post has returned, so the next loop pass starts
      // unlocked.
      other.Exec("rollback");
      ASSERT_TRUE(drive::WaitFor([&] { return !form.LoggedOn(); }, 10000));
      // A short extra wait lets any late box appear, so the count of two shows the loss was not
      // told twice.
      QTest::qWait(200);
      // One box for the loss (with the user's transaction it took), then the question
      // about the row, which can no longer be posted.
      ASSERT_EQ(messages.Requests().size(), 2) << messages.Texts().join('|').toStdString();
      EXPECT_TRUE(messages.Texts().at(0).startsWith(LostPrefix));
      EXPECT_EQ(messages.Texts().at(0).contains("The transaction that was open is lost"), user)
          << messages.Texts().at(0).toStdString();
      const TMessageRequest &question = messages.Requests().at(1);
      EXPECT_TRUE(question.Text.startsWith("Save Changes?"));
      EXPECT_TRUE(question.Text.contains("cannot be saved")) << question.Text.toStdString();
      EXPECT_TRUE(question.Text.contains("v: typed")) << question.Text.toStdString();
      EXPECT_EQ(question.ButtonTexts, QStringList({"Copy", "Discard", "Cancel"}));
      EXPECT_TRUE(Memo(query).contains("terminating connection")) << Memo(query).toStdString();
      // Cancel on the save question kept the query window, so one tab remains.
      ASSERT_EQ(Tabs(form)->count(), 1);

      // Log On is not blocked: Copy takes the row's values and drops it.
      messages.Answer(TMsgAnswer::Yes);
      const auto logon = guitest::LogOnThroughTheDialog();
      drive::Trigger(form.Action("actLogon"));
      ASSERT_TRUE(form.LoggedOn());
      // Copy places each column as "name: value" on its own line, giving "id: 1\nv: typed" for the
      // edited row.
      EXPECT_EQ(QGuiApplication::clipboard()->text(), "id: 1\nv: typed");
      EXPECT_EQ(Tabs(form)->count(), 0);
      // The third request is the save question repeated at Log On.
      EXPECT_EQ(messages.Requests().size(), 3);
    });
    // Neither run changed a row: the post never reached the server before its session ended.
    EXPECT_EQ(Admin().Column(QString("select v from %1 order by id").arg(table)),
              QList<QByteArray>({"one", "two"}));
  }
}

// Each export, merge or import dialog loses its connection mid-run; the loss must be told once,
// and the main window must log on and work again.
TEST_F(SessionWindowTest, AConnectionLostDuringADialogsRunIsToldOnceAndLeavesTheWindowUsable) {
  const QString table = Table("slow");
  Admin().Exec(
      QString("create table %1 (id int primary key, name varchar(20), data bytea)").arg(table));
  // Two hundred rows, each read through the slow filter, keep export and merge busy long enough
  // for the 700 ms kill to land mid-run.
  Admin().Exec(
      QString("insert into %1 select g, 'n' || g, '\\x0102' from generate_series(1, 200) g")
          .arg(table));
  // The import's session ends itself at its fifth file.
  Admin().Exec(QString("create table %1 (name varchar(100), data bytea)").arg(Table("endsin")));
  Admin().Exec(QString("create table %1 (name varchar(100), data bytea)").arg(Table("plainin")));
  // The trigger ends its own backend when a name starts with f5; among the files f0 to f39 only f5
  // matches, so the import dies partway through.
  Admin().Exec(
      QString(
          "create function %1() returns trigger language plpgsql as "
          "$$ begin if new.name like 'f5%' then perform pg_terminate_backend(pg_backend_pid()); "
          "end if; return new; end $$")
          .arg(Table("ender")));
  Admin().Exec(
      QString("create trigger ender before insert on %1 for each row execute function %2()")
          .arg(Table("endsin"), Table("ender")));
  TempDir out, in, clean;
  // Forty files give the import enough work to reach f5; each is seeded by its index, so its
  // content is the same on every run.
  for (int i = 0; i < 40; ++i)
    WriteAll(in.File(QString("f%1.bin").arg(i)), RandomBytes(100, quint32(i)));
  // Two clean files, so a successful import adds exactly two rows.
  for (int i = 0; i < 2; ++i)
    WriteAll(clean.File(QString("c%1.bin").arg(i)), RandomBytes(100, quint32(i)));
  // Shared set-up for both imports: schema, table, the bytea and name columns, then the folder to
  // read.
  const auto importFrom = [](QDialog &dialog, const QString &table, const QString &folder) {
    drive::Pick(&dialog, "cbbSchema", Schema());
    drive::Pick(&dialog, "cbTable", table);
    drive::Pick(&dialog, "cbLobField", "data");
    drive::Pick(&dialog, "cbNameField", "name");
    drive::Type(drive::Find<TFolderEdit>(&dialog, "edtLoadFolder")->Edit(), folder);
  };
  // pg_sleep(0.05) per row over 200 rows makes a read of about 10 s.
  const QString slowWhere = "where pg_sleep(0.05) is not null";
  using TSetUp = std::function<void(QDialog &)>;
  const struct {
    const char *name;
    const char *action;
    TSetUp setUp;
    const char *run;
    // When set, the server ends the session by itself, so no kill timer is armed.
    bool ended = false; // the server ends the session itself
  } cases[] = {
      {"export", "actExportLob",
       [&](QDialog &dialog) {
         drive::Pick(&dialog, "cbbSchema", Schema());
         drive::Pick(&dialog, "cbTable", "slow");
         drive::Pick(&dialog, "cbLobField", "data");
         drive::Find<QPlainTextEdit>(&dialog, "memWhere")->setPlainText(slowWhere);
         drive::Type(drive::Find<TFolderEdit>(&dialog, "deSaveTo")->Edit(), out.Path());
       },
       "btnExport"},
      {"merge", "actMergeLOBs",
       [&](QDialog &dialog) {
         drive::Pick(&dialog, "cbbSchema", Schema());
         drive::Pick(&dialog, "cbTable", "slow");
         drive::Pick(&dialog, "cbLobField", "data");
         drive::Find<QPlainTextEdit>(&dialog, "memWhere")->setPlainText(slowWhere);
         drive::Type(drive::Find<TFileNameEdit>(&dialog, "edtSaveFile")->Edit(),
                     out.File("merged.bin"));
       },
       "btnSave"},
      {"import", "actImportLob", [&](QDialog &dialog) { importFrom(dialog, "endsin", in.Path()); },
       "btnImport", true},
  };
  guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
    for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const int backend = SharedBackend(form);
      // The dialog's own question as it closes (save the task?) is answered No.
      TMessageRecorder messages(TMsgAnswer::No);
      // Keeps only error-icon requests, so questions and information boxes are not counted as loss
      // reports.
      const auto errors = [&messages] {
        QStringList texts;
        for (const TMessageRequest &request : messages.Requests())
          if (request.Icon == TMsgIcon::Error)
            texts << request.Text;
        return texts;
      };
      QString log;
      // Runs inside the modal dialog's own loop: set up, arm the kill, run, read the output log
      // after the run returns, then close.
      const auto dialog = drive::OnModal<QDialog>([&](QDialog &dialog) {
        c.setUp(dialog);
        if (!c.ended)
          QTimer::singleShot(700, [&] { Terminate(backend); });
        drive::Click(&dialog, c.run);
        log = drive::Find<QPlainTextEdit>(&dialog, "memOutput")->toPlainText();
        dialog.reject();
      });
      drive::Trigger(form.Action(c.action));
      EXPECT_TRUE(log.contains("connect", Qt::CaseInsensitive)) << log.toStdString();
      ASSERT_TRUE(drive::WaitFor([&] { return !form.LoggedOn(); }, 10000));
      QTest::qWait(200);
      // Exactly one error box, and it is the loss message.
      ASSERT_EQ(errors().size(), 1) << messages.Texts().join('|').toStdString();
      EXPECT_TRUE(errors().first().startsWith(LostPrefix)) << errors().first().toStdString();
      EXPECT_EQ(form.windowTitle(), "PGQuenby -- Not Logged On");
      // No crash or error report was produced for a loss that was already shown to the user.
      EXPECT_TRUE(guitest::Reports().isEmpty()) << guitest::Reports().join('|').toStdString();

      // Log On works, the windows open, and the next clean import offers no
      // report of the loss that was told.
      const auto logon = guitest::LogOnThroughTheDialog();
      drive::Trigger(form.Action("actLogon"));
      ASSERT_TRUE(form.LoggedOn());
      TSqlForm *query = NewQuery(form);
      Run(query, QString("select count(*) from %1").arg(table));
      EXPECT_TRUE(query->GridShown()) << Memo(query).toStdString();
      // Read before the clean import, so the check below does not depend on rows left by earlier
      // cases.
      const QString stored = Count("plainin");
      const auto cleanRun = drive::OnModal<QDialog>([&](QDialog &dialog) {
        importFrom(dialog, "plainin", clean.Path());
        drive::Click(&dialog, "btnImport");
        dialog.reject();
      });
      drive::Trigger(form.Action("actImportLob"));
      // Two more rows, one per clean file.
      EXPECT_EQ(Count("plainin").toInt(), stored.toInt() + 2);
      EXPECT_TRUE(guitest::Reports().isEmpty()) << guitest::Reports().join('|').toStdString();
      // Still one error: the clean import added none after the new logon.
      EXPECT_EQ(errors().size(), 1) << messages.Texts().join('|').toStdString();
      // Closes every window from this case, so the next case starts from a main window with no
      // open forms.
      form.FormManager().CloseAllForms();
    }
  });
}

// Each navigator icon must render differently in its disabled mode, so a grey button can be told
// apart from an active one.
TEST_F(SessionWindowTest, TheNavigatorsButtonsLookDifferentDisabled) {
  guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
    TSqlForm *query = NewQuery(form);
    for (const char *name : {"nbDelete", "nbEdit", "nbPost", "nbCancel", "nbRefresh"}) {
      SCOPED_TRACE(name);
      // A 16-pixel pixmap of the same icon in Normal and Disabled modes is compared image for
      // image.
      const QIcon icon = drive::Find<QToolButton>(query, name)->icon();
      EXPECT_NE(icon.pixmap(16, QIcon::Normal).toImage(),
                icon.pixmap(16, QIcon::Disabled).toImage());
    }
  });
}

// The object tree, not a query window, is the first to meet the dead session; it too shows the
// loss once.
TEST_F(SessionWindowTest, ALostConnectionMetByTheTreeIsToldOnceWithoutAReport) {
  Admin().Exec(QString("create table %1 (id int)").arg(Table("seen")));
  guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
    TMessageRecorder messages;
    Terminate(SharedBackend(form));
    // The server ends the session before the window looks at its socket.
    QThread::msleep(300);
    drive::Pick(&form, "cbbSchema", Schema());
    ASSERT_TRUE(drive::WaitFor([&] { return !form.LoggedOn(); }, 10000));
    QTest::qWait(200);
    ASSERT_EQ(messages.Requests().size(), 1) << messages.Texts().join('|').toStdString();
    EXPECT_TRUE(messages.LastText().startsWith(LostPrefix)) << messages.LastText().toStdString();
    // No transaction was open, so the loss message does not mention one.
    EXPECT_FALSE(messages.LastText().contains("transaction")) << messages.LastText().toStdString();
  });
}

// Same abort rules as the script test, for single selects instead of DO blocks.
TEST_F(SessionWindowTest, AQueryFailingOrStoppedInsideTheUsersTransactionAbortsIt) {
  Admin().Exec(QString("create table %1 (id int)").arg(Table("qtx")));
  const struct {
    const char *name;
    QString sql;
    bool stop;
  } cases[] = {
      {"failing", "select 1/0", false},
      {"stopped", "select pg_sleep(30)", true},
  };
  guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
    TSqlForm *query = NewQuery(form);
    for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      Run(query, "begin");
      Run(query, QString("insert into %1 values (1)").arg(Table("qtx")));
      if (c.stop)
        QTimer::singleShot(500, [&] { drive::Click(query, "tbStop"); });
      Run(query, c.sql);
      EXPECT_TRUE(Memo(query).contains(Aborted)) << Memo(query).toStdString();
      Run(query, "commit");
      // The commit after the abort kept nothing, so the insert of 1 is gone.
      EXPECT_EQ(Count("qtx"), "0");
    }
  });
}

// A DELETE ... RETURNING shows a grid, but re-running it on Refresh would delete more rows.
TEST_F(SessionWindowTest, RefreshNeverRunsAStatementThatChangedDataAgain) {
  const QString table = Table("rf");
  Admin().Exec(QString("create table %1 (id int primary key)").arg(table));
  Admin().Exec(QString("insert into %1 select generate_series(1, 20)").arg(table));
  guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
    TSqlForm *query = NewQuery(form);
    // Deletes the five lowest ids and returns them, so the grid holds exactly five rows.
    Run(query, QString("delete from %1 where id in (select id from %1 order by id limit 5) "
                       "returning *")
                   .arg(table));
    ASSERT_TRUE(query->GridShown()) << Memo(query).toStdString();
    EXPECT_FALSE(query->DataSet().CanRefresh());
    EXPECT_FALSE(Enabled(query, "nbRefresh"));
    // Nothing else reaches it either: the dataset refuses to run it again.
    EXPECT_THROW(query->DataSet().Refresh(), EQuenbyError);
    // 20 rows less the 5 deleted leaves 15, showing no second delete took place.
    EXPECT_EQ(Count("rf"), "15");
    Run(query, QString("select * from %1").arg(table));
    EXPECT_TRUE(Enabled(query, "nbRefresh"));
  });
}

// Statements whose write Refresh cannot see in their text, run as a user
// would beside a listener: Refresh is grey or refused, and two clicks write
// nothing, keep the rows and leave no transaction open.
TEST_F(SessionWindowTest, RefreshNeverRunsAWriteItCannotSeeAgain) {
  // Every "@" becomes the test schema and a dot, so "@slog" and the operator "@===" are created in
  // and looked up from that schema.
  const auto q = [](const QString &sql) { return QString(sql).replace("@", Schema() + "."); };
  for (const char *sql : {
           "create function @logn(int) returns int language plpgsql as "
           "$$ begin insert into pg_temp.tlog values ($1); return $1; end $$",
           "create function @slog(int) returns int language plpgsql stable as "
           "$$ begin return @logn($1); end $$",
           "create function @slog2(int, int) returns int language sql stable as "
           "$$ select @slog($2) $$",
           "create function @slogb(int, int) returns boolean language sql stable as "
           "$$ select @slog($1) > 0 $$",
           "create operator @=== (function = @slogb, leftarg = int, rightarg = int)",
           "create type @wrap as (x int)",
           "create function @towrap(int) returns @wrap language sql stable as "
           "$$ select row(@slog($1))::@wrap $$",
           "create cast (int as @wrap) with function @towrap(int)",
           "create domain @logged as int check (@slog(value) > 0)",
           "create aggregate @logsum(int) (sfunc = @slog2, stype = int)",
           "create function @snext() returns bigint language plpgsql stable as "
           "$$ begin return nextval('pg_temp.tseq'); end $$",
           "create function @snotify() returns int language plpgsql stable as "
           "$$ begin perform pg_notify('pgq_window_refresh', 'x'); return 1; end $$",
           "create view @vlog as select @slog(g) as n, g from generate_series(1, 3) g",
           "create function @slogset(int) returns setof int language sql stable as "
           "$$ select @slog(g) from generate_series(1, $1) g $$",
           "create function @svol(int) returns int language sql stable as "
           "$$ select @logn($1) $$",
           "create view @vnext as select @snext() as n",
           "create view @vnote as select @snotify() as n",
       })
    Admin().Exec(q(sql));
  // Each query only reads on its face, but through the objects above it writes a log row, advances
  // a sequence or sends a notification.
  const struct {
    const char *Name;
    const char *Sql;
  } cases[] = {
      {"an operator", "select g operator(@===) 1, g from generate_series(1, 3) g"},
      {"a cast", "select (g::@wrap).x, g from generate_series(1, 3) g"},
      {"a domain's check", "select g::@logged, g from generate_series(1, 3) g"},
      {"an aggregate", "select @logsum(g), g from generate_series(1, 3) g group by g"},
      {"a STABLE wrapper", "select @slog(g), g from generate_series(1, 3) g"},
      {"a temporary sequence", "select @snext(), g from generate_series(1, 3) g"},
      {"a notification", "select @snotify(), g from generate_series(1, 3) g"},
      {"a view", "select * from @vlog"},
      {"a set-returning function", "select * from @slogset(3)"},
      {"a lateral call",
       "select x.n from generate_series(1, 3) g, lateral @slogset(g) x(n) limit 3"},
      {"a scalar subquery", "select (select @svol(g)), g from generate_series(1, 3) g"},
      {"a view's rows as XML",
       "select table_to_xml('@vlog', true, false, '')::text, g from generate_series(1, 3) g"},
      {"a view's sequence as XML",
       "select table_to_xml('@vnext', true, false, '')::text, g from generate_series(1, 3) g"},
      {"a view's notification as XML",
       "select table_to_xml('@vnote', true, false, '')::text, g from generate_series(1, 3) g"},
  };
  // A separate connection that listens on the channel used by pg_notify, so notifications caused
  // by a refresh can be counted.
  TPgConnection listener;
  listener.Connect(TestConnectParams());
  listener.Exec("listen pgq_window_refresh");
  int notices = 0;
  guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
    TSqlForm *query = NewQuery(form);
    // The functions write to pg_temp objects, which exist only in the window's own session;
    // creating them here makes the side effects visible through that session.
    Run(query, "create temporary table tlog (n int); create temporary sequence tseq");
    TPgConnection &session = form.DBObjectFactory()->GetConnection().Pg();
    // Summarises every side effect as "log rows/sequence value/notifications"; the "select 1" on
    // the listener lets pending notifications arrive before they are drained and counted.
    const auto effects = [&] {
      listener.Exec("select 1");
      PQconsumeInput(listener.Handle());
      while (PGnotify *notify = PQnotifies(listener.Handle())) {
        ++notices;
        PQfreemem(notify);
      }
      // Falls back to "?" when the session returns no value, so the comparison still runs.
      return session
                 .FirstValue("select (select count(*) from pg_temp.tlog) || '/' || "
                             "(select last_value from pg_temp.tseq)")
                 .value_or("?") +
             QString("/%1").arg(notices);
    };
    for (const auto &c : cases) {
      SCOPED_TRACE(c.Name);
      Run(query, q(c.Sql));
      ASSERT_TRUE(query->GridShown()) << Memo(query).toStdString();
      // Taken after the first run, so only effects caused by Refresh can change the summary.
      const QString before = effects();
      TMessageRecorder messages;
      // Grey, or refused when clicked: either way it runs nothing.
      for (int click = 0; click < 2 && Enabled(query, "nbRefresh"); ++click)
        drive::Click(query, "nbRefresh");
      // The same summary before and after the clicks shows that no log row, sequence step or
      // notification was added.
      EXPECT_EQ(effects(), before);
      EXPECT_TRUE(query->GridShown());
      // Three rows in the grid means a refused refresh left the shown rows in place.
      EXPECT_EQ(Grid(query)->model()->rowCount(), 3);
      // A refused refresh must not leave a transaction open on the session.
      EXPECT_FALSE(session.InTransaction());
    }
    // A statement that only reads still refreshes.
    Run(query, "select g from generate_series(1, 3) g");
    EXPECT_TRUE(Enabled(query, "nbRefresh"));
  });
}
