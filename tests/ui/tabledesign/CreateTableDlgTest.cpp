// The create-table dialog, its execute window and the commands around them,
// driven like a user on the offscreen platform against the test server: the
// tables they make are read back from the catalogs.

#include "ui/tabledesign/CreateTableDlg.h"
#include "ui/tabledesign/CreateTableCommand.h"
#include "ui/tabledesign/NewTableCreator.h"
#include "ui/tabledesign/TableCommands.h"
#include "ui/tabledesign/TableCreateHelper.h"

#include "db/DBConnection.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "db/SqlExecutor.h"
#include "db/TableCreator.h"
#include "platform/core/Exception.h"
#include "platform/data/PgConnection.h"
#include "ui/toolkit/MessageService.h"

#include "support/Catalog.h"
#include "support/DbTestConnection.h"
#include "support/GridDriver.h"
#include "support/QtPrint.h"
#include "support/TestEnv.h"
#include "support/WidgetDriver.h"
#include "ui/CreateTableDriver.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

using testenv::PgSchemaTest;

namespace {

const QString CrLf = "\r\n";

class CreateTableDlgTest : public PgSchemaTest {
protected:
  void SetUp() override {
    ConnectToTestServer(factory.GetConnection());
    // The schema the tree has chosen.
    factory.GetDictionary()->SetCurrentSchemaName(Schema());
  }

  testenv::TableCatalog Table(const QString &name) {
    return testenv::TableCatalog(Admin(), Schema(), name);
  }
  QString Qualified(const QString &table) { return QString("\"%1\".\"%2\"").arg(Schema(), table); }

  TDBObjectFactory factory{"PostgreSQL"};
  TMessageRecorder messages;
};

QsciScintilla *Editor(const QWidget &window, const QString &name) {
  return drive::Find<QsciScintilla>(&window, name);
}

// Replaces the editor's text by typing it.
void TypeScript(QsciScintilla *editor, const QString &text) {
  editor->setFocus();
  editor->selectAll();
  QTest::keyClick(editor, Qt::Key_Delete);
  QTest::keyClicks(editor, text);
}

} // namespace

TEST_F(CreateTableDlgTest, TheExampleFilledInThroughTheGridsIsCreatedAsEntered) {
  const QString script =
      "create table " + Qualified("orders") + " (" + CrLf + "\"id\" integer not null ," + CrLf +
      "\"note\" text DEFAULT 'n/a' ," + CrLf + "\"created\" timestamp DEFAULT now() ," + CrLf +
      "\"content\" bytea not null ," + CrLf + "CONSTRAINT pk_orders PRIMARY KEY(\"id\")" + CrLf +
      ");" + CrLf + "create index ix_note_orders on " + Qualified("orders") + " (\"note\");";
  drive::Modals modal(drive::Modals::Strict);
  modal
      .Then(
          "CreateTableDlg",
          [&](QDialog &dialog) {
            // From the tree: the tree's schema, no name, no rows, "Auto Detect".
            EXPECT_EQ(drive::Find<QComboBox>(&dialog, "cbbSchema")->currentText(), Schema());
            EXPECT_EQ(drive::Find<QLineEdit>(&dialog, "edtTableName")->text(), "");
            EXPECT_EQ(Grid(dialog, "grdColumns")->rowCount(), 0);
            EXPECT_EQ(drive::Find<QComboBox>(&dialog, "cbbFieldTypeMode")->currentText(),
                      "Auto Detect");
            EXPECT_TRUE(Grid(dialog, "grdColumns")->isColumnHidden(5)) << "Auto Increament";

            drive::Type(&dialog, "edtTableName", "orders");
            AddColumn(dialog, {{"Field Name", "id"}, {"Data Type", "integer"}});
            drive::ToggleCell(Grid(dialog, "grdColumns"), 0, "Primary Key");
            AddColumn(dialog, {{"Field Name", "note"}, {"Data Type", "text"}, {"Default", "n/a"}});
            AddColumn(
                dialog,
                {{"Field Name", "created"}, {"Data Type", "timestamp"}, {"Default", "today"}});
            AddColumn(dialog, {{"Field Name", "content"}, {"Data Type", "bytea"}});
            drive::ToggleCell(Grid(dialog, "grdColumns"), 3, "Not Null");
            AddIndex(
                dialog,
                {{"Index Name", "ix_note"}, {"Columns", "note"}, {"Index Type", "NON_UNIQUE"}});
            drive::Click(&dialog, "OKBtn");
            EXPECT_EQ(messages.Texts(), QStringList({"Table orders created."}));
          })
      .Then("TableCreateExecuteForm", [&](QDialog &window) {
        EXPECT_EQ(Editor(window, "edtSql")->text(), script);
        drive::Click(&window, "BitBtn1");
      });

  TNewTableCreator creator;
  creator.SetDBObjectFactory(&factory);
  EXPECT_TRUE(creator.Execute());

  EXPECT_EQ(Table("orders").Columns(),
            QList<QByteArray>({"id:integer:true:", "note:text:false:'n/a'::text",
                               "created:timestamp without time zone:false:now()",
                               "content:bytea:true:"}));
  EXPECT_EQ(Table("orders").Constraints(), QList<QByteArray>({"pk_orders:PRIMARY KEY (id)"}));
  EXPECT_EQ(Table("orders").Indexes(), QList<QByteArray>({"ix_note_orders:false:note"}));
}

namespace {

// Each step mends the problem the last one reported: the checks run in their
// order, the first failure is reported with the row it names, its page and
// cell are selected, and nothing is created.
struct ValidationStep {
  std::function<void(QDialog &)> Change;
  QString Message;
  QString Grid; // empty: no cell is selected
  int Row;
  QString Column;
};

} // namespace

TEST_F(CreateTableDlgTest, ChecksReportTheFirstProblemWithItsRowAndCell) {
  const QList<ValidationStep> steps = {
      {[](QDialog &) {}, "Please input Table Name", "", -1, ""},
      {[](QDialog &d) { drive::Type(&d, "edtTableName", " my.table "); },
       "Table Name can not contain char \" .  \".", "", -1, ""},
      {[](QDialog &d) { drive::Type(&d, "edtTableName", "checked"); }, "No Field, Please add",
       "grdColumns", -1, ""},
      {[](QDialog &d) {
         AddColumn(d, {});
         AddColumn(d, {});
       },
       "Please input Field Name, Row: 1", "grdColumns", 0, "Field Name"},
      {[](QDialog &d) { drive::TypeCell(Grid(d, "grdColumns"), 0, "Field Name", "a-b"); },
       "Field Name can not contain char \" -  \". Row: 1", "grdColumns", 0, "Field Name"},
      {[](QDialog &d) { drive::TypeCell(Grid(d, "grdColumns"), 0, "Field Name", " id "); },
       "Please select Data Type, Row: 1", "grdColumns", 0, "Data Type"},
      {[](QDialog &d) {
         drive::TypeCell(Grid(d, "grdColumns"), 0, "Data Type", "BYTEA");
         drive::ToggleCell(Grid(d, "grdColumns"), 0, "Primary Key");
       },
       "can not set primary key to data type BYTEA", "grdColumns", 0, "Primary Key"},
      {[](QDialog &d) { drive::TypeCell(Grid(d, "grdColumns"), 0, "Data Type", "integer"); },
       "Please input Field Name, Row: 2", "grdColumns", 1, "Field Name"},
      // Letter case does not make a second column: the lookups behind the
      // script ignore it.
      {[](QDialog &d) {
         drive::TypeCell(Grid(d, "grdColumns"), 1, "Field Name", "ID");
         drive::TypeCell(Grid(d, "grdColumns"), 1, "Data Type", "bigint");
       },
       "Duplicate column name \"ID\" at row 1 and row 2", "grdColumns", 1, "Field Name"},
      {[](QDialog &d) {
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
         drive::TypeCell(Grid(d, "grdIndexes"), 0, "Columns", "   ");
       },
       "Please input Columns, Row: 1", "grdIndexes", 0, "Columns"},
      {[](QDialog &d) {
         drive::TypeCell(Grid(d, "grdIndexes"), 0, "Columns", "price");
         drive::TypeCell(Grid(d, "grdIndexes"), 1, "Index Name", "IX_Price");
         drive::TypeCell(Grid(d, "grdIndexes"), 1, "Columns", "id");
       },
       "Duplicate index name \"IX_Price\" at row 1 and row 2", "grdIndexes", 1, "Index Name"},
  };

  drive::Modals modal(drive::Modals::Strict);
  modal.Then("CreateTableDlg", [&](QDialog &dialog) {
    auto *pages = drive::Find<QTabWidget>(&dialog, "pcTable");
    for (const ValidationStep &step : steps) {
      SCOPED_TRACE(step.Message.toStdString());
      step.Change(dialog);
      // Away from the page of the problem, to see it chosen again.
      pages->setCurrentIndex(step.Grid == "grdColumns" ? 1 : 0);
      messages.Clear();
      drive::Click(&dialog, "OKBtn");
      EXPECT_EQ(messages.Texts(), QStringList({step.Message}));
      if (step.Grid.isEmpty())
        continue;
      QTableWidget *grid = Grid(dialog, step.Grid);
      EXPECT_TRUE(pages->currentWidget()->isAncestorOf(grid));
      if (step.Row >= 0) {
        EXPECT_EQ(grid->currentRow(), step.Row);
        EXPECT_EQ(grid->currentColumn(), drive::GridColumn(grid, step.Column));
      }
    }
    EXPECT_TRUE(dialog.isVisible());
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
  std::unique_ptr<TTableCreator> creator = TDBObjectFactory::CreateTableCreator("PostgreSQL");
  TTableCreateHelper preset;
  preset.TableName = "Sales Orders";
  TCreateTableCommand command;
  command.SetDictionary(factory.GetDictionary());
  command.SetPreset(&preset);
  command.SetTableCreator(creator.get());
  command.FieldList().SetValue("Order Date", "date");
  command.FieldList().SetValue("Amount", "numeric(10,2)");
  command.FieldList().SetValue("(Amount)", "");

  drive::Modals modal(drive::Modals::Strict);
  modal.Then("CreateTableDlg", [&](QDialog &dialog) {
    EXPECT_EQ(drive::Find<QLineEdit>(&dialog, "edtTableName")->text(), "sales_orders");
    EXPECT_EQ(ColumnTexts(dialog, "grdColumns", "Field Name"),
              QStringList({"order_date", "amount", "amount_001"}));
    AddColumn(dialog, {{"Field Name", "note"}, {"Data Type", "text"}});
    const auto types = [&] { return ColumnTexts(dialog, "grdColumns", "Data Type"); };
    EXPECT_EQ(types(), QStringList({"date", "numeric(10,2)", "varchar(255)", "text"}));

    auto *modes = drive::Find<QComboBox>(&dialog, "cbbFieldTypeMode");
    QStringList items;
    for (int i = 0; i < modes->count(); ++i)
      items << modes->itemText(i);
    EXPECT_EQ(items, QStringList({"Auto Detect", "varchar(255)", "text"}));
    drive::Pick(modes, "varchar(255)");
    EXPECT_EQ(types(), QStringList(4, "varchar(255)"));
    drive::Pick(modes, "text");
    EXPECT_EQ(types(), QStringList(4, "text"));
    drive::TypeCell(Grid(dialog, "grdColumns"), 1, "Field Name", "total");
    drive::Pick(modes, "Auto Detect");
    EXPECT_EQ(types(), QStringList({"date", "", "varchar(255)", ""}));
    drive::Click(&dialog, "CancelBtn");
  });
  EXPECT_FALSE(command.Execute());
  EXPECT_FALSE(Table("sales_orders").Exists());
}

// The script is the user's to edit: what the editor holds runs. A failing
// script leaves nothing behind and the window open; "Cancel" there goes back
// to the dialog without a word.
TEST_F(CreateTableDlgTest, TheEditedScriptIsWhatRuns) {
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
              drive::Click(&dialog, "OKBtn");
              EXPECT_TRUE(messages.Texts().isEmpty()) << messages.LastText().toStdString();
              EXPECT_TRUE(dialog.isVisible());
              drive::Click(&dialog, "OKBtn");
              EXPECT_EQ(messages.Texts(), QStringList({"Table edited created."}));
            })
      .Then("TableCreateExecuteForm",
            [&](QDialog &window) {
              TypeScript(Editor(window, "edtSql"), failing);
              drive::Click(&window, "BitBtn1");
              EXPECT_TRUE(window.isVisible());
              EXPECT_FALSE(Table("first_try").Exists()) << "the failed script left its table";
              drive::Click(&window, "BitBtn2");
            })
      .Then("TableCreateExecuteForm", [&](QDialog &window) {
        EXPECT_TRUE(
            Editor(window, "edtSql")->text().startsWith("create table " + Qualified("edited")))
            << "each showing starts from the dialog's own script";
        TypeScript(Editor(window, "edtSql"), other);
        drive::Click(&window, "BitBtn1");
      });

  TNewTableCreator creator;
  creator.SetDBObjectFactory(&factory);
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
              drive::Type(&dialog, "edtTableName", "slow");
              AddColumn(dialog, {{"Field Name", "a"}, {"Data Type", "integer"}});
              drive::Click(&dialog, "OKBtn");
              drive::Click(&dialog, "CancelBtn");
            })
      .Then("TableCreateExecuteForm", [&](QDialog &window) {
        TypeScript(Editor(window, "edtSql"), "select pg_sleep(30);");
        QTimer::singleShot(500, [&] {
          EXPECT_FALSE(drive::Find<QPushButton>(&window, "BitBtn1")->isEnabled());
          EXPECT_FALSE(drive::Find<QPushButton>(&window, "BitBtn2")->isEnabled());
          QTest::keyClick(&window, Qt::Key_Escape);
          EXPECT_TRUE(window.isVisible());
          stopped = true;
        });
        clock.start();
        drive::Click(&window, "BitBtn1");
        EXPECT_TRUE(stopped);
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(drive::Find<QPushButton>(&window, "BitBtn1")->isEnabled());
        drive::Click(&window, "BitBtn2");
      });
  TNewTableCreator creator;
  creator.SetDBObjectFactory(&factory);
  EXPECT_FALSE(creator.Execute());
  pg.SetResponsive(false);
  EXPECT_FALSE(Table("slow").Exists());
}

namespace {

// An executor that runs nothing and says so, as a database without error
// messages would.
class RefusingExecutor : public TSqlExecutor {
public:
  bool Execute(const QString &) override { return false; }
};

} // namespace

// How a showing of the execute window ended is told once: closing the next
// showing by its close box reports nothing, not the last showing's failure.
TEST_F(CreateTableDlgTest, EachShowingOfTheExecuteWindowReportsOnlyItsOwnOutcome) {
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
              drive::Click(&dialog, "OKBtn");
              EXPECT_EQ(messages.Texts(), QStringList({"Table refused create failed."}));
              messages.Clear();
              drive::Click(&dialog, "OKBtn");
              EXPECT_TRUE(messages.Texts().isEmpty()) << messages.LastText().toStdString();
              drive::Click(&dialog, "CancelBtn");
            })
      .Then("TableCreateExecuteForm",
            [&](QDialog &window) {
              drive::Click(&window, "BitBtn1");
              EXPECT_TRUE(window.isVisible());
              window.close();
            })
      .Then("TableCreateExecuteForm", [&](QDialog &window) { window.close(); });
  EXPECT_FALSE(command.Execute());
}

TEST_F(CreateTableDlgTest, StructureViewShowsColumnsKeysAndIndexesAndTheirScript) {
  Admin().Exec(QString("create table %1 (id integer primary key, \"Quote\"\"Col\" text not null, "
                       "\"Order Date\" date, order_date integer)")
                   .arg(Qualified("MixedCase")));
  Admin().Exec(QString("create index ix_mc on %1 (\"Quote\"\"Col\")").arg(Qualified("MixedCase")));
  Admin().Exec(QString("create table %1 (n numeric(10,2))").arg(Qualified("plain")));
  const QString script = "create table " + Qualified("mixedcase") + " (" + CrLf +
                         "\"id\" integer not null ," + CrLf + "\"quotecol\" text not null ," +
                         CrLf + "\"order_date\" date," + CrLf + "\"order_date_001\" integer," +
                         CrLf + "CONSTRAINT pk_mixedcase PRIMARY KEY(\"id\")" + CrLf + ");" + CrLf +
                         "create index ix_mc_mixedcase on " + Qualified("mixedcase") +
                         " (\"quote\"\"col\");";

  TCreateTableDlg view;
  view.SetViewOnly();
  drive::Modals modal(drive::Modals::Strict);
  modal
      .Then("CreateTableDlg",
            [&](QDialog &dialog) {
              auto *name = drive::Find<QLineEdit>(&dialog, "edtTableName");
              EXPECT_EQ(name->text(), "mixedcase");
              EXPECT_FALSE(name->isEnabled());
              EXPECT_EQ(drive::Find<QComboBox>(&dialog, "cbbSchema")->currentText(), Schema());
              EXPECT_EQ(ColumnTexts(dialog, "grdColumns", "Field Name"),
                        QStringList({"id", "quotecol", "order_date", "order_date_001"}));
              EXPECT_EQ(ColumnTexts(dialog, "grdColumns", "Data Type"),
                        QStringList({"integer", "text", "date", "integer"}));
              EXPECT_EQ(ColumnTexts(dialog, "grdColumns", "Primary Key"),
                        QStringList({"1", "0", "0", "0"}));
              EXPECT_EQ(ColumnTexts(dialog, "grdColumns", "Not Null"),
                        QStringList({"1", "1", "0", "0"}));
              EXPECT_EQ(ColumnTexts(dialog, "grdIndexes", "Index Name"), QStringList({"ix_mc"}));
              EXPECT_EQ(ColumnTexts(dialog, "grdIndexes", "Columns"), QStringList({"quote\"col"}));
              EXPECT_EQ(ColumnTexts(dialog, "grdIndexes", "Index Type"),
                        QStringList({"NON_UNIQUE"}));
              for (const char *hidden :
                   {"CancelBtn", "btnInsertColumn", "btnDeleteColumn", "btnInsertIndex"})
                EXPECT_TRUE(drive::Find<QWidget>(&dialog, hidden)->isHidden()) << hidden;
              // Nothing can be changed.
              drive::ToggleCell(Grid(dialog, "grdColumns"), 1, "Primary Key");
              EXPECT_EQ(drive::CellText(Grid(dialog, "grdColumns"), 1, "Primary Key"), "0");

              drive::Pick(&dialog, "cbbChangeView", "View SQL");
              EXPECT_TRUE(drive::Find<QWidget>(&dialog, "pnlDesign")->isHidden());
              EXPECT_FALSE(drive::Find<QWidget>(&dialog, "pnlSql")->isHidden());
              EXPECT_EQ(Editor(dialog, "synSql")->text(), script);
              drive::Click(&dialog, "OKBtn");
            })
      .Then("CreateTableDlg", [&](QDialog &dialog) {
        // The same window again, back on its form, with the next table only.
        EXPECT_FALSE(drive::Find<QWidget>(&dialog, "pnlDesign")->isHidden());
        EXPECT_EQ(drive::Find<QComboBox>(&dialog, "cbbChangeView")->currentText(), "View Form");
        EXPECT_EQ(drive::Find<QLineEdit>(&dialog, "edtTableName")->text(), "plain");
        EXPECT_EQ(ColumnTexts(dialog, "grdColumns", "Field Name"), QStringList({"n"}));
        EXPECT_EQ(ColumnTexts(dialog, "grdColumns", "Data Type"), QStringList({"numeric(10,2)"}));
        EXPECT_EQ(Grid(dialog, "grdIndexes")->rowCount(), 0);
        drive::Click(&dialog, "OKBtn");
      });
  view.ShowTableStruct(factory, Schema(), "MixedCase");
  view.ShowTableStruct(factory, Schema(), "plain");
  EXPECT_FALSE(view.Created());
}

// The structure view's script makes the same table: run into another schema,
// it gives every column the default the server reports for the original, an
// expression of any kind (a text, a sequence, a function, a date) included.
TEST_F(CreateTableDlgTest, TheStructureScriptKeepsTheServersDefaults) {
  Admin().Exec(QString("create table %1 (id serial, label text default 'n/a', said text default "
                       "'it''s', made timestamp default now(), day date default '2020-01-02', "
                       "amount numeric(10,2) default 1.5, sum integer default (1 + 2), flag "
                       "boolean default false, plain text)")
                   .arg(Qualified("defaults")));
  const QString copy = Schema() + "_copy";
  Admin().Exec(QString("create schema \"%1\"").arg(copy));
  const auto dropCopy =
      qScopeGuard([&] { Admin().Exec(QString("drop schema \"%1\" cascade").arg(copy)); });
  auto defaults = [&](const QString &schema) {
    return Admin().Column(QString("select column_name || '=' || coalesce(column_default, '') from "
                                  "information_schema.columns where table_schema = '%1' and "
                                  "table_name = 'defaults' order by ordinal_position")
                              .arg(schema));
  };

  TCreateTableDlg view;
  view.SetViewOnly();
  QString script;
  drive::Modals modal(drive::Modals::Strict);
  modal.Then("CreateTableDlg", [&](QDialog &dialog) {
    drive::Pick(&dialog, "cbbChangeView", "View SQL");
    script = Editor(dialog, "synSql")->text();
    drive::Click(&dialog, "OKBtn");
  });
  view.ShowTableStruct(factory, Schema(), "defaults");
  ASSERT_TRUE(script.contains(Qualified("defaults"))) << script.toStdString();
  Admin().Exec(script.replace(Qualified("defaults"), QString("\"%1\".\"defaults\"").arg(copy)));

  // The serial column's sequence is the copy's own, named alike in its schema.
  auto unqualified = [](QList<QByteArray> texts, const QString &schema) {
    for (QByteArray &text : texts)
      text.replace(QString("\"%1\".").arg(schema).toUtf8(), "")
          .replace((schema + ".").toUtf8(), "");
    return texts;
  };
  const QList<QByteArray> original = defaults(Schema());
  EXPECT_EQ(original.size(), 9);
  EXPECT_TRUE(original.contains("label='n/a'::text"));
  EXPECT_EQ(unqualified(defaults(copy), copy), unqualified(original, Schema()));
  EXPECT_NE(Admin().Value(QString("select pg_get_serial_sequence('%1', 'id')")
                              .arg(QString("\"%1\".defaults").arg(copy))),
            Admin().Value(
                QString("select pg_get_serial_sequence('%1', 'id')").arg(Qualified("defaults"))));
}

// A copy made from the structure view's script under another name gets
// sequences of its own for serial and identity columns (the view shows them
// as the user declared them), keeps a default on a sequence no column owns,
// and outlives the original.
TEST_F(CreateTableDlgTest, TheStructureScriptGivesACopyItsOwnSequences) {
  Admin().Exec(QString("create sequence %1").arg(Qualified("shared_seq")));
  Admin().Exec(QString("create table %1 (a serial, b bigserial, c smallserial, d integer "
                       "generated always as identity, e bigint generated by default as identity, "
                       "f integer default nextval('%2'), g text)")
                   .arg(Qualified("serials"), Qualified("shared_seq")));
  TCreateTableDlg view;
  view.SetViewOnly();
  QString script;
  drive::Modals modal(drive::Modals::Strict);
  modal.Then("CreateTableDlg", [&](QDialog &dialog) {
    EXPECT_EQ(ColumnTexts(dialog, "grdColumns", "Data Type"),
              QStringList(
                  {"serial", "bigserial", "smallserial", "integer", "bigint", "integer", "text"}));
    const QStringList defaults = ColumnTexts(dialog, "grdColumns", "Default");
    ASSERT_EQ(defaults.size(), 7);
    EXPECT_EQ(defaults.mid(0, 3), QStringList({"", "", ""}));
    EXPECT_EQ(defaults.at(3), "GENERATED ALWAYS AS IDENTITY");
    EXPECT_EQ(defaults.at(4), "GENERATED BY DEFAULT AS IDENTITY");
    EXPECT_TRUE(defaults.at(5).startsWith("nextval(")) << defaults.at(5).toStdString();
    drive::Pick(&dialog, "cbbChangeView", "View SQL");
    script = Editor(dialog, "synSql")->text();
    drive::Click(&dialog, "OKBtn");
  });
  view.ShowTableStruct(factory, Schema(), "serials");
  ASSERT_TRUE(script.contains(Qualified("serials"))) << script.toStdString();
  Admin().Exec(script.replace(Qualified("serials"), Qualified("copied")));

  const auto sequence = [&](const QString &table, const char *column) {
    return Admin().Value(QString("select coalesce(pg_get_serial_sequence('%1', '%2'), '')")
                             .arg(Qualified(table), column));
  };
  for (const char *column : {"a", "b", "c", "d", "e"}) {
    EXPECT_NE(sequence("copied", column), "") << column;
    EXPECT_NE(sequence("copied", column), sequence("serials", column)) << column;
  }
  const auto identities = [&](const QString &table) {
    return Admin().Column(
        QString("select attname || '=' || attidentity::text from pg_attribute where "
                "attrelid = '%1'::regclass and attnum > 0 order by attnum")
            .arg(Qualified(table)));
  };
  EXPECT_EQ(identities("copied"), identities("serials"));
  const auto defaultOf = [&](const QString &table, const char *column) {
    return Admin().Value(QString("select pg_get_expr(adbin, adrelid) from pg_attrdef join "
                                 "pg_attribute on attrelid = adrelid and attnum = adnum where "
                                 "adrelid = '%1'::regclass and attname = '%2'")
                             .arg(Qualified(table), column));
  };
  EXPECT_EQ(defaultOf("copied", "f"), defaultOf("serials", "f")) << "no column owns it";

  Admin().Exec(QString("insert into %1 (g) values ('x')").arg(Qualified("serials")));
  Admin().Exec(QString("drop table %1").arg(Qualified("serials")));
  Admin().Exec(QString("insert into %1 (g) values ('y')").arg(Qualified("copied")));
  EXPECT_EQ(Admin().Value(QString("select a || ',' || b || ',' || c || ',' || d || ',' || e "
                                  "from %1")
                              .arg(Qualified("copied"))),
            "1,1,1,1,1")
      << "the copy counts on its own";
}

// Rows go in below the selected one, or at the end when none is selected;
// deleting asks for a selection only when there are rows to delete.
TEST_F(CreateTableDlgTest, RowsAreInsertedBelowTheSelectionAndDeletedWhenSelected) {
  std::unique_ptr<TTableCreator> creator = TDBObjectFactory::CreateTableCreator("PostgreSQL");
  TCreateTableDlg dialog;
  dialog.SetTableCreator(creator.get());
  dialog.show();
  QTableWidget *grid = Grid(dialog, "grdIndexes");
  drive::Click(&dialog, "btnDeleteIndex");
  EXPECT_TRUE(messages.Texts().isEmpty());

  for (const char *name : {"a", "c"})
    AddIndex(dialog, {{"Index Name", name}});
  grid->setCurrentCell(0, 0);
  AddIndex(dialog, {{"Index Name", "b"}});
  EXPECT_EQ(ColumnTexts(dialog, "grdIndexes", "Index Name"), QStringList({"a", "b", "c"}));
  grid->setCurrentItem(nullptr);
  AddIndex(dialog, {{"Index Name", "d"}});
  EXPECT_EQ(ColumnTexts(dialog, "grdIndexes", "Index Name"), QStringList({"a", "b", "c", "d"}));

  grid->setCurrentCell(1, 0);
  drive::Click(&dialog, "btnDeleteIndex");
  EXPECT_EQ(ColumnTexts(dialog, "grdIndexes", "Index Name"), QStringList({"a", "c", "d"}));
  grid->setCurrentItem(nullptr);
  drive::Click(&dialog, "btnDeleteIndex");
  EXPECT_EQ(messages.Texts(), QStringList({"Please select the INDEX you want to delete."}));
  EXPECT_EQ(grid->rowCount(), 3);

  drive::Find<QTabWidget>(&dialog, "pcTable")->setCurrentIndex(0);
  AddColumn(dialog, {{"Field Name", "x"}});
  Grid(dialog, "grdColumns")->setCurrentItem(nullptr);
  messages.Clear();
  drive::Click(&dialog, "btnDeleteColumn");
  EXPECT_EQ(messages.Texts(), QStringList({"Please select the COLUMN you want to delete."}));
}

// The tree's two commands: one structure window for every showing, and the
// creation dialog made afresh each time.
TEST_F(CreateTableDlgTest, TreeCommandsShowTheirWindows) {
  Admin().Exec(QString("create table %1 (a int)").arg(Qualified("shown")));
  const auto view = ViewTableStructCommand([this] { return &factory; });
  const auto create = CreateTableCommand([this] { return &factory; });
  QList<QDialog *> shown;
  drive::Modals modal(drive::Modals::Strict);
  const auto close = [&](QDialog &dialog) {
    shown << &dialog;
    drive::Click(&dialog,
                 drive::Find<QWidget>(&dialog, "CancelBtn")->isHidden() ? "OKBtn" : "CancelBtn");
  };
  modal.Then("CreateTableDlg", close).Then("CreateTableDlg", close).Then("CreateTableDlg", close);
  view(Schema(), "shown");
  view(Schema(), "shown");
  create();
  ASSERT_EQ(shown.size(), 3);
  EXPECT_EQ(shown[0], shown[1]);
  EXPECT_NE(shown[2], shown[0]);

  const auto disconnected = CreateTableCommand([] { return nullptr; });
  EXPECT_THROW(disconnected(), EQuenbyError);
}
