// The query window's grid against the test server: editing through the grid
// and its navigator, the count once the last page is in (by Last or by
// scrolling), read-only results,
// and the cell buttons and "Edit Cell" that open the field editors.

#include "ui/sql/SqlFormFixture.h"

#include "db/DBConnection.h"
#include "db/DBDictionary.h"
#include "platform/data/PgDataSet.h"
#include "ui/sql/SqlGrid.h"
#include "ui/toolkit/FileDialogs.h"
#include "ui/toolkit/MessageService.h"
#include "ui/viewers/FieldEditForm.h"

#include "support/QtPrint.h"

#include <QMenu>
#include <QStyle>
#include <gtest/gtest.h>

// The table gets a primary key because the grid posts an edit by that key; row 2 is changed and
// row 1 must stay 'one', so the update touches only the keyed row.
TEST_F(SqlFormTest, GridEditOfATextCellIsPostedByKey) {
  Admin().Exec(QString("create table %1 (id int primary key, v text, n int)").arg(Table("ed")));
  Admin().Exec(QString("insert into %1 values (1, 'one', 10), (2, 'two', 20)").arg(Table("ed")));
  Run(QString("select * from %1 order by id").arg(Table("ed")));
  ASSERT_TRUE(Form->GridShown()) << Memo().toStdString();
  TypeInCell(1, 1, "zwei");
  // Typing into a cell is enough to put the dataset in edit; Post is then enabled and returns it
  // to browse.
  EXPECT_EQ(Form->DataSet().State(), TPgDataSet::dsEdit);
  EXPECT_TRUE(Nav("nbPost")->isEnabled());
  drive::Click(Nav("nbPost"));
  EXPECT_EQ(Form->DataSet().State(), TPgDataSet::dsBrowse);
  EXPECT_EQ(Admin().Value(QString("select v from %1 where id = 2").arg(Table("ed"))), "zwei");
  EXPECT_EQ(Admin().Value(QString("select v from %1 where id = 1").arg(Table("ed"))), "one");

  // An editor still open when Post is clicked gives its text to the row.
  QLineEdit *editor = OpenCellEditor(0, 1);
  ASSERT_NE(editor, nullptr);
  // Selecting all first makes the typed keys replace 'one' instead of adding to it.
  editor->selectAll();
  QTest::keyClicks(editor, "eins");
  EXPECT_TRUE(Nav("nbPost")->isEnabled()) << "typing puts the row in edit";
  // The editor was never closed with Enter, so the stored 'eins' shows Post takes the text still
  // in the open editor.
  drive::Click(Nav("nbPost"));
  EXPECT_EQ(Admin().Value(QString("select v from %1 where id = 1").arg(Table("ed"))), "eins");

  // A new run asks about a row still being edited instead of dropping it; Yes posts it.
  TypeInCell(0, 1, "uno");
  {
    // The recorder answers Yes to the question and keeps its text; the block ends its life before
    // the server is read.
    TMessageRecorder messages(TMsgAnswer::Yes);
    Run(QString("select * from %1 order by id").arg(Table("ed")));
    // Exactly one question is asked by the new run, and after Yes both the server and the new grid
    // hold 'uno'.
    EXPECT_EQ(messages.Texts(), QStringList{"Save Changes?"});
  }
  EXPECT_EQ(Admin().Value(QString("select v from %1 where id = 1").arg(Table("ed"))), "uno");
  EXPECT_EQ(Cell(0, 1), "uno");
}

TEST_F(SqlFormTest, RefusedEditIsShownAndTheRowStaysInEdit) {
  // The check allows at most 4 characters: 'ok', 'two' and 'fine' pass, while 'far too long' (12)
  // and 'again too long' fail.
  Admin().Exec(QString("create table %1 (id int primary key, v text check (length(v) < 5))")
                   .arg(Table("chk")));
  Admin().Exec(QString("insert into %1 values (1, 'ok'), (2, 'two')").arg(Table("chk")));
  Run(QString("select * from %1 order by id").arg(Table("chk")));
  TypeInCell(0, 1, "far too long");
  TMessageRecorder messages;
  drive::Click(Nav("nbPost"));
  // One refused post gives exactly one box, an error, whose text carries the server's
  // check-constraint message.
  ASSERT_EQ(messages.Requests().size(), 1);
  EXPECT_EQ(messages.Requests().first().Icon, TMsgIcon::Error);
  EXPECT_TRUE(messages.LastText().contains("check constraint"))
      << messages.LastText().toStdString();
  EXPECT_TRUE(Memo().contains("check constraint"));
  // The refusal also goes to the memo, shown in red, while the row keeps the typed value and the
  // server keeps 'ok'.
  EXPECT_EQ(Form->InfoColour(), QColor(Qt::red));
  EXPECT_EQ(Form->DataSet().State(), TPgDataSet::dsEdit);
  EXPECT_EQ(Cell(0, 1), "far too long");
  EXPECT_EQ(Admin().Value(QString("select v from %1 where id = 1").arg(Table("chk"))), "ok");

  // Leaving the row posts it: refused, the grid stays on it.
  Grid()->setCurrentIndex(Grid()->model()->index(1, 1));
  // Moving the current index to row 1 tries a post, so a second error box appears and the grid and
  // dataset both stay on row 0.
  ASSERT_EQ(messages.Requests().size(), 2);
  EXPECT_EQ(Grid()->currentIndex().row(), 0);
  EXPECT_EQ(Form->DataSet().RecNo(), 0);
  EXPECT_EQ(Form->DataSet().State(), TPgDataSet::dsEdit);

  // Nor does a new run drop it: asked, Yes is refused again and nothing runs.
  Run("select 1 as other");
  // The run asks "Save Changes?" (third request) and, Yes being refused, shows a fourth, an error;
  // field 0 still being "id" proves the old result stayed loaded and "select 1 as other" never
  // ran.
  ASSERT_EQ(messages.Requests().size(), 4);
  EXPECT_EQ(messages.Texts().at(2), "Save Changes?");
  EXPECT_EQ(messages.Requests().at(3).Icon, TMsgIcon::Error);
  EXPECT_EQ(Form->DataSet().State(), TPgDataSet::dsEdit);
  EXPECT_EQ(Form->DataSet().FieldName(0), "id");

  // Corrected, it is saved; or cancelled, the old value is back.
  TypeInCell(0, 1, "fine");
  drive::Click(Nav("nbPost"));
  EXPECT_EQ(Admin().Value(QString("select v from %1 where id = 1").arg(Table("chk"))), "fine");
  TypeInCell(0, 1, "again too long");
  // Cancel ends the edit and drops the refused text, leaving the value posted just before.
  drive::Click(Nav("nbCancel"));
  EXPECT_EQ(Form->DataSet().State(), TPgDataSet::dsBrowse);
  EXPECT_EQ(Cell(0, 1), "fine");
}

TEST_F(SqlFormTest, NavigatorInsertsAndDeletesRows) {
  Admin().Exec(QString("create table %1 (id int primary key, v text)").arg(Table("nav")));
  Admin().Exec(QString("insert into %1 values (1, 'a'), (2, 'b')").arg(Table("nav")));
  Run(QString("select * from %1 order by id").arg(Table("nav")));
  drive::Click(Nav("nbLast"));
  // RecNo counts from zero, so Last on two rows gives 1, and Next is then disabled.
  EXPECT_EQ(Form->DataSet().RecNo(), 1);
  EXPECT_EQ(Grid()->currentIndex().row(), 1);
  EXPECT_FALSE(Nav("nbNext")->isEnabled());
  drive::Click(Nav("nbFirst"));
  EXPECT_EQ(Grid()->currentIndex().row(), 0);

  drive::Click(Nav("nbInsert"));
  EXPECT_EQ(Form->DataSet().State(), TPgDataSet::dsInsert);
  // The row the insert opened is taken from the dataset, as its place in the grid is not assumed.
  const int row = int(Form->DataSet().RecNo());
  TypeInCell(row, 0, "3");
  TypeInCell(row, 1, "c");
  drive::Click(Nav("nbPost"));
  EXPECT_EQ(Admin().Value(QString("select v from %1 where id = 3").arg(Table("nav"))), "c");
  // The status bar still says 2 after the insert: the count comes from the run, not from the rows
  // now shown.
  EXPECT_EQ(Records(), 2) << "the count of the run is not redone by an insert";

  // Delete asks first; Cancel keeps the row.
  int two = 0;
  // The row holding id 2 is searched for, since the inserted row may sit anywhere among the
  // others.
  while (two < Grid()->model()->rowCount() && Cell(two, 0) != "2")
    ++two;
  ASSERT_LT(two, Grid()->model()->rowCount());
  Grid()->setCurrentIndex(Grid()->model()->index(two, 0));
  {
    TMessageRecorder messages(TMsgAnswer::Cancel);
    drive::Click(Nav("nbDelete"));
    EXPECT_EQ(messages.Texts(), QStringList{"Delete record?"});
  }
  // Cancel to "Delete record?" leaves all three rows on the server.
  EXPECT_EQ(Admin().Value(QString("select count(*) from %1").arg(Table("nav"))), "3");
  {
    TMessageRecorder messages(TMsgAnswer::Ok);
    drive::Click(Nav("nbDelete"));
  }
  // After Ok only ids 1 and 3 remain, and the grid drops id 2 from both of its two rows.
  EXPECT_EQ(Admin().Column(QString("select id from %1 order by id").arg(Table("nav"))),
            (QList<QByteArray>{"1", "3"}));
  EXPECT_EQ(Grid()->model()->rowCount(), 2);
  EXPECT_NE(Cell(0, 0), "2");
  EXPECT_NE(Cell(1, 0), "2");
}

// Pages read beside another session's changes can hold more or fewer rows
// than the count asked at the start; once the end is reached the status bar
// counts the rows shown.
TEST_F(SqlFormTest, OnceTheLastPageIsInTheCountIsTheRowsShown) {
  const struct {
    const char *Table;
    const char *Create;
    const char *Change; // by another session, past the first page or behind it
    qint64 Shown;
  } cases[] = {
      {"pkeyed", "create table %1 (id int primary key, v text)",
       "delete from %1 where id between 500 and 529", 970},
      {"pheap", "create table %1 (id int, v text)",
       "update %1 set v = rpad('moved', 400, '.') where id <= 5", 1005},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Table);
    // Each case has its own table name, so no drop is needed between them.
    Admin().Exec(QString(c.Create).arg(Table(c.Table)));
    // Every value is padded to 200 characters so 1000 rows do not come in one page; the change
    // below then falls on rows not yet read.
    Admin().Exec(
        QString("insert into %1 select g, rpad('v' || g, 200, '.') from generate_series(1, 1000) g")
            .arg(Table(c.Table)));
    Run(QString("select * from %1").arg(Table(c.Table)));
    // Right after the run the count is the one asked at the start, 1000, before the other session
    // changes anything.
    EXPECT_EQ(Records(), 1000);
    Admin().Exec(QString(c.Change).arg(Table(c.Table)));
    // Last reads every remaining page, and from then on the status bar agrees with the grid's row
    // count.
    drive::Click(Nav("nbLast"));
    EXPECT_EQ(Grid()->model()->rowCount(), c.Shown);
    EXPECT_EQ(Records(), c.Shown);
    // Refresh reads the rows anew, and counts them anew too.
    Admin().Exec(QString("delete from %1 where id <= 10").arg(Table(c.Table)));
    drive::Click(Nav("nbRefresh"));
    // The expected count is asked of the server rather than worked out, as the two cases leave
    // different totals.
    const qint64 left =
        Admin().Value(QString("select count(*) from %1").arg(Table(c.Table))).toLongLong();
    EXPECT_EQ(Records(), left);
  }
}

// Scrolled to the end as the view scrolls (fetchMore while it can), the
// count is the rows shown, also where the end is learned by a fetch that
// brings no rows (a keyless table's last range).
TEST_F(SqlFormTest, ScrolledToTheEndTheCountIsTheRowsShown) {
  const struct {
    const char *Table;
    const char *Create;
  } tables[] = {
      {"skeyed", "create table %1 (id int primary key, v text)"},
      {"sheap", "create table %1 (id int, v text)"},
  };
  // By another session, past the rows shown (%2); -1: as many as were shown.
  const struct {
    const char *Name;
    const char *Change;
    qint64 Shown;
  } changes[] = {
      {"a delete of every row not shown yet", "delete from %1 where id > %2", -1},
      {"a delete of one row not shown yet", "delete from %1 where id = %2 + 100", 999},
      {"a delete of a row shown", "delete from %1 where id = 1 -- %2 rows shown", 1000},
      {"an insert",
       "insert into %1 select g, 'new' from generate_series(1001, 1004) g -- %2 rows shown", 1004},
  };
  for (const auto &t : tables) {
    for (const auto &c : changes) {
      SCOPED_TRACE(QString("%1, %2").arg(t.Table, c.Name).toStdString());
      // Both tables are rebuilt for every change, so each case starts from the same 1000 rows.
      Admin().Exec(QString("drop table if exists %1").arg(Table(t.Table)));
      Admin().Exec(QString(t.Create).arg(Table(t.Table)));
      Admin().Exec(QString("insert into %1 select g, rpad('v' || g, 200, '.') from "
                           "generate_series(1, 1000) g")
                       .arg(Table(t.Table)));
      Run(QString("select * from %1").arg(Table(t.Table)));
      ASSERT_EQ(Records(), 1000);
      QAbstractItemModel *model = Grid()->model();
      const qint64 shown = model->rowCount();
      // The first fetch must stop short of 1000 rows, or there would be nothing left for the
      // change to fall on.
      ASSERT_LT(shown, 1000);
      // Every change text holds %2, some inside a SQL comment, so the arg call always has a place
      // for the shown count; in the second change it picks the id 100 past the last row shown.
      Admin().Exec(QString(c.Change).arg(Table(t.Table)).arg(shown));
      // This loop fetches as the view does while scrolling, until the model says no more can come.
      while (model->canFetchMore({}))
        model->fetchMore({});
      // -1 means the rows shown before the change, since deleting every row not yet read leaves
      // exactly those.
      const qint64 expected = c.Shown < 0 ? shown : c.Shown;
      EXPECT_EQ(model->rowCount(), expected);
      EXPECT_EQ(Records(), expected);
    }
  }
}

TEST_F(SqlFormTest, ResultsWithoutOneTablesKeyAreReadOnly) {
  // The table has no key, so its rows cannot be told apart for an update.
  Admin().Exec(QString("create table %1 (id int, v text)").arg(Table("nokey")));
  Admin().Exec(QString("insert into %1 values (1, 'a')").arg(Table("nokey")));
  Admin().Exec(QString("create table %1 (id int primary key, w text)").arg(Table("other")));
  Admin().Exec(QString("insert into %1 values (1, 'x')").arg(Table("other")));
  const QString queries[] = {
      QString("select * from %1").arg(Table("nokey")),
      QString("select o.id, o.w, n.v from %1 o join %2 n on n.id = o.id")
          .arg(Table("other"), Table("nokey")),
  };
  for (const QString &sql : queries) {
    SCOPED_TRACE(sql.toStdString());
    Run(sql);
    ASSERT_TRUE(Form->GridShown()) << Memo().toStdString();
    EXPECT_EQ(Grid()->model()->rowCount(), 1);
    EXPECT_FALSE(Form->DataSet().CanModify());
    // A read-only result always carries a reason, and the navigator's edit buttons and the cell
    // flags both refuse editing.
    EXPECT_FALSE(Form->DataSet().ReadOnlyReason().isEmpty());
    for (const char *name : {"nbInsert", "nbDelete", "nbEdit", "nbPost"})
      EXPECT_FALSE(Nav(name)->isEnabled()) << name;
    EXPECT_FALSE(Grid()->model()->flags(Grid()->model()->index(0, 1)) & Qt::ItemIsEditable);
  }
}

TEST_F(SqlFormTest, EditDataOpensTablesWithAnyNameAndViews) {
  // Table doubles the quote, so the name on the server is a"b; the dictionary is then given the
  // raw name.
  Admin().Exec(QString("create table %1 (id int primary key, v text)").arg(Table("a\"b")));
  Admin().Exec(QString("insert into %1 values (1, 'quoted')").arg(Table("a\"b")));
  Admin().Exec(QString("create view %1 as select id, v from %2").arg(Table("v_ab"), Table("a\"b")));
  TDBDictionary &dictionary = *App->DBObjectFactory()->GetDictionary();
  for (const char *name : {"a\"b", "v_ab"}) {
    SCOPED_TRACE(name);
    // The SELECT built by the dictionary must quote the odd name and work for the view too, both
    // showing the one row.
    Run(dictionary.GetSelectAllSql(Schema(), name));
    ASSERT_TRUE(Form->GridShown()) << Memo().toStdString();
    EXPECT_EQ(Records(), 1);
    EXPECT_EQ(Cell(0, 1), "quoted");
  }
  Run(dictionary.GetSelectAllSql(Schema(), "a\"b"));
  // The table opened this way is editable, and the post reaches the row by its key.
  TypeInCell(0, 1, "saved");
  drive::Click(Nav("nbPost"));
  EXPECT_EQ(Admin().Value(QString("select v from %1 where id = 1").arg(Table("a\"b"))), "saved");
}

namespace {

// What a real mouse sends for a click: it comes over the grid first, then
// presses and releases as two events.
void MouseClick(QTableView *grid, const QPoint &at) {
  // Moving first gives the grid a hover before the press, as a real mouse would.
  QTest::mouseMove(grid->viewport(), at);
  QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Whether "Edit Cell" shows in the grid's popup on the cell.
bool EditCellShown(QWidget &form, QTableView *grid, int row, int column) {
  // The popup is asked for on the current cell by emitting the grid's signal directly, without a
  // right click.
  grid->setCurrentIndex(grid->model()->index(row, column));
  auto *popup = drive::Find<QMenu>(&form, "pmGrid");
  emit grid->customContextMenuRequested(grid->visualRect(grid->currentIndex()).center());
  // Only the action's visibility is read; the popup is hidden at once so the next call starts
  // closed.
  const bool shown = drive::Find<QAction>(&form, "mniEditCell")->isVisible();
  popup->hide();
  return shown;
}

} // namespace

TEST_F(SqlFormTest, CellButtonsAndEditCellOpenTheFieldEditors) {
  const QString table = Table("cells");
  // The table is made through the program's own connection rather than the admin session.
  App->DBObjectFactory()->GetConnection().Pg().Exec(
      QString("CREATE TABLE %1 (id int PRIMARY KEY, data bytea, body text, name varchar(20), "
              "n int)")
          .arg(table));
  App->DBObjectFactory()->GetConnection().Pg().Exec(
      QString("INSERT INTO %1 VALUES (1, '\\x0001', 'a body', 'a name', 7)").arg(table));
  Run(QString("select id, data, body, name, n from %1").arg(table));
  ASSERT_TRUE(Form->GridShown());

  // Of bytea, text, integer and varchar(20), only the varchar column offers "Edit Cell".
  EXPECT_FALSE(EditCellShown(*Form, Grid(), 0, 1)) << "bytea";
  EXPECT_FALSE(EditCellShown(*Form, Grid(), 0, 2)) << "text";
  EXPECT_FALSE(EditCellShown(*Form, Grid(), 0, 4)) << "integer";
  EXPECT_TRUE(EditCellShown(*Form, Grid(), 0, 3)) << "varchar(20)";

  testenv::TempDir dir;
  // 70000 random bytes end in three zero bytes, so the hash compare also shows the end of the file
  // was stored.
  const QByteArray file = testenv::RandomBytes(70000, 4) + QByteArray(3, '\0');
  testenv::WriteAll(dir.File("data.bin"), file);
  TFileDialogRecorder files;
  files.Answer(dir.File("data.bin"));
  TMessageRecorder messages;
  // Two Yes answers are queued, one for each editor's "Save Changes?" question.
  messages.Answer(TMsgAnswer::Yes);
  messages.Answer(TMsgAnswer::Yes);
  bool blobShown = false;
  // The handler runs when the field editor opens modally; the blob editor opens on its Hex page
  // with the grid disabled.
  const auto blobEditor = drive::OnModal<TFieldEditForm>([&](TFieldEditForm &editor) {
    blobShown = true;
    EXPECT_EQ(editor.windowTitle(), "Column: data");
    EXPECT_EQ(editor.PageControl()->tabText(editor.PageControl()->currentIndex()), "Hex");
    EXPECT_FALSE(Grid()->isEnabled());
    drive::Trigger(drive::Find<QAction>(&editor, "acLoad"));
    // The editor is rejected after the load, yet the data is saved, because the "Save Changes?"
    // question is answered Yes.
    editor.reject();
  });
  ClickCellButton(0, 1);
  // The check waits until the modal has run and the grid is enabled again.
  ASSERT_TRUE(drive::WaitFor([&] { return blobShown && Grid()->isEnabled(); }));

  bool stringShown = false;
  const auto stringEditor = drive::OnModal<TFieldEditForm>([&](TFieldEditForm &editor) {
    stringShown = true;
    EXPECT_EQ(editor.windowTitle(), "Column: name");
    auto *memo = drive::Find<QPlainTextEdit>(&editor, "DBMemo");
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, " changed");
    editor.reject();
  });
  Grid()->setCurrentIndex(Grid()->model()->index(0, 3));
  drive::Trigger(drive::Find<QAction>(Form.get(), "mniEditCell"));
  EXPECT_TRUE(stringShown);
  EXPECT_EQ(messages.Texts(), (QStringList{"Save Changes?", "Save Changes?"}));
  testenv::PgAdmin admin;
  // The stored bytea is compared by SHA-256 with the file written, not byte by byte.
  EXPECT_EQ(admin.Value(QString("SELECT encode(sha256(data), 'hex') FROM %1").arg(table)),
            testenv::Sha256Hex(file));
  // The name typed in the memo at its end was saved after the second Yes, and the grid shows it.
  EXPECT_EQ(admin.Value(QString("SELECT name FROM %1").arg(table)), "a name changed");
  EXPECT_EQ(Cell(0, 3), "a name changed");

  // A result without the table's key opens the editor read-only.
  Run(QString("select data, body from %1").arg(table));
  bool readOnlyShown = false;
  const auto readOnlyEditor = drive::OnModal<TFieldEditForm>([&](TFieldEditForm &editor) {
    readOnlyShown = true;
    // Without the key in the result, the title gains "  (ReadOnly)" and loading a file is
    // disabled.
    EXPECT_EQ(editor.windowTitle(), "Column: body  (ReadOnly)");
    EXPECT_FALSE(drive::Find<QAction>(&editor, "acLoad")->isEnabled());
    editor.reject();
  });
  // In this result column 1 is body, so its cell button opens the text editor read-only.
  ClickCellButton(0, 1);
  EXPECT_TRUE(drive::WaitFor([&] { return readOnlyShown && Grid()->isEnabled(); }));
}

TEST_F(SqlFormTest, AMouseClickOnACellButtonOpensItsRowAndElsewhereSelectsTheCell) {
  const QString table = Table("clicks");
  Admin().Exec(QString("create table %1 (id int primary key, data bytea)").arg(table));
  Admin().Exec(QString("insert into %1 values (1, '\\x01'), (2, '\\x0202')").arg(table));
  Run(QString("select id, data from %1 order by id").arg(table));
  ASSERT_TRUE(Form->GridShown()) << Memo().toStdString();
  QTableView *grid = Grid();
  const auto button = [grid](int row) {
    const QRect cell = grid->visualRect(grid->model()->index(row, 1));
    // The button's centre is worked out by the same ButtonRect the delegate uses, so the click
    // lands on it.
    return TGridDelegate::ButtonRect(cell, grid->fontMetrics()).center();
  };

  struct TCase {
    int Current;
    int Clicked;
  };
  // Each case pairs the current row with the clicked row, so clicking another row's button is
  // covered too.
  for (const TCase &c : {TCase{0, 1}, TCase{0, 0}, TCase{1, 1}, TCase{1, 0}}) {
    SCOPED_TRACE(testing::Message() << "current row " << c.Current << ", clicked " << c.Clicked);
    grid->setCurrentIndex(grid->model()->index(c.Current, 0));
    bool shown = false;
    const auto editor = drive::OnModal<TFieldEditForm>([&](TFieldEditForm &form) {
      shown = true;
      EXPECT_EQ(form.windowTitle(), "Column: data");
      // The editor opens on the row whose button was clicked, whatever row was current before.
      EXPECT_EQ(form.CurrentRecNo(), c.Clicked);
      form.reject();
    });
    MouseClick(grid, button(c.Clicked));
    EXPECT_TRUE(drive::WaitFor([&] { return shown && grid->isEnabled(); }));
  }

  // The rest of the cell is the grid's own: the click selects the cell.
  grid->setCurrentIndex(grid->model()->index(0, 0));
  drive::Modals none(drive::Modals::Strict);
  const QRect cell = grid->visualRect(grid->model()->index(1, 1));
  // Three pixels from the left edge keeps the click away from the button at the right end.
  MouseClick(grid, QPoint(cell.left() + 3, cell.center().y()));
  QCoreApplication::processEvents();
  // Such a click moves the current cell to row 1 and the dataset follows it.
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, 1));
  EXPECT_EQ(Form->DataSet().RecNo(), 1);
}

TEST_F(SqlFormTest, ShortTextValuesShowBesideTheirCellButtons) {
  const QString table = Table("codes");
  Admin().Exec(QString("create table %1 (id int primary key, ext text, flag text)").arg(table));
  Admin().Exec(QString("insert into %1 values (1, 'v1', 'h'), (2, 'MW', 'js')").arg(table));
  Run(QString("select ext, flag from %1 order by id").arg(table));
  ASSERT_TRUE(Form->GridShown()) << Memo().toStdString();
  QTableView *grid = Grid();
  const QFontMetrics metrics = grid->fontMetrics();
  // The style keeps this margin on both sides of a cell's text.
  const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 2; ++column) {
      const QString value = Cell(row, column);
      SCOPED_TRACE(value.toStdString());
      const QRect cell = grid->visualRect(grid->model()->index(row, column));
      const QRect button = TGridDelegate::ButtonRect(cell, metrics);
      // The cell must be wider than the text and the button together, or they would overlap.
      EXPECT_GT(cell.width(), metrics.horizontalAdvance(value) + button.width());
      // Eliding to the room left of the button, less both margins, must return the value
      // unchanged, so the full text shows.
      EXPECT_EQ(metrics.elidedText(value, Qt::ElideRight, button.left() - cell.left() - 2 * margin),
                value);
      // The button sits flush with the cell's right edge.
      EXPECT_EQ(button.right(), cell.right());
    }
  }
}
