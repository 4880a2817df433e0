// The create-table dialog, its execute window and its grids, driven like a
// user on the offscreen platform against the test server: the tables they
// make are read back from the catalogs.

#include "ui/tabledesign/CreateTableDlgFixture.h"

#include "ui/tabledesign/CreateTableCommand.h"
#include "ui/tabledesign/CreateTableDlg.h"
#include "ui/tabledesign/NewTableCreator.h"
#include "ui/tabledesign/TableCreateHelper.h"

#include "db/DBConnection.h"
#include "db/SqlExecutor.h"
#include "db/TableCreator.h"
#include "platform/data/PgConnection.h"

#include "support/GridDriver.h"
#include "support/QtPrint.h"
#include "ui/CreateTableDriver.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <functional>
#include <gtest/gtest.h>

// The example is entered the way a user would enter it. The order of the clicks matters: the
// primary key goes on row 0 ("id"), and "Not Null" goes on row 3 ("content"), which was added
// last.
TEST_F(CreateTableDlgTest, TheExampleFilledInThroughTheGridsIsCreatedAsEntered) {
  // This is the script the execute window must show. The primary key makes "id" not null and
  // becomes the constraint pk_orders. The default "n/a" is quoted, "today" is written as now(),
  // and the index name gains the table's name as a suffix (ix_note becomes ix_note_orders).
  const QString script =
      "create table " + Qualified("orders") + " (" + CrLf + "\"id\" integer not null ," + CrLf +
      "\"note\" text DEFAULT 'n/a' ," + CrLf + "\"created\" timestamp DEFAULT now() ," + CrLf +
      "\"content\" bytea not null ," + CrLf + "CONSTRAINT pk_orders PRIMARY KEY(\"id\")" + CrLf +
      ");" + CrLf + "create index ix_note_orders on " + Qualified("orders") + " (\"note\");";
  // Each Then handles the next modal window of the named class, in the order the windows open,
  // while the creator below runs.
  drive::Modals modal(drive::Modals::Strict);
  modal
      .Then(
          "CreateTableDlg",
          [&](QDialog &dialog) {
            // From the tree: the tree's schema, no name, no rows, "Auto Detect".
            EXPECT_EQ(drive::Find<QComboBox>(&dialog, "cbbSchema")->currentText(), Schema());
            // A dialog opened from the tree starts with an empty name and an empty column grid.
            EXPECT_EQ(drive::Find<QLineEdit>(&dialog, "edtTableName")->text(), "");
            EXPECT_EQ(Grid(dialog, "grdColumns")->rowCount(), 0);
            EXPECT_EQ(drive::Find<QComboBox>(&dialog, "cbbFieldTypeMode")->currentText(),
                      "Auto Detect");
            // Column 5 of the column grid starts hidden. The streamed text only labels the
            // failure.
            EXPECT_TRUE(Grid(dialog, "grdColumns")->isColumnHidden(5)) << "Auto Increament";

            drive::Type(&dialog, "edtTableName", "orders");
            AddColumn(dialog, {{"Field Name", "id"}, {"Data Type", "integer"}});
            // Row 0 is "id". Making it the primary key is what adds "not null" to it in the script
            // and in the catalog.
            drive::ToggleCell(Grid(dialog, "grdColumns"), 0, "Primary Key");
            AddColumn(dialog, {{"Field Name", "note"}, {"Data Type", "text"}, {"Default", "n/a"}});
            AddColumn(
                dialog,
                {{"Field Name", "created"}, {"Data Type", "timestamp"}, {"Default", "today"}});
            AddColumn(dialog, {{"Field Name", "content"}, {"Data Type", "bytea"}});
            // Row 3 is "content", the fourth column added, so only bytea is marked not null by
            // hand.
            drive::ToggleCell(Grid(dialog, "grdColumns"), 3, "Not Null");
            // "NON_UNIQUE" appears as false in the catalog's index line, and the index name gets
            // the table suffix.
            AddIndex(
                dialog,
                {{"Index Name", "ix_note"}, {"Columns", "note"}, {"Index Type", "NON_UNIQUE"}});
            // The execute window handled below opens inside this click and runs its script before
            // the click returns. That is why the success message can already be checked on the
            // next line.
            drive::Click(&dialog, "OKBtn");
            EXPECT_EQ(messages.Texts(), QStringList({"Table orders created."}));
          })
      .Then("TableCreateExecuteForm", [&](QDialog &window) {
        // The editor holds exactly the generated script, CrLf line breaks included.
        EXPECT_EQ(Editor(window, "edtSql")->text(), script);
        // BitBtn1 runs the editor's script. The table read back below exists only because of this
        // click.
        drive::Click(&window, "BitBtn1");
      });

  // Execute opens the dialog and the execute window handled by the Modals chain above. It returns
  // true once the table is created.
  TNewTableCreator creator;
  creator.SetDBObjectFactory(&factory);
  EXPECT_TRUE(creator.Execute());

  // Each entry is name:type:not null:default as the catalog reports it. For example, "note"
  // carries the server's form 'n/a'::text, and "timestamp" is expanded to "timestamp without time
  // zone".
  EXPECT_EQ(Table("orders").Columns(),
            QList<QByteArray>({"id:integer:true:", "note:text:false:'n/a'::text",
                               "created:timestamp without time zone:false:now()",
                               "content:bytea:true:"}));
  // The primary key made in the grid comes back as the one constraint, named after the table.
  EXPECT_EQ(Table("orders").Constraints(), QList<QByteArray>({"pk_orders:PRIMARY KEY (id)"}));
  EXPECT_EQ(Table("orders").Indexes(), QList<QByteArray>({"ix_note_orders:false:note"}));
}

namespace {

// Each step mends the problem the last one reported: the checks run in their
// order, the first failure is reported with the row it names, its page and
// cell are selected, and nothing is created.
struct ValidationStep {
  // These changes build on each other. Every step starts from the dialog as the steps before it
  // left it.
  std::function<void(QDialog &)> Change;
  // This is the only message text the OK click in this step may produce.
  QString Message;
  QString Grid; // empty: no cell is selected
  // -1 means only the page holding the grid is checked, not the current cell.
  int Row;
  // This is the header text, turned into a column index through drive::GridColumn.
  QString Column;
};

} // namespace

// There is one dialog for the whole list. The problems are fixed one by one, so each OK click
// reaches a check further on than the last.
TEST_F(CreateTableDlgTest, ChecksReportTheFirstProblemWithItsRowAndCell) {
  const QList<ValidationStep> steps = {
      {[](QDialog &) {}, "Please input Table Name", "", -1, ""},
      {[](QDialog &d) { drive::Type(&d, "edtTableName", " my.table "); },
       "Table Name can not contain char \" .  \".", "", -1, ""},
      {[](QDialog &d) { drive::Type(&d, "edtTableName", "checked"); }, "No Field, Please add",
       "grdColumns", -1, ""},
      {[](QDialog &d) {
         // Two empty rows are added. Row 1 fails now, and row 2 is left to fail once row 1 is
         // complete.
         AddColumn(d, {});
         AddColumn(d, {});
       },
       "Please input Field Name, Row: 1", "grdColumns", 0, "Field Name"},
      {[](QDialog &d) { drive::TypeCell(Grid(d, "grdColumns"), 0, "Field Name", "a-b"); },
       "Field Name can not contain char \" -  \". Row: 1", "grdColumns", 0, "Field Name"},
      {[](QDialog &d) { drive::TypeCell(Grid(d, "grdColumns"), 0, "Field Name", " id "); },
       "Please select Data Type, Row: 1", "grdColumns", 0, "Data Type"},
      {[](QDialog &d) {
         // An upper-case BYTEA is still refused as a primary key. The cell selected is the
         // "Primary Key" cell of the row.
         drive::TypeCell(Grid(d, "grdColumns"), 0, "Data Type", "BYTEA");
         drive::ToggleCell(Grid(d, "grdColumns"), 0, "Primary Key");
       },
       "can not set primary key to data type BYTEA", "grdColumns", 0, "Primary Key"},
      {[](QDialog &d) { drive::TypeCell(Grid(d, "grdColumns"), 0, "Data Type", "integer"); },
       "Please input Field Name, Row: 2", "grdColumns", 1, "Field Name"},
      // Letter case does not make a second column: the lookups behind the
      // script ignore it.
      {[](QDialog &d) {
         // "ID" clashes with " id " despite the different case and blanks. The later row, index 1,
         // is the one selected.
         drive::TypeCell(Grid(d, "grdColumns"), 1, "Field Name", "ID");
         drive::TypeCell(Grid(d, "grdColumns"), 1, "Data Type", "bigint");
       },
       "Duplicate column name \"ID\" at row 1 and row 2", "grdColumns", 1, "Field Name"},
      {[](QDialog &d) {
         // The rename clears the clash, and two empty index rows take the checks on to the index
         // grid.
         drive::TypeCell(Grid(d, "grdColumns"), 1, "Field Name", "price");
         AddIndex(d, {});
         AddIndex(d, {});
       },
       "Please input Index Name, Row: 1", "grdIndexes", 0, "Index Name"},
      {[](QDialog &d) { drive::TypeCell(Grid(d, "grdIndexes"), 0, "Index Name", "ix/price"); },
       "Index Name can not contain char \" /  \". Row: 1", "grdIndexes", 0, "Index Name"},
      // Blanks name no column.
      {[](QDialog &d) {
         drive::TypeCell(Grid(d, "grdIndexes"), 0, "Index Name", "ix_price");
         // Three blanks count as no column at all.
         drive::TypeCell(Grid(d, "grdIndexes"), 0, "Columns", "   ");
       },
       "Please input Columns, Row: 1", "grdIndexes", 0, "Columns"},
      {[](QDialog &d) {
         drive::TypeCell(Grid(d, "grdIndexes"), 0, "Columns", "price");
         // "IX_Price" on row 2 clashes with "ix_price" on row 1, even though the case differs. The
         // selection goes to the second of the two rows.
         drive::TypeCell(Grid(d, "grdIndexes"), 1, "Index Name", "IX_Price");
         drive::TypeCell(Grid(d, "grdIndexes"), 1, "Columns", "id");
       },
       "Duplicate index name \"IX_Price\" at row 1 and row 2", "grdIndexes", 1, "Index Name"},
  };

  drive::Modals modal(drive::Modals::Strict);
  modal.Then("CreateTableDlg", [&](QDialog &dialog) {
    auto *pages = drive::Find<QTabWidget>(&dialog, "pcTable");
    for (const ValidationStep &step : steps) {
      // Labels any failure with the step's expected message, so it is clear which step broke.
      SCOPED_TRACE(step.Message.toStdString());
      step.Change(dialog);
      // Away from the page of the problem, to see it chosen again.
      pages->setCurrentIndex(step.Grid == "grdColumns" ? 1 : 0);
      // Only this click's messages are compared, not those left over from earlier steps.
      messages.Clear();
      drive::Click(&dialog, "OKBtn");
      EXPECT_EQ(messages.Texts(), QStringList({step.Message}));
      // Steps with no grid check the message and nothing else.
      if (step.Grid.isEmpty())
        continue;
      QTableWidget *grid = Grid(dialog, step.Grid);
      // The failing grid's page must be made current again. The loop just switched away from it.
      EXPECT_TRUE(pages->currentWidget()->isAncestorOf(grid));
      // The "No Field" step names no row, so no current cell can be compared.
      if (step.Row >= 0) {
        EXPECT_EQ(grid->currentRow(), step.Row);
        EXPECT_EQ(grid->currentColumn(), drive::GridColumn(grid, step.Column));
      }
    }
    // Not one of the failed checks closes the dialog.
    EXPECT_TRUE(dialog.isVisible());
    // Cancel ends the dialog, so Execute returns false and the checked table never reaches the
    // server.
    drive::Click(&dialog, "CancelBtn");
  });

  TNewTableCreator creator;
  creator.SetDBObjectFactory(&factory);
  EXPECT_FALSE(creator.Execute());
  EXPECT_FALSE(Table("checked").Exists());
}

// Preset columns come in under usable names with their types; "Auto Detect"
// gives those back, and nothing to a row the user added or renamed.
TEST_F(CreateTableDlgTest, TypeModesSetEveryRowAndAutoDetectRestoresTheKnownTypes) {
  // The preset and the field list feed the dialog's initial state. The dialog is only shown once
  // command.Execute runs below.
  std::unique_ptr<TTableCreator> creator = TDBObjectFactory::CreateTableCreator("PostgreSQL");
  TTableCreateHelper preset;
  preset.TableName = "Sales Orders";
  TCreateTableCommand command;
  command.SetDictionary(factory.GetDictionary());
  command.SetPreset(&preset);
  command.SetTableCreator(creator.get());
  // Pairs of field name and type, kept in the order they are set. "Order Date" becomes order_date,
  // and "Amount" becomes amount.
  command.FieldList().SetValue("Order Date", "date");
  command.FieldList().SetValue("Amount", "numeric(10,2)");
  // "(Amount)" cleans up to "amount", which is taken already, so it becomes amount_001. Its empty
  // type is shown as varchar(255).
  command.FieldList().SetValue("(Amount)", "");

  drive::Modals modal(drive::Modals::Strict);
  modal.Then("CreateTableDlg", [&](QDialog &dialog) {
    EXPECT_EQ(drive::Find<QLineEdit>(&dialog, "edtTableName")->text(), "sales_orders");
    EXPECT_EQ(ColumnTexts(dialog, "grdColumns", "Field Name"),
              QStringList({"order_date", "amount", "amount_001"}));
    AddColumn(dialog, {{"Field Name", "note"}, {"Data Type", "text"}});
    // Reads the "Data Type" cell of every row, so each check sees the grid as it is at that
    // moment.
    const auto types = [&] { return ColumnTexts(dialog, "grdColumns", "Data Type"); };
    EXPECT_EQ(types(), QStringList({"date", "numeric(10,2)", "varchar(255)", "text"}));

    auto *modes = drive::Find<QComboBox>(&dialog, "cbbFieldTypeMode");
    QStringList items;
    for (int i = 0; i < modes->count(); ++i)
      items << modes->itemText(i);
    // The mode list is Auto Detect followed by the two fixed types.
    EXPECT_EQ(items, QStringList({"Auto Detect", "varchar(255)", "text"}));
    drive::Pick(modes, "varchar(255)");
    // A fixed type overwrites every row, including the "note" row the user added.
    EXPECT_EQ(types(), QStringList(4, "varchar(255)"));
    drive::Pick(modes, "text");
    EXPECT_EQ(types(), QStringList(4, "text"));
    // Renames the preset "amount" row, so Auto Detect no longer knows its type.
    drive::TypeCell(Grid(dialog, "grdColumns"), 1, "Field Name", "total");
    drive::Pick(modes, "Auto Detect");
    // Auto Detect gives back the known types for "order_date" and "amount_001". The renamed row
    // and the user's "note" row come back empty.
    EXPECT_EQ(types(), QStringList({"date", "", "varchar(255)", ""}));
    drive::Click(&dialog, "CancelBtn");
  });
  // Cancel ends the command with false and nothing is created.
  EXPECT_FALSE(command.Execute());
  EXPECT_FALSE(Table("sales_orders").Exists());
}

// The script is the user's to edit: what the editor holds runs. A failing
// script leaves nothing behind and the window open; "Cancel" there goes back
// to the dialog without a word.
TEST_F(CreateTableDlgTest, TheEditedScriptIsWhatRuns) {
  // The index names a column that does not exist, so the second statement fails after the first
  // one has made its table.
  const QString failing =
      QString("create table %1 (a int); create index ix_a on %1 (no_such_column);")
          .arg(Qualified("first_try"));
  const QString other = QString("create table %1 (b text);").arg(Qualified("other_table"));
  drive::Modals modal(drive::Modals::Strict);
  modal
      .Then("CreateTableDlg",
            [&](QDialog &dialog) {
              drive::Type(&dialog, "edtTableName", "edited");
              AddColumn(dialog, {{"Field Name", "a"}, {"Data Type", "integer"}});
              // The first OK opens the execute window handled next. That window's Cancel brings
              // the dialog back with no message and still open.
              drive::Click(&dialog, "OKBtn");
              EXPECT_TRUE(messages.Texts().isEmpty()) << messages.LastText().toStdString();
              EXPECT_TRUE(dialog.isVisible());
              // The second OK opens the execute window again, for the second Then below.
              drive::Click(&dialog, "OKBtn");
              EXPECT_EQ(messages.Texts(), QStringList({"Table edited created."}));
            })
      .Then("TableCreateExecuteForm",
            [&](QDialog &window) {
              // Replaces what the editor shows with the failing text before running it.
              TypeScript(Editor(window, "edtSql"), failing);
              drive::Click(&window, "BitBtn1");
              // A failing run keeps the window open, so the script can be edited again.
              EXPECT_TRUE(window.isVisible());
              EXPECT_FALSE(Table("first_try").Exists()) << "the failed script left its table";
              // BitBtn2 closes this showing without running anything more.
              drive::Click(&window, "BitBtn2");
            })
      .Then("TableCreateExecuteForm", [&](QDialog &window) {
        // Editing in one showing is not carried over: the second showing shows the dialog's script
        // again.
        EXPECT_TRUE(
            Editor(window, "edtSql")->text().startsWith("create table " + Qualified("edited")))
            << "each showing starts from the dialog's own script";
        TypeScript(Editor(window, "edtSql"), other);
        // Only the replacement script runs, so "other_table" is made instead of "edited".
        drive::Click(&window, "BitBtn1");
      });

  TNewTableCreator creator;
  creator.SetDBObjectFactory(&factory);
  // The run succeeds and is reported under the dialog's table name, even though the edited script
  // made "other_table".
  EXPECT_TRUE(creator.Execute());
  EXPECT_EQ(Table("other_table").Columns(), QList<QByteArray>({"b:text:false:"}));
  EXPECT_FALSE(Table("edited").Exists());
  EXPECT_FALSE(Table("first_try").Exists());
}

TEST_F(CreateTableDlgTest, ALongScriptIsStoppedByEscAndTheWindowStays) {
  TPgConnection &pg = factory.GetConnection().Pg();
  pg.SetResponsive(true);
  bool stopped = false;
  QElapsedTimer clock;
  drive::Modals modal(drive::Modals::Strict);
  modal
      .Then("CreateTableDlg",
            [&](QDialog &dialog) {
              // The dialog's OK opens the execute window, and the long-running steps below happen
              // inside this click. Cancel then ends the dialog so that Execute returns false.
              drive::Type(&dialog, "edtTableName", "slow");
              AddColumn(dialog, {{"Field Name", "a"}, {"Data Type", "integer"}});
              drive::Click(&dialog, "OKBtn");
              drive::Click(&dialog, "CancelBtn");
            })
      .Then("TableCreateExecuteForm", [&](QDialog &window) {
        TypeScript(Editor(window, "edtSql"), "select pg_sleep(30);");
        // The timer fires during the BitBtn1 click while the script is still running. It checks
        // that both buttons are disabled and presses Esc to stop the script.
        QTimer::singleShot(500, [&] {
          EXPECT_FALSE(drive::Find<QPushButton>(&window, "BitBtn1")->isEnabled());
          EXPECT_FALSE(drive::Find<QPushButton>(&window, "BitBtn2")->isEnabled());
          QTest::keyClick(&window, Qt::Key_Escape);
          EXPECT_TRUE(window.isVisible());
          stopped = true;
        });
        // The clock starts just before the run, so the elapsed time covers the script and the Esc.
        clock.start();
        drive::Click(&window, "BitBtn1");
        EXPECT_TRUE(stopped);
        // Well under the script's 30 seconds, which shows that Esc ended the statement instead of
        // waiting for it to finish.
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_TRUE(window.isVisible());
        // Once stopped, the window is ready to run again.
        EXPECT_TRUE(drive::Find<QPushButton>(&window, "BitBtn1")->isEnabled());
        drive::Click(&window, "BitBtn2");
      });
  TNewTableCreator creator;
  creator.SetDBObjectFactory(&factory);
  // Cancel in the dialog makes the whole creation return false, and the stopped script made
  // nothing.
  EXPECT_FALSE(creator.Execute());
  pg.SetResponsive(false);
  EXPECT_FALSE(Table("slow").Exists());
}

namespace {

// An executor that runs nothing and says so, as a database without error
// messages would.
class RefusingExecutor : public TSqlExecutor {
public:
  // Reports failure for any script and makes no call to the database.
  bool Execute(const QString &) override { return false; }
};

} // namespace

// How a showing of the execute window ended is told once: closing the next
// showing by its close box reports nothing, not the last showing's failure.
TEST_F(CreateTableDlgTest, EachShowingOfTheExecuteWindowReportsOnlyItsOwnOutcome) {
  // Replacing the creator's executor makes every run in the execute window fail.
  std::unique_ptr<TTableCreator> creator = TDBObjectFactory::CreateTableCreator("PostgreSQL");
  RefusingExecutor executor;
  creator->SetSqlExecutor(&executor);
  TTableCreateHelper preset;
  TCreateTableCommand command;
  command.SetDictionary(factory.GetDictionary());
  command.SetPreset(&preset);
  command.SetTableCreator(creator.get());

  drive::Modals modal(drive::Modals::Strict);
  modal
      .Then("CreateTableDlg",
            [&](QDialog &dialog) {
              drive::Type(&dialog, "edtTableName", "refused");
              AddColumn(dialog, {{"Field Name", "a"}, {"Data Type", "integer"}});
              // The first showing's failed run and close box produce exactly this one message.
              drive::Click(&dialog, "OKBtn");
              EXPECT_EQ(messages.Texts(), QStringList({"Table refused create failed."}));
              // Cleared so the second showing's outcome is read on its own.
              messages.Clear();
              drive::Click(&dialog, "OKBtn");
              // The second showing is closed by its close box without a run, and it must report
              // nothing.
              EXPECT_TRUE(messages.Texts().isEmpty()) << messages.LastText().toStdString();
              drive::Click(&dialog, "CancelBtn");
            })
      .Then("TableCreateExecuteForm",
            [&](QDialog &window) {
              // The run fails through RefusingExecutor, and the window stays open.
              drive::Click(&window, "BitBtn1");
              EXPECT_TRUE(window.isVisible());
              window.close();
            })
      .Then("TableCreateExecuteForm", [&](QDialog &window) { window.close(); });
  // Cancel ends the command with false.
  EXPECT_FALSE(command.Execute());
}

// Rows go in below the selected one, or at the end when none is selected;
// deleting asks for a selection only when there are rows to delete.
TEST_F(CreateTableDlgTest, RowsAreInsertedBelowTheSelectionAndDeletedWhenSelected) {
  // This dialog is shown directly instead of modally, so no Modals chain is needed and every click
  // returns at once.
  std::unique_ptr<TTableCreator> creator = TDBObjectFactory::CreateTableCreator("PostgreSQL");
  TCreateTableDlg dialog;
  dialog.SetTableCreator(creator.get());
  dialog.show();
  QTableWidget *grid = Grid(dialog, "grdIndexes");
  // Delete on an empty grid is quietly ignored.
  drive::Click(&dialog, "btnDeleteIndex");
  EXPECT_TRUE(messages.Texts().isEmpty());

  // These rows go in one after the other, giving a then c.
  for (const char *name : {"a", "c"})
    AddIndex(dialog, {{"Index Name", name}});
  // With row 0 ("a") current, the next index is inserted right below it, between a and c.
  grid->setCurrentCell(0, 0);
  AddIndex(dialog, {{"Index Name", "b"}});
  EXPECT_EQ(ColumnTexts(dialog, "grdIndexes", "Index Name"), QStringList({"a", "b", "c"}));
  // With no current item, "d" is appended after the last row.
  grid->setCurrentItem(nullptr);
  AddIndex(dialog, {{"Index Name", "d"}});
  EXPECT_EQ(ColumnTexts(dialog, "grdIndexes", "Index Name"), QStringList({"a", "b", "c", "d"}));

  // Selects row 1 ("b"), the row the delete removes.
  grid->setCurrentCell(1, 0);
  drive::Click(&dialog, "btnDeleteIndex");
  EXPECT_EQ(ColumnTexts(dialog, "grdIndexes", "Index Name"), QStringList({"a", "c", "d"}));
  grid->setCurrentItem(nullptr);
  // Rows remain but none is selected, so the delete asks for a selection and removes nothing.
  drive::Click(&dialog, "btnDeleteIndex");
  EXPECT_EQ(messages.Texts(), QStringList({"Please select the INDEX you want to delete."}));
  EXPECT_EQ(grid->rowCount(), 3);

  // Page 0 holds the column grid.
  drive::Find<QTabWidget>(&dialog, "pcTable")->setCurrentIndex(0);
  AddColumn(dialog, {{"Field Name", "x"}});
  Grid(dialog, "grdColumns")->setCurrentItem(nullptr);
  // Clears the index page's message, so the column page's message is compared on its own.
  messages.Clear();
  drive::Click(&dialog, "btnDeleteColumn");
  EXPECT_EQ(messages.Texts(), QStringList({"Please select the COLUMN you want to delete."}));
}
