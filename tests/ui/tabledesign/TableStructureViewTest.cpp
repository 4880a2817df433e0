// The create-table dialog as the structure view of an existing table, the
// script it shows run back into the server, and the tree's commands that show
// the view and the dialog, against the test server.

#include "ui/tabledesign/CreateTableDlgFixture.h"

#include "ui/tabledesign/CreateTableDlg.h"
#include "ui/tabledesign/TableCommands.h"

#include "platform/core/Exception.h"

#include "support/GridDriver.h"
#include "support/QtPrint.h"
#include "ui/CreateTableDriver.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScopeGuard>
#include <gtest/gtest.h>

// One view-only dialog shows two tables in turn. Each ShowTableStruct call makes one showing,
// handled by the Modals chain in order.
TEST_F(CreateTableDlgTest, StructureViewShowsColumnsKeysAndIndexesAndTheirScript) {
  // The names are chosen so they need cleaning up. "Quote""Col" keeps an embedded quote, and
  // "Order Date" cleans up to order_date, which clashes with the real order_date column.
  Admin().Exec(QString("create table %1 (id integer primary key, \"Quote\"\"Col\" text not null, "
                       "\"Order Date\" date, order_date integer)")
                   .arg(Qualified("MixedCase")));
  Admin().Exec(QString("create index ix_mc on %1 (\"Quote\"\"Col\")").arg(Qualified("MixedCase")));
  // This second table is used to check that nothing of the first one is left in the reused window.
  Admin().Exec(QString("create table %1 (n numeric(10,2))").arg(Qualified("plain")));
  // In this script the cleaned names are used: the clashing column becomes order_date_001, and the
  // index gains the table suffix. Columns marked "not null" end in " ,", while the others end in
  // "," with no space before it.
  const QString script = "create table " + Qualified("mixedcase") + " (" + CrLf +
                         "\"id\" integer not null ," + CrLf + "\"quotecol\" text not null ," +
                         CrLf + "\"order_date\" date," + CrLf + "\"order_date_001\" integer," +
                         CrLf + "CONSTRAINT pk_mixedcase PRIMARY KEY(\"id\")" + CrLf + ");" + CrLf +
                         "create index ix_mc_mixedcase on " + Qualified("mixedcase") +
                         " (\"quote\"\"col\");";

  TCreateTableDlg view;
  // Must be set before ShowTableStruct. It is what disables the name and hides the editing buttons
  // checked below.
  view.SetViewOnly();
  drive::Modals modal(drive::Modals::Strict);
  modal
      .Then("CreateTableDlg",
            [&](QDialog &dialog) {
              auto *name = drive::Find<QLineEdit>(&dialog, "edtTableName");
              // The name is shown in lower case, as it appears in the script.
              EXPECT_EQ(name->text(), "mixedcase");
              EXPECT_FALSE(name->isEnabled());
              EXPECT_EQ(drive::Find<QComboBox>(&dialog, "cbbSchema")->currentText(), Schema());
              EXPECT_EQ(ColumnTexts(dialog, "grdColumns", "Field Name"),
                        QStringList({"id", "quotecol", "order_date", "order_date_001"}));
              EXPECT_EQ(ColumnTexts(dialog, "grdColumns", "Data Type"),
                        QStringList({"integer", "text", "date", "integer"}));
              // The check columns read as "1" and "0".
              EXPECT_EQ(ColumnTexts(dialog, "grdColumns", "Primary Key"),
                        QStringList({"1", "0", "0", "0"}));
              EXPECT_EQ(ColumnTexts(dialog, "grdColumns", "Not Null"),
                        QStringList({"1", "1", "0", "0"}));
              EXPECT_EQ(ColumnTexts(dialog, "grdIndexes", "Index Name"), QStringList({"ix_mc"}));
              EXPECT_EQ(ColumnTexts(dialog, "grdIndexes", "Columns"), QStringList({"quote\"col"}));
              EXPECT_EQ(ColumnTexts(dialog, "grdIndexes", "Index Type"),
                        QStringList({"NON_UNIQUE"}));
              // Only OK is left to close a view-only showing.
              for (const char *hidden :
                   {"CancelBtn", "btnInsertColumn", "btnDeleteColumn", "btnInsertIndex"})
                EXPECT_TRUE(drive::Find<QWidget>(&dialog, hidden)->isHidden()) << hidden;
              // Nothing can be changed.
              drive::ToggleCell(Grid(dialog, "grdColumns"), 1, "Primary Key");
              // Toggling in the view leaves the cell as it was.
              EXPECT_EQ(drive::CellText(Grid(dialog, "grdColumns"), 1, "Primary Key"), "0");

              // Switching to "View SQL" swaps the design panel for the SQL panel.
              drive::Pick(&dialog, "cbbChangeView", "View SQL");
              EXPECT_TRUE(drive::Find<QWidget>(&dialog, "pnlDesign")->isHidden());
              EXPECT_FALSE(drive::Find<QWidget>(&dialog, "pnlSql")->isHidden());
              EXPECT_EQ(Editor(dialog, "synSql")->text(), script);
              // OK ends this showing, so the first ShowTableStruct call returns.
              drive::Click(&dialog, "OKBtn");
            })
      .Then("CreateTableDlg", [&](QDialog &dialog) {
        // The same window again, back on its form, with the next table only.
        EXPECT_FALSE(drive::Find<QWidget>(&dialog, "pnlDesign")->isHidden());
        // Even though the earlier showing ended on the SQL view, the next showing starts on the
        // form again.
        EXPECT_EQ(drive::Find<QComboBox>(&dialog, "cbbChangeView")->currentText(), "View Form");
        EXPECT_EQ(drive::Find<QLineEdit>(&dialog, "edtTableName")->text(), "plain");
        EXPECT_EQ(ColumnTexts(dialog, "grdColumns", "Field Name"), QStringList({"n"}));
        EXPECT_EQ(ColumnTexts(dialog, "grdColumns", "Data Type"), QStringList({"numeric(10,2)"}));
        // The first table's index row does not carry over.
        EXPECT_EQ(Grid(dialog, "grdIndexes")->rowCount(), 0);
        drive::Click(&dialog, "OKBtn");
      });
  view.ShowTableStruct(factory, Schema(), "MixedCase");
  view.ShowTableStruct(factory, Schema(), "plain");
  // A view-only window never reports a created table.
  EXPECT_FALSE(view.Created());
}

// The structure view's script makes the same table: run into another schema,
// it gives every column the default the server reports for the original, an
// expression of any kind (a text, a sequence, a function, a date) included.
TEST_F(CreateTableDlgTest, TheStructureScriptKeepsTheServersDefaults) {
  // One column for each kind of default: a quoted text with an escaped quote, a sequence via
  // serial, a function, a date, a number, an expression and a boolean. There is also one column
  // with no default.
  Admin().Exec(QString("create table %1 (id serial, label text default 'n/a', said text default "
                       "'it''s', made timestamp default now(), day date default '2020-01-02', "
                       "amount numeric(10,2) default 1.5, sum integer default (1 + 2), flag "
                       "boolean default false, plain text)")
                   .arg(Qualified("defaults")));
  const QString copy = Schema() + "_copy";
  Admin().Exec(QString("create schema \"%1\"").arg(copy));
  // Drops the copy schema even when the ASSERT below ends the test early.
  const auto dropCopy =
      qScopeGuard([&] { Admin().Exec(QString("drop schema \"%1\" cascade").arg(copy)); });
  // Returns "name=default" for each column in column order. A column without a default gives an
  // empty text after the "=".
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
    // The script is captured here and only run after the showing has ended.
    script = Editor(dialog, "synSql")->text();
    drive::Click(&dialog, "OKBtn");
  });
  view.ShowTableStruct(factory, Schema(), "defaults");
  // Stops here, so that a script without the qualified name is never run unchanged against the
  // original table.
  ASSERT_TRUE(script.contains(Qualified("defaults"))) << script.toStdString();
  // Runs the script with only the table's qualified name redirected into the copy schema.
  Admin().Exec(script.replace(Qualified("defaults"), QString("\"%1\".\"defaults\"").arg(copy)));

  // The serial column's sequence is the copy's own, named alike in its schema.
  auto unqualified = [](QList<QByteArray> texts, const QString &schema) {
    for (QByteArray &text : texts)
      text.replace(QString("\"%1\".").arg(schema).toUtf8(), "")
          .replace((schema + ".").toUtf8(), "");
    return texts;
  };
  const QList<QByteArray> original = defaults(Schema());
  // There are nine columns, so every column of the table is compared, including the one without a
  // default.
  EXPECT_EQ(original.size(), 9);
  EXPECT_TRUE(original.contains("label='n/a'::text"));
  EXPECT_EQ(unqualified(defaults(copy), copy), unqualified(original, Schema()));
  // Equal defaults after stripping must still point to different sequences, one in each schema.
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
  // A sequence that no column owns. Column f only uses it through its default.
  Admin().Exec(QString("create sequence %1").arg(Qualified("shared_seq")));
  // Covers all three serial kinds, both identity kinds, a nextval default on the shared sequence,
  // and a plain column.
  Admin().Exec(QString("create table %1 (a serial, b bigserial, c smallserial, d integer "
                       "generated always as identity, e bigint generated by default as identity, "
                       "f integer default nextval('%2'), g text)")
                   .arg(Qualified("serials"), Qualified("shared_seq")));
  TCreateTableDlg view;
  view.SetViewOnly();
  QString script;
  drive::Modals modal(drive::Modals::Strict);
  modal.Then("CreateTableDlg", [&](QDialog &dialog) {
    // The serial kinds are shown by name, while identity columns show their base type.
    EXPECT_EQ(ColumnTexts(dialog, "grdColumns", "Data Type"),
              QStringList(
                  {"serial", "bigserial", "smallserial", "integer", "bigint", "integer", "text"}));
    const QStringList defaults = ColumnTexts(dialog, "grdColumns", "Default");
    ASSERT_EQ(defaults.size(), 7);
    // The serial columns show no default; their type already says where their values come from.
    EXPECT_EQ(defaults.mid(0, 3), QStringList({"", "", ""}));
    EXPECT_EQ(defaults.at(3), "GENERATED ALWAYS AS IDENTITY");
    EXPECT_EQ(defaults.at(4), "GENERATED BY DEFAULT AS IDENTITY");
    // The shared sequence is shown as an ordinary nextval default.
    EXPECT_TRUE(defaults.at(5).startsWith("nextval(")) << defaults.at(5).toStdString();
    drive::Pick(&dialog, "cbbChangeView", "View SQL");
    script = Editor(dialog, "synSql")->text();
    drive::Click(&dialog, "OKBtn");
  });
  view.ShowTableStruct(factory, Schema(), "serials");
  ASSERT_TRUE(script.contains(Qualified("serials"))) << script.toStdString();
  // The copy is made in the same schema under a new name, so a shared sequence would be visible
  // here.
  Admin().Exec(script.replace(Qualified("serials"), Qualified("copied")));

  const auto sequence = [&](const QString &table, const char *column) {
    return Admin().Value(QString("select coalesce(pg_get_serial_sequence('%1', '%2'), '')")
                             .arg(Qualified(table), column));
  };
  // Columns a to e each get an owned sequence in the copy, and it is never the original's.
  for (const char *column : {"a", "b", "c", "d", "e"}) {
    EXPECT_NE(sequence("copied", column), "") << column;
    EXPECT_NE(sequence("copied", column), sequence("serials", column)) << column;
  }
  // attidentity holds 'a' for ALWAYS, 'd' for BY DEFAULT and an empty value otherwise. This checks
  // that only d and e are identity columns in the copy, each of the same kind as before.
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
  // Column f must still use the same unowned sequence in the copy.
  EXPECT_EQ(defaultOf("copied", "f"), defaultOf("serials", "f")) << "no column owns it";

  Admin().Exec(QString("insert into %1 (g) values ('x')").arg(Qualified("serials")));
  // Dropping the original also drops its owned sequences. This plain drop would fail if the copy's
  // defaults depended on them.
  Admin().Exec(QString("drop table %1").arg(Qualified("serials")));
  Admin().Exec(QString("insert into %1 (g) values ('y')").arg(Qualified("copied")));
  // The insert into the original moved only the original's sequences, so the copy's first row gets
  // 1 in every column.
  EXPECT_EQ(Admin().Value(QString("select a || ',' || b || ',' || c || ',' || d || ',' || e "
                                  "from %1")
                              .arg(Qualified("copied"))),
            "1,1,1,1,1")
      << "the copy counts on its own";
}

// The tree's two commands: one structure window for every showing, and the
// creation dialog made afresh each time.
TEST_F(CreateTableDlgTest, TreeCommandsShowTheirWindows) {
  Admin().Exec(QString("create table %1 (a int)").arg(Qualified("shown")));
  // Both commands take a function that supplies the factory, and look it up each time they are
  // called.
  const auto view = ViewTableStructCommand([this] { return &factory; });
  const auto create = CreateTableCommand([this] { return &factory; });
  QList<QDialog *> shown;
  drive::Modals modal(drive::Modals::Strict);
  // A view-only showing hides Cancel, so OK closes it. The creation dialog is closed with Cancel
  // so that nothing is created.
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
  // Both structure showings come from one dialog object.
  EXPECT_EQ(shown[0], shown[1]);
  // The creation dialog is a fresh object, not the structure window reused.
  EXPECT_NE(shown[2], shown[0]);

  // A getter that returns no factory makes the command throw instead of showing a dialog.
  const auto disconnected = CreateTableCommand([] { return nullptr; });
  EXPECT_THROW(disconnected(), EQuenbyError);
}
