// The main window and its query windows under real use: a long statement is
// stopped while the windows stay live and nothing else runs meanwhile, a lost
// connection is told once and leaves the window logged off, and a row still in
// edit is never dropped without a question.

#include "ui/frame/MainForm.h"

#include "db/DBConnection.h"
#include "db/DBObjectFactory.h"
#include "platform/data/PgActivity.h"
#include "platform/data/PgConnection.h"
#include "platform/data/PgDataSet.h"
#include "ui/frame/DBObjectView.h"
#include "ui/frame/QuenbyFormManager.h"
#include "ui/sql/SqlForm.h"
#include "ui/toolkit/MessageService.h"

#include "support/GridDriver.h"
#include "support/QtPrint.h"
#include "ui/GuiFixture.h"
#include "ui/frame/QueryWindowFixture.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>
#include <functional>
#include <gtest/gtest.h>

using namespace testenv;

namespace {

const QString StillRunning = "A statement is still running: press Stop first.";
const QString LostPrefix = "The connection to the database was lost: ";

// What would run a statement or close the connection: disabled while one waits.
const char *const ConnectionActions[] = {"actLogoff",    "actNewSql",        "actOpen",
                                         "actEditData",  "actExportLob",     "actImportLob",
                                         "actMergeLOBs", "actOpenImportTask"};

class StatementWaitTest : public QueryWindowTest {
protected:
  // A click on tbRun returns only once the statement has ended, so the tests arm their timers
  // first and let the timer callbacks check and stop the statement while the click is still
  // waiting.
  static void Run(TSqlForm *query) { drive::Click(query, "tbRun"); }
  // The text the user sees in a cell: an editor's still open over it, else the grid's.
  static QString ShownText(TSqlForm *query, int row, int column) {
    // Looks for a visible QLineEdit on the grid's viewport, so text still in an open cell editor
    // is what gets compared; hidden editors are skipped.
    for (auto *editor : Grid(query)->viewport()->findChildren<QLineEdit *>())
      if (editor->isVisible())
        return editor->text();
    // With no open editor, the cell's text is the model's display data.
    return Grid(query)->model()->index(row, column).data().toString();
  }
  // "Close" of the active tab's popup, as a right click on the tab and the entry.
  static void CloseActiveTab(TMainForm &form) {
    TMDIPager &pager = form.FormManager().Pager();
    // The popup opens at the centre of the current tab's rectangle, so its entries act on the
    // active tab.
    pager.PopupAt(Tabs(form)->tabBar()->tabRect(Tabs(form)->currentIndex()).center());
    drive::Trigger(drive::Find<QAction>(pager.PopupMenu(), "CloseItem"));
    // The popup is hidden by hand so it does not stay open into the next step.
    pager.PopupMenu()->hide();
  }
  // The user types into the first row's second cell and the connection is
  // cut; the loss is told (Ok) and the row kept (Cancel on its question).
  static void CutWhileTyping(TMainForm &form, TSqlForm *query, const QString &typed,
                             TMessageRecorder &messages) {
    drive::TypeInCell(Grid(query), 0, 1, typed);
    // Makes sure the row really is in edit before the cut, so the later checks on keeping it mean
    // something.
    ASSERT_EQ(query->DataSet().State(), TPgDataSet::dsEdit);
    // Answers are queued before the cut, in the order the boxes come: Ok for the loss box, then
    // Cancel for the Save Changes question that follows it.
    messages.Answer(TMsgAnswer::Ok);
    messages.Answer(TMsgAnswer::Cancel);
    // The admin session ends the server process behind the form's shared connection, which the
    // window then sees as a lost connection.
    Admin().Exec(QString("select pg_terminate_backend(%1)").arg(SharedBackend(form)));
    // The loss is noticed asynchronously, so this waits up to 10 s for the form to log off.
    ASSERT_TRUE(drive::WaitFor([&] { return !form.LoggedOn(); }, 10000));
  }
};

} // namespace

TEST_F(StatementWaitTest, StopEndsALongStatementWhileTheWindowsStayLiveAndRefuseTheRest) {
  // Two forms of the same 30 s sleep, a plain select and a DO block, each stopped its own way.
  const struct {
    const char *name;
    QString sql;
    bool byKey; // Esc instead of the Stop button
  } cases[] = {
      {"query path, Stop button", "select pg_sleep(30)", false},
      {"script path, Esc", "do $$ begin perform pg_sleep(30); end $$", true},
  };
  guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
    // The form is made the active window so a key click later reaches the focused editor.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_FALSE(form.Action("actStop")->isEnabled());
    for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      TSqlForm *query = NewQuery(form, c.sql);
      // The tab count is kept to show that a refused tab close leaves every tab.
      const int tabs = Tabs(form)->count();
      EXPECT_FALSE(drive::Find<QAction>(query, "actStop")->isEnabled());
      TMessageRecorder messages;
      // A 50 ms timer counts ticks while Run waits; with the stop sent at 700 ms, at least 8 ticks
      // (400 ms) show the event loop kept turning.
      int ticks = 0;
      QTimer tick;
      QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
      tick.start(50);
      QElapsedTimer sinceStop;
      // Fires at 700 ms, while the click on tbRun is still waiting for the 30 s sleep, so every
      // check here sees the busy state.
      QTimer::singleShot(700, [&] {
        EXPECT_TRUE(TPgActivity::Instance().Busy());
        EXPECT_FALSE(drive::Find<QToolButton>(query, "tbRun")->isEnabled());
        EXPECT_FALSE(drive::Find<QAction>(query, "actRunSql")->isEnabled());
        for (const char *name : {"nbFirst", "nbInsert", "nbRefresh"})
          EXPECT_FALSE(drive::Find<QToolButton>(query, name)->isEnabled()) << name;
        EXPECT_TRUE(drive::Find<QToolButton>(query, "tbStop")->isEnabled());
        EXPECT_TRUE(drive::Find<QToolButton>(&form, "btnStop")->isEnabled());
        // Every action that could run a statement or close the connection must be off while one
        // waits.
        for (const char *name : ConnectionActions)
          EXPECT_FALSE(form.Action(name)->isEnabled()) << name;
        const TDBObjectView &tree = form.DBObjectView();
        for (QAction *item : {tree.RefreshItem(), tree.CreateTableItem(), tree.DropTableItem()})
          EXPECT_FALSE(item->isEnabled()) << item->objectName().toStdString();
        EXPECT_FALSE(drive::Find<QComboBox>(&form, "cbbSchema")->isEnabled());
        // Refused with a plain message; the connection and every window stay.
        form.actLogoffExecute();
        CloseActiveTab(form);
        EXPECT_FALSE(form.close());
        EXPECT_EQ(messages.Texts(), QStringList({StillRunning, StillRunning, StillRunning}));
        EXPECT_TRUE(form.LoggedOn());
        EXPECT_EQ(Tabs(form)->count(), tabs);
        EXPECT_TRUE(form.isVisible());
        // Started just before the stop, so the elapsed time after Run is how long the cancel took
        // to come back.
        sinceStop.start();
        if (c.byKey) {
          // Where the user types: the editor, in the active window.
          auto *editor = drive::Find<QsciScintilla>(query, "edtSql");
          // The key goes to the active window's focused widget, so the form is activated and the
          // editor focused before Esc.
          QApplication::setActiveWindow(&form);
          editor->setFocus();
          QTest::keyClick(editor, Qt::Key_Escape);
        } else {
          drive::Click(query, "tbStop");
        }
      });
      Run(query);
      // If the statement ended before 700 ms the callback never ran and sinceStop stays invalid;
      // the memo then shows what happened.
      ASSERT_TRUE(sinceStop.isValid())
          << "the statement did not wait: " << Memo(query).toStdString();
      // The cancel must come back within 1 s, against the 30 s the sleep would take.
      EXPECT_LT(sinceStop.elapsed(), 1000);
      // 8 ticks of 50 ms is the 400 ms the event loop must at least have run for before the stop
      // at 700 ms.
      EXPECT_GE(ticks, 8) << "the timer did not tick while the statement ran";
      // A cancelled statement shows no grid; the memo holds the server's cancel message and the
      // info colour is red.
      EXPECT_FALSE(query->GridShown());
      EXPECT_TRUE(Memo(query).contains("canceling statement due to user request"))
          << Memo(query).toStdString();
      EXPECT_EQ(query->InfoColour(), QColor(Qt::red));
      // Only the three refusals: the cancel itself brings no box.
      EXPECT_EQ(messages.Requests().size(), 3) << messages.Texts().join('|').toStdString();

      // All is as before, and the connections serve the next statement at once.
      EXPECT_FALSE(TPgActivity::Instance().Busy());
      EXPECT_FALSE(form.Action("actStop")->isEnabled());
      EXPECT_TRUE(drive::Find<QToolButton>(query, "tbRun")->isEnabled());
      for (const char *name : ConnectionActions)
        EXPECT_TRUE(form.Action(name)->isEnabled()) << name;
      EXPECT_TRUE(form.DBObjectView().RefreshItem()->isEnabled());
      EXPECT_TRUE(drive::Find<QComboBox>(&form, "cbbSchema")->isEnabled());
      // A new statement in the same window proves the connection is free again at once.
      query->SetSqlText("select 42 as answer");
      Run(query);
      EXPECT_TRUE(query->GridShown()) << Memo(query).toStdString();
      EXPECT_EQ(Grid(query)->model()->index(0, 0).data().toString(), "42");
    }
  });
}

TEST_F(StatementWaitTest, ALostConnectionIsToldOnceAndLeavesTheWindowLoggedOff) {
  Admin().Exec(QString("create table %1 (id int primary key, v text)").arg(Table("lost")));
  Admin().Exec(QString("insert into %1 values (1, 'one')").arg(Table("lost")));
  guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
    // Two passes: the connection is cut while idle, then while a second window runs a statement.
    for (const bool during : {false, true}) {
      SCOPED_TRACE(during ? "during a statement" : "while idle");
      TSqlForm *rows = NewQuery(form, QString("select * from %1").arg(Table("lost")));
      Run(rows);
      // The grid shown means the shared connection is in use, so its server process can be looked
      // up and ended.
      ASSERT_TRUE(rows->GridShown()) << Memo(rows).toStdString();
      // The process id is read before the cut; in the "during" pass it is ended at 500 ms, while
      // the sleeper's Run is still waiting.
      const int backend = SharedBackend(form);
      TMessageRecorder messages;
      if (during) {
        TSqlForm *sleeper = NewQuery(form, "do $$ begin perform pg_sleep(30); end $$");
        QTimer::singleShot(
            500, [&] { Admin().Exec(QString("select pg_terminate_backend(%1)").arg(backend)); });
        Run(sleeper);
        // The failure shows as any other, before the window logs off.
        EXPECT_TRUE(Memo(sleeper).contains("terminating connection"))
            << Memo(sleeper).toStdString();
        EXPECT_EQ(sleeper->InfoColour(), QColor(Qt::red));
      } else {
        Admin().Exec(QString("select pg_terminate_backend(%1)").arg(backend));
      }
      ASSERT_TRUE(drive::WaitFor([&] { return !form.LoggedOn(); }, 10000));
      // A further 300 ms wait after log off gives a second, late box time to appear, so the count
      // of one below means something.
      QTest::qWait(300);
      ASSERT_EQ(messages.Requests().size(), 1) << messages.Texts().join('|').toStdString();
      EXPECT_EQ(messages.Requests().first().Icon, TMsgIcon::Error);
      EXPECT_TRUE(messages.LastText().startsWith(LostPrefix)) << messages.LastText().toStdString();
      EXPECT_TRUE(messages.LastText().contains("terminating connection due to administrator"))
          << messages.LastText().toStdString();
      EXPECT_EQ(form.windowTitle(), "PGQuenby -- Not Logged On");
      EXPECT_TRUE(form.Action("actLogon")->isEnabled());
      for (const char *name : ConnectionActions)
        EXPECT_FALSE(form.Action(name)->isEnabled()) << name;
      // No row is in edit here, so every tab goes, the one that ran included.
      EXPECT_EQ(Tabs(form)->count(), 0);
      EXPECT_EQ(drive::Find<QTreeWidget>(&form, "tvDB")->topLevelItemCount(), 0);
      EXPECT_FALSE(drive::Find<QComboBox>(&form, "cbbSchema")->isEnabled());

      // Log On works at once.
      const auto logon = guitest::LogOnThroughTheDialog();
      drive::Trigger(form.Action("actLogon"));
      ASSERT_TRUE(form.LoggedOn());
      TSqlForm *again = NewQuery(form, QString("select * from %1").arg(Table("lost")));
      Run(again);
      EXPECT_TRUE(again->GridShown()) << Memo(again).toStdString();
      // Logging on again adds no box.
      EXPECT_EQ(messages.Requests().size(), 1);
    }
  });
}

TEST_F(StatementWaitTest, AWindowKeptForItsEditAfterALostConnectionIsAskedAgainAtLogOn) {
  Admin().Exec(QString("create table %1 (id int primary key, v text)").arg(Table("keep")));
  Admin().Exec(QString("insert into %1 values (1, 'one')").arg(Table("keep")));
  guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
    TSqlForm *query = NewQuery(form, QString("select * from %1").arg(Table("keep")));
    Run(query);
    TMessageRecorder messages;
    // Leaves two boxes: the loss, answered Ok, and the row's Save Changes question, answered
    // Cancel.
    CutWhileTyping(form, query, "typed", messages);
    ASSERT_EQ(messages.Texts().size(), 2);
    EXPECT_TRUE(messages.Texts().at(0).startsWith(LostPrefix));
    EXPECT_TRUE(messages.Texts().at(1).startsWith("Save Changes?"));
    // Logged off, and the window kept with the row as typed.
    EXPECT_EQ(form.windowTitle(), "PGQuenby -- Not Logged On");
    EXPECT_TRUE(form.Action("actLogon")->isEnabled());
    // The one tab stays because its row was kept on Cancel.
    ASSERT_EQ(Tabs(form)->count(), 1);
    EXPECT_EQ(query->DataSet().State(), TPgDataSet::dsEdit);
    EXPECT_EQ(ShownText(query, 0, 1), "typed");

    // Log On asks about it again before the connection is replaced; No drops it.
    messages.Answer(TMsgAnswer::No);
    const auto logon = guitest::LogOnThroughTheDialog();
    drive::Trigger(form.Action("actLogon"));
    ASSERT_TRUE(form.LoggedOn());
    EXPECT_EQ(messages.Texts().size(), 3);
    EXPECT_TRUE(messages.Texts().value(2).startsWith("Save Changes?"));
    // No drops the row and closes its tab; the server value stays "one".
    EXPECT_EQ(Tabs(form)->count(), 0);
    EXPECT_EQ(Admin().Value(QString("select v from %1").arg(Table("keep"))), "one");
  });
}

TEST_F(StatementWaitTest, ARowInEditIsNeverDroppedUnasked) {
  // The four ways of leaving a window whose row is still in edit.
  enum class TWay { LogOff, CloseTab, Exit, NewRun };
  const struct {
    const char *name;
    TWay way;
    TMsgAnswer answer;
    bool stillTyping; // the text is in the cell's editor, not yet in the row
    bool refused;     // the server refuses the row typed
    // The value expected on the server afterwards; "one" means nothing was posted.
    const char *stored;
    // Whether the action went through rather than being held back.
    bool goesOn;
  } cases[] = {
      {"log off, Yes posts", TWay::LogOff, TMsgAnswer::Yes, false, false, "posted", true},
      {"log off, No drops", TWay::LogOff, TMsgAnswer::No, false, false, "one", true},
      {"log off, Cancel keeps all", TWay::LogOff, TMsgAnswer::Cancel, false, false, "one", false},
      {"log off, Yes refused", TWay::LogOff, TMsgAnswer::Yes, false, true, "one", false},
      {"tab close, Yes posts", TWay::CloseTab, TMsgAnswer::Yes, true, false, "posted", true},
      {"tab close, No drops", TWay::CloseTab, TMsgAnswer::No, true, false, "one", true},
      {"tab close, Cancel keeps all", TWay::CloseTab, TMsgAnswer::Cancel, true, false, "one",
       false},
      {"exit, Yes posts", TWay::Exit, TMsgAnswer::Yes, false, false, "posted", true},
      {"exit, No drops", TWay::Exit, TMsgAnswer::No, false, false, "one", true},
      {"exit, Cancel keeps all", TWay::Exit, TMsgAnswer::Cancel, false, false, "one", false},
      {"exit, Yes refused", TWay::Exit, TMsgAnswer::Yes, false, true, "one", false},
      {"new run, Yes posts", TWay::NewRun, TMsgAnswer::Yes, true, false, "posted", true},
      {"new run, No drops", TWay::NewRun, TMsgAnswer::No, false, false, "one", true},
      {"new run, Cancel keeps all", TWay::NewRun, TMsgAnswer::Cancel, false, false, "one", false},
  };
  const QString table = Table("pending");
  Admin().Exec(
      QString("create table %1 (id int primary key, v text check (length(v) < 10))").arg(table));
  Admin().Exec(QString("insert into %1 values (1, 'one')").arg(table));
  // Off, so the Exit cases, which hide the main form, do not quit the application; the old setting
  // comes back at the end.
  const bool quitOnClose = QApplication::quitOnLastWindowClosed();
  QApplication::setQuitOnLastWindowClosed(false);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from "one", since the Yes cases store "posted".
    Admin().Exec(QString("update %1 set v = 'one'").arg(table));
    guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
      TSqlForm *query = NewQuery(form, QString("select * from %1").arg(table));
      Run(query);
      ASSERT_TRUE(query->GridShown()) << Memo(query).toStdString();
      const QString typed = c.refused ? "far too long" : "posted";
      // The last argument is the inverse of stillTyping; in those cases the text stays in the
      // cell's editor, not yet in the row.
      drive::TypeInCell(Grid(query), 0, 1, typed, !c.stillTyping);
      TMessageRecorder messages;
      messages.Answer(c.answer);
      bool wentOn = false;
      switch (c.way) {
      case TWay::LogOff:
        drive::Trigger(form.Action("actLogoff"));
        wentOn = !form.LoggedOn();
        break;
      case TWay::CloseTab:
        CloseActiveTab(form);
        wentOn = Tabs(form)->count() == 0;
        break;
      case TWay::Exit:
        drive::Trigger(form.Action("actExit"));
        wentOn = !form.isVisible();
        break;
      case TWay::NewRun:
        query->SetSqlText("select 2 as other");
        Run(query);
        // A new run went on only if the data set now holds the new statement, whose first column
        // is "other".
        wentOn = query->DataSet().Active() && query->DataSet().FieldName(0) == "other";
        break;
      }
      // Whatever the way, the first box is the Save Changes question with Yes, No and Cancel.
      ASSERT_FALSE(messages.Requests().isEmpty());
      EXPECT_EQ(messages.Texts().first(), "Save Changes?");
      EXPECT_EQ(messages.Requests().first().Buttons, TMsgButtons::YesNoCancel);
      // A refused post adds a second box, the server's error, and the action is held back.
      if (c.refused) {
        ASSERT_EQ(messages.Requests().size(), 2);
        EXPECT_EQ(messages.Requests().at(1).Icon, TMsgIcon::Error);
        EXPECT_TRUE(messages.LastText().contains("check constraint"))
            << messages.LastText().toStdString();
      } else {
        EXPECT_EQ(messages.Requests().size(), 1) << messages.Texts().join('|').toStdString();
      }
      EXPECT_EQ(wentOn, c.goesOn);
      EXPECT_EQ(Admin().Value(QString("select v from %1 where id = 1").arg(table)), c.stored);
      // What follows checks only the held-back cases: Cancel, and Yes refused by the server.
      if (c.goesOn)
        return;
      // Everything as it was: logged on, the window open, the row as typed.
      EXPECT_TRUE(form.LoggedOn());
      EXPECT_TRUE(form.isVisible());
      ASSERT_EQ(Tabs(form)->count(), 1);
      EXPECT_EQ(ActiveSqlForm(form), query);
      // "id" as the first field shows the new run did not replace the data.
      EXPECT_EQ(query->DataSet().FieldName(0), "id");
      EXPECT_EQ(query->DataSet().State(), TPgDataSet::dsEdit);
      EXPECT_EQ(ShownText(query, 0, 1), typed);
    });
  }
  QApplication::setQuitOnLastWindowClosed(quitOnClose);
}

TEST_F(StatementWaitTest, ATabKeptForItsRowAfterALostConnectionOffersOnlyWhatAsksAboutTheRow) {
  const QString table = Table("kept");
  Admin().Exec(QString("create table %1 (id int primary key, v text)").arg(table));
  Admin().Exec(QString("insert into %1 values (1, 'one'), (2, 'two')").arg(table));
  // Longer than the box shows, as a value pasted into the field editor would be.
  const QString typed = "typed " + QString(300, 'x');
  guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
    TSqlForm *query = NewQuery(form, QString("select * from %1 order by id").arg(table));
    Run(query);
    ASSERT_TRUE(query->GridShown()) << Memo(query).toStdString();
    TMessageRecorder messages;
    CutWhileTyping(form, query, typed, messages);
    ASSERT_EQ(Tabs(form)->count(), 1);
    ASSERT_EQ(messages.Requests().size(), 2) << messages.Texts().join('|').toStdString();

    // What would need the server is disabled.
    for (const char *name : {"nbFirst", "nbPrior", "nbNext", "nbLast", "nbInsert", "nbDelete",
                             "nbEdit", "nbRefresh", "tbRun"})
      EXPECT_FALSE(drive::Find<QToolButton>(query, name)->isEnabled()) << name;
    EXPECT_FALSE(drive::Find<QAction>(query, "actRunSql")->isEnabled());
    EXPECT_TRUE(drive::Find<QToolButton>(query, "nbCancel")->isEnabled());

    // What is left asks about the row, which stays as typed on Cancel.
    const struct {
      const char *name;
      std::function<void()> act;
    } ways[] = {
        {"Post", [&] { drive::Click(query, "nbPost"); }},
        {"a move in the grid",
         [&] { Grid(query)->setCurrentIndex(Grid(query)->model()->index(1, 1)); }},
        {"closing the tab", [&] { CloseActiveTab(form); }},
    };
    for (const auto &way : ways) {
      SCOPED_TRACE(way.name);
      // The count before each way, so exactly one new question is expected.
      const qsizetype asked = messages.Requests().size();
      messages.Answer(TMsgAnswer::Cancel);
      way.act();
      // Gives queued events 50 ms to run before the boxes are counted.
      QTest::qWait(50);
      ASSERT_EQ(messages.Requests().size(), asked + 1) << messages.Texts().join('|').toStdString();
      const TMessageRequest &question = messages.Requests().last();
      EXPECT_TRUE(question.Text.startsWith("Save Changes?"));
      EXPECT_TRUE(question.Text.contains("cannot be saved")) << question.Text.toStdString();
      // With no server to post to, the three buttons read Copy, Discard and Cancel.
      EXPECT_EQ(question.ButtonTexts, QStringList({"Copy", "Discard", "Cancel"}));
      // The long value is cut in the box, which stays a box.
      EXPECT_TRUE(question.Text.contains("v: typed xxx")) << question.Text.toStdString();
      EXPECT_TRUE(question.Text.contains("... (306 bytes)")) << question.Text.toStdString();
      EXPECT_FALSE(question.Text.contains(typed));
      EXPECT_EQ(Tabs(form)->count(), 1);
      EXPECT_EQ(query->DataSet().State(), TPgDataSet::dsEdit);
      EXPECT_EQ(query->DataSet().RecNo(), 0);
      // The row is still the first and holds the full typed value.
      EXPECT_EQ(query->DataSet().HeldValue(0, 1), typed.toUtf8());
    }

    // Copy takes the values whole and drops the row; nothing is left to post.
    messages.Answer(TMsgAnswer::Yes);
    drive::Click(query, "nbPost");
    // The clipboard holds each field as a "name: value" line, with the long value whole.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "id: 1\nv: " + typed);
    EXPECT_EQ(query->DataSet().State(), TPgDataSet::dsBrowse);
    EXPECT_FALSE(drive::Find<QToolButton>(query, "nbPost")->isEnabled());
    EXPECT_FALSE(drive::Find<QToolButton>(query, "nbCancel")->isEnabled());
  });
  // After the window is gone, the server rows are unchanged.
  EXPECT_EQ(Admin().Column(QString("select v from %1 order by id").arg(table)),
            QList<QByteArray>({"one", "two"}));
}

TEST_F(StatementWaitTest, EscStopsACopyAndASelectWhereverTheFocusIs) {
  const QString statements[] = {
      "copy (select g, pg_sleep(0.02) from generate_series(1, 1500) g) to stdout",
      "select pg_sleep(30)"};
  guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // One window serves all six runs: three focus places times two statements.
    TSqlForm *query = NewQuery(form);
    // Where the user may have left the focus: the editor claims Esc for
    // itself, the others do nothing with it.
    const struct {
      const char *name;
      QWidget *focus;
    } places[] = {
        {"the editor", drive::Find<QsciScintilla>(query, "edtSql")},
        {"the tree", drive::Find<QTreeWidget>(&form, "tvDB")},
        {"the memo", drive::Find<QPlainTextEdit>(query, "memInfo")},
    };
    for (const auto &place : places) {
      for (const QString &sql : statements) {
        SCOPED_TRACE(std::string(place.name) + ": " + sql.toStdString());
        query->SetSqlText(sql);
        QElapsedTimer sinceEsc;
        QTimer::singleShot(500, [&] {
          // The focus is moved at 500 ms, inside the wait, and Esc goes to whatever widget holds
          // it then.
          place.focus->setFocus();
          sinceEsc.start();
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        // Ends the statement should Esc miss it.
        QTimer miss;
        miss.setSingleShot(true);
        // A fallback at 3 s ends the statement if Esc missed it, so a failure shows as a slow
        // stop, not a 30 s wait; it is stopped after Run so it cannot fire into the next run.
        QObject::connect(&miss, &QTimer::timeout, [] { TPgActivity::Instance().StopAll(); });
        miss.start(3000);
        Run(query);
        miss.stop();
        ASSERT_TRUE(sinceEsc.isValid()) << Memo(query).toStdString();
        // Under 2 s, so the 3 s fallback cannot be what ended it.
        EXPECT_LT(sinceEsc.elapsed(), 2000);
        EXPECT_TRUE(Memo(query).contains("canceling statement due to user request"))
            << Memo(query).toStdString();
      }
    }
  });
}
