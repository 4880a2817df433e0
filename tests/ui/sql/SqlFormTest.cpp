// The query window against the test server: which texts run as one query and
// which as a script, what the status bar, the caption and the memo then say,
// and the .sql files and grid font.

#include "ui/sql/SqlFormFixture.h"

#include "app/Log.h"
#include "app/MemoryLogAppender.h"
#include "platform/data/PgDataSet.h"
#include "ui/toolkit/FileDialogs.h"
#include "ui/toolkit/FontDialogs.h"
#include "ui/toolkit/MessageService.h"

#include "support/QtPrint.h"

#include <QApplication>
#include <QDir>
#include <Qsci/qsciscintilla.h>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

// Each case builds a fresh form, so a selection or caption from one case never carries into the
// next; the caption is "Query - " followed by the first line of the whole text, or just "Query"
// for an empty editor.
TEST_F(SqlFormTest, RunRoutesQueriesToTheGridAndEverythingElseToTheScript) {
  struct Case {
    const char *name;
    QString text;
    QString selection; // run only this part of the text when set
    bool grid;
    // Rows the grid counts and the data set has fetched, both checked only when grid is true.
    qint64 records;
    // The expected window title: in the selection case it stays "Query - select 1 as a;" although
    // only the selected second statement runs.
    QString caption;
  };
  const Case cases[] = {
      {"blanks and capitals", "  SELECT 1;", {}, true, 1, "Query -   SELECT 1;"},
      {"two semicolons", "select 1 as v;;", {}, true, 1, "Query - select 1 as v;;"},
      {"common table expression",
       "with x as (select 2 as v) select v from x",
       {},
       true,
       1,
       "Query - with x as (select 2 as v) select v from x"},
      {"selection", "select 1 as a;\nselect 2 as b from generate_series(1, 3)",
       "select 2 as b from generate_series(1, 3)", true, 3, "Query - select 1 as a;"},
      {"empty editor", "", {}, false, 0, "Query"},
      {"script ending in a select",
       QString("create table %1 (id int primary key, v text);\n"
               "insert into %1 values (1, 'a'), (2, 'b');\nselect * from %1 order by id")
           .arg(Table("routed")),
       {},
       true,
       2,
       "Query - create table " + Table("routed") + " (id int primary key, v text);"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Form = std::make_unique<TSqlForm>();
    Form->show();
    Form->SetSqlText(c.text);
    auto *editor = drive::Find<QsciScintilla>(Form.get(), "edtSql");
    // The selection is found by its first occurrence in the text; in the selection case "select 1
    // as a;\n" is 15 characters and the selection 40, so the range set is 15 to 55.
    if (!c.selection.isEmpty()) {
      const int start = c.text.indexOf(c.selection);
      editor->SendScintilla(QsciScintilla::SCI_SETSEL, start, start + c.selection.size());
    }
    drive::Trigger(drive::Find<QAction>(Form.get(), "actRunSql"));
    EXPECT_EQ(Form->GridShown(), c.grid) << Memo().toStdString();
    EXPECT_EQ(Form->windowTitle(), c.caption);
    // Only texts that start with select after trimming are exempt from the seconds text in the
    // status panel: "  SELECT 1;" counts as one, while the common table expression and the script
    // ending in a select must show the elapsed seconds there.
    const bool query = c.text.trimmed().toLower().startsWith("select");
    if (c.grid) {
      EXPECT_EQ(Records(), c.records);
      EXPECT_EQ(Form->DataSet().FetchedCount(), c.records);
      EXPECT_TRUE(query || SecondsText.match(Form->StatusPanelText()).hasMatch())
          << Form->StatusPanelText().toStdString();
    } else {
      // A run that shows no grid must leave the elapsed-seconds text in the memo, matched on the
      // trimmed memo with one space appended.
      EXPECT_TRUE(SecondsText.match(Memo().trimmed() + " ").hasMatch()) << Memo().toStdString();
      EXPECT_EQ(Form->InfoColour(), QColor(Qt::black));
    }
    // Checked for every case, the empty editor included.
    EXPECT_GE(Form->ElapsedMs(), 0);
  }
  // Only the last semicolon goes, and the query opened is the text without it.
  Run("  SELECT 1;");
  // The expected text also lacks the two leading blanks, so the query opened is trimmed as well.
  EXPECT_EQ(Form->DataSet().Sql(), "SELECT 1");
}

// The window must be active before the key clicks so that its shortcuts receive them; each key
// runs a text holding its own key code, so the data set's Sql shows which run took place.
TEST_F(SqlFormTest, F8AndF5RunTheEditorsText) {
  auto *editor = drive::Find<QsciScintilla>(Form.get(), "edtSql");
  QApplication::setActiveWindow(Form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  for (Qt::Key key : {Qt::Key_F8, Qt::Key_F5}) {
    Form->SetSqlText(QString("select %1 as k").arg(int(key)));
    editor->setFocus();
    QTest::keyClick(editor, key);
    EXPECT_TRUE(Form->GridShown()) << key;
    EXPECT_EQ(Form->DataSet().Sql(), QString("select %1 as k").arg(int(key)));
  }
}

// The sequence counts executions: each case's text calls nextval once, so last_value ends at 2
// only if no statement ran twice, for instance once as a query and again as a script.
TEST_F(SqlFormTest, ASelectTextOfSeveralStatementsRunsAsAScriptEachStatementOnce) {
  const QString table = Table("several");
  const QString sequence = Table("several_seq");
  Admin().Exec(QString("create table %1 (id int)").arg(table));
  Admin().Exec(QString("create sequence %1").arg(sequence));
  const struct {
    const char *name;
    QString sql;
    bool grid;
    QString stored;
  } cases[] = {
      {"ending in an insert",
       QString("select nextval('%1'); insert into %2 values (1)").arg(sequence, table), false, "1"},
      {"ending in a select",
       QString("select nextval('%1');\ninsert into %2 values (2);\nselect id from %2 order by id")
           .arg(sequence, table),
       true, "2"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Run(c.sql);
    EXPECT_EQ(Form->GridShown(), c.grid) << Memo().toStdString();
    EXPECT_EQ(Form->InfoColour(), QColor(Qt::black)) << Memo().toStdString();
    // The stored count grows by one per case, "1" after the first and "2" after the second.
    EXPECT_EQ(Admin().Value(QString("select count(*) from %1").arg(table)), c.stored);
    if (c.grid) {
      // By the second case the table holds ids 1 and 2, ordered by id, so row 1 column 0 shows
      // "2".
      EXPECT_EQ(Records(), 2);
      EXPECT_EQ(Cell(1, 0), "2");
    } else {
      EXPECT_TRUE(SecondsText.match(Memo().trimmed() + " ").hasMatch()) << Memo().toStdString();
    }
  }
  // Each run took one number: no statement ran twice.
  EXPECT_EQ(Admin().Value(QString("select last_value from %1").arg(sequence)), "2");
}

// The second insert cannot turn 'x' into an integer: only the first row is stored, the third
// insert never runs, and the memo reads the error line, a blank line and then the timing line.
TEST_F(SqlFormTest, ScriptStopsAtItsFirstFailingStatementWithTheMessageInRed) {
  Admin().Exec(QString("create table %1 (id int)").arg(Table("steps")));
  Run(QString(
          "insert into %1 values (1);\ninsert into %1 values ('x');\ninsert into %1 values (3);")
          .arg(Table("steps")));
  EXPECT_FALSE(Form->GridShown());
  EXPECT_EQ(Admin().Column(QString("select id from %1").arg(Table("steps"))),
            QList<QByteArray>{"1"});
  const QStringList lines = Memo().split('\n');
  ASSERT_GE(lines.size(), 3) << Memo().toStdString();
  EXPECT_TRUE(lines.at(0).contains("invalid input syntax for type integer"))
      << Memo().toStdString();
  EXPECT_EQ(lines.at(1), "");
  EXPECT_TRUE(SecondsText.match(lines.at(2)).hasMatch()) << Memo().toStdString();
  EXPECT_EQ(Form->InfoColour(), QColor(Qt::red));
  // No ROLLBACK advice here, since the user opened no transaction; the next test shows the
  // contrasting case.
  EXPECT_FALSE(Memo().contains("ROLLBACK"));

  // A new run starts with a clean black memo.
  Run("create temporary table steps_ok (id int)");
  EXPECT_EQ(Form->InfoColour(), QColor(Qt::black));
}

// After begin, the failed 1/0 leaves the server's transaction aborted, so the memo tells the user
// to roll back; running rollback then turns the memo black and discards the insert of 1, leaving a
// count of 0.
TEST_F(SqlFormTest, FailureInsideTheUsersTransactionSaysItMustBeRolledBack) {
  Admin().Exec(QString("create table %1 (id int)").arg(Table("tx")));
  Run(QString("begin;\ninsert into %1 values (1);\nselect 1/0;\ninsert into %1 values (2);")
          .arg(Table("tx")));
  EXPECT_TRUE(Memo().contains("division by zero")) << Memo().toStdString();
  EXPECT_TRUE(Memo().contains("run ROLLBACK before anything else")) << Memo().toStdString();
  Run("rollback");
  EXPECT_EQ(Form->InfoColour(), QColor(Qt::black));
  EXPECT_EQ(Admin().Value(QString("select count(*) from %1").arg(Table("tx"))), "0");
}

TEST_F(SqlFormTest, SqlFilesAndGridFont) {
  const testenv::TempDir dir;
  const QString file = dir.File("query.sql");
  // The ü checks that the file is read as UTF-8 and that the later save writes the editor's text
  // back as UTF-8 bytes.
  testenv::WriteAll(file, "select 'ü' as v;\n");
  {
    TFileDialogRecorder dialogs;
    dialogs.Answer(file);
    drive::Click(Form.get(), "tbLoad");
    ASSERT_EQ(dialogs.Requests().size(), 1);
    EXPECT_EQ(dialogs.Requests().first().Filter, "Sql file (*.sql)|*.sql");
    EXPECT_EQ(dialogs.Requests().first().DefaultExt, ".sql");
  }
  auto *editor = drive::Find<QsciScintilla>(Form.get(), "edtSql");
  EXPECT_EQ(editor->text(), QString::fromUtf8("select 'ü' as v;\n"));
  editor->append("-- more\n");
  {
    TFileDialogRecorder dialogs;
    dialogs.Answer(dir.File("saved.sql"));
    drive::Click(Form.get(), "tbSave");
    EXPECT_EQ(dialogs.Requests().first().Kind, TFileDialogKind::Save);
  }
  EXPECT_EQ(testenv::ReadAll(dir.File("saved.sql")),
            QString::fromUtf8("select 'ü' as v;\n-- more\n").toUtf8());
  {
    TFileDialogRecorder dialogs; // cancelled: the editor keeps its text
    drive::Click(Form.get(), "tbLoad");
  }
  EXPECT_FALSE(editor->text().isEmpty());
  drive::Click(Form.get(), "tbClear");
  EXPECT_TRUE(editor->text().isEmpty());

  QFont chosen(QStringLiteral("Monospace"), 17);
  // SetResponder returns the responder it replaces, which is put back straight after the trigger
  // so later font dialogs answer as before.
  const auto previous = TFontDialogs::SetResponder([&](const QFont &) { return chosen; });
  drive::Trigger(drive::Find<QAction>(Form.get(), "Font1"));
  TFontDialogs::SetResponder(previous);
  EXPECT_EQ(Grid()->font().pointSize(), 17);
  EXPECT_FALSE(drive::Find<QAction>(Form.get(), "mniEditCell")->isVisible());
}

namespace {

// While it lives, no file of this process can grow beyond a size: writes past
// it fail as a full disk refuses the bytes past its end, for every user (root
// writes into a read-only folder all the same).
class TFileSizeLimit {
public:
  // Only the soft limit is lowered and the hard limit is kept from FOld, so the destructor can
  // raise the soft limit again; ignoring SIGXFSZ makes a write past the limit fail with an error
  // rather than end the process.
  explicit TFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &FOld);
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = FOld;
    limit.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~TFileSizeLimit() {
    // The limit is restored before the handler, the reverse of the constructor's order, so the
    // signal stays ignored for as long as the lowered limit holds.
    setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldHandler);
  }

private:
  // Both limits as they were at construction, and whatever handler SIGXFSZ had then.
  rlimit FOld{};
  void (*FOldHandler)(int) = nullptr;
};

} // namespace

// Saving over a script writes the new one beside it and puts it in place only
// when whole: a write that fails part way keeps the old script, leaves nothing
// else behind and is said in a plain box, as a place the user chose, not as a
// fault of the program.
TEST_F(SqlFormTest, SavingOverAScriptWritesItWholeOrNotAtAll) {
  const testenv::TempDir dir;
  const QString file = dir.File("kept.sql");
  const QByteArray old = "select 'old';\n";
  testenv::WriteAll(file, old);
  // 64 KiB of 'n' plus the quotes puts the script far past the 4096-byte limit, so the write fails
  // part way through.
  const QString script = "select '" + QString(64 * 1024, 'n') + "';\n";
  Form->SetSqlText(script);
  TMemoryLogAppender log;
  TLog::Global().AddAppender(&log);
  TMessageRecorder boxes;
  {
    TFileDialogRecorder dialogs;
    dialogs.Answer(file);
    // The limit holds only for this save: its destructor runs at the end of the block, before the
    // log appender is removed and before the file is read back.
    const TFileSizeLimit limit(4096);
    drive::Click(Form.get(), "tbSave");
  }
  TLog::Global().RemoveAppender(&log);
  EXPECT_EQ(testenv::ReadAll(file), old);
  // Hidden files are listed too, so a temporary file left beside kept.sql would show.
  EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.sql"});
  ASSERT_EQ(boxes.Texts().size(), 1);
  EXPECT_TRUE(boxes.LastText().startsWith("Cannot write file \"" + file + "\""))
      << boxes.LastText().toStdString();
  // The failure reaches the user as a box, and nothing is logged as an error.
  EXPECT_FALSE(log.GetText().contains("[error]")) << log.GetText().toStdString();

  // With the limit gone the same save succeeds and replaces the file with the whole script, so the
  // failed save left the form able to save again.
  TFileDialogRecorder dialogs;
  dialogs.Answer(file);
  drive::Click(Form.get(), "tbSave");
  EXPECT_EQ(testenv::ReadAll(file), script.toUtf8());
}
