// The object tree's table commands in the main window, used through the
// tree's popup entries as a user would: create a table, see it under
// "Tables", view its structure, drop it.

#include "ui/frame/MainForm.h"
#include "ui/logon/PostgresLogonForm.h"
#include "ui/toolkit/MessageService.h"

#include "support/Catalog.h"
#include "support/GridDriver.h"
#include "support/QtPrint.h"
#include "support/TestEnv.h"
#include "support/WidgetDriver.h"
#include "ui/CreateTableDriver.h"
#include "ui/GuiFixture.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

using testenv::PgSchemaTest;

namespace {

class TableTreeCommandsTest : public PgSchemaTest {};

// Reads the children of the first child of the tree's first top-level item, which is taken to be
// the "Tables" node.
QStringList TableNodes(const QTreeWidget *tree) {
  QStringList names;
  const QTreeWidgetItem *tables = tree->topLevelItem(0)->child(0);
  for (int i = 0; i < tables->childCount(); ++i)
    names << tables->child(i)->text(0);
  return names;
}

} // namespace

TEST_F(TableTreeCommandsTest, CreateViewAndDropATableFromTheTree) {
  guitest::RunGui([&](TPGQuenby &) {
    TMainForm form;
    // The logon is kept alive for the whole run, and the test waits below until the form reports
    // it has logged on.
    const auto logon = guitest::LogOnThroughTheDialog();
    form.show();
    ASSERT_TRUE(drive::WaitFor([&] { return form.LoggedOn(); }));
    // The schema is picked before anything else, so that the tree and the creation dialog both use
    // it.
    drive::Pick(&form, "cbbSchema", Schema());
    auto *tree = drive::Find<QTreeWidget>(&form, "tvDB");
    auto *popup = drive::Find<QMenu>(&form, "pmTree");
    TMessageRecorder messages;

    drive::Modals modal(drive::Modals::Strict);
    modal
        .Then("CreateTableDlg",
              [&](QDialog &dialog) {
                EXPECT_EQ(drive::Find<QComboBox>(&dialog, "cbbSchema")->currentText(), Schema());
                drive::Type(&dialog, "edtTableName", "Documents");
                AddColumn(dialog, {{"Field Name", "id"}, {"Data Type", "integer"}});
                // The primary key on "id" makes it not null in the catalog, unlike "content".
                drive::ToggleCell(Grid(dialog, "grdColumns"), 0, "Primary Key");
                AddColumn(dialog, {{"Field Name", "title"}, {"Data Type", "varchar(255)"}});
                AddColumn(dialog, {{"Field Name", "content"}, {"Data Type", "bytea"}});
                // UNIQUE reads back as true in the catalog's index line, under the suffixed name.
                AddIndex(
                    dialog,
                    {{"Index Name", "ux_title"}, {"Columns", "title"}, {"Index Type", "UNIQUE"}});
                drive::Click(&dialog, "OKBtn");
              })
        .Then("TableCreateExecuteForm", [&](QDialog &window) { drive::Click(&window, "BitBtn1"); });
    // Opens the creation dialog and runs the script through the Modals chain above before
    // returning.
    drive::Trigger(drive::Find<QAction>(popup, "CreateTableItem"));
    EXPECT_EQ(messages.Texts(), QStringList({"Table Documents created."}));
    // The tree already lists the new table when the command returns.
    ASSERT_TRUE(TableNodes(tree).contains("Documents")) << TableNodes(tree).join(",").toStdString();
    // Written as typed: the name is quoted wherever it goes.
    testenv::TableCatalog catalog(Admin(), Schema(), "Documents");
    // varchar(255) reads back as character varying(255), and "content" stays nullable.
    EXPECT_EQ(catalog.Columns(),
              QList<QByteArray>({"id:integer:true:", "title:character varying(255):true:",
                                 "content:bytea:false:"}));
    EXPECT_EQ(catalog.Constraints(), QList<QByteArray>({"pk_documents:PRIMARY KEY (id)"}));
    EXPECT_EQ(catalog.Indexes(), QList<QByteArray>({"ux_title_documents:true:title"}));

    const QTreeWidgetItem *tables = tree->topLevelItem(0)->child(0);
    // The structure command acts on the table node selected here.
    tree->setCurrentItem(tables->child(TableNodes(tree).indexOf("Documents")));
    modal.Then("CreateTableDlg", [&](QDialog &dialog) {
      // The structure view shows the lower-case name, even though the table was created as
      // "Documents".
      EXPECT_EQ(drive::Find<QLineEdit>(&dialog, "edtTableName")->text(), "documents");
      EXPECT_EQ(ColumnTexts(dialog, "grdColumns", "Field Name"),
                QStringList({"id", "title", "content"}));
      EXPECT_EQ(ColumnTexts(dialog, "grdColumns", "Primary Key"), QStringList({"1", "0", "0"}));
      drive::Click(&dialog, "OKBtn");
    });
    drive::Trigger(drive::Find<QAction>(popup, "ViewTableStructItem"));

    messages.Clear();
    // The confirmation is the only message. Afterwards the table is gone from both the tree and
    // the catalog.
    drive::Trigger(drive::Find<QAction>(popup, "DropTableItem"));
    EXPECT_EQ(messages.Texts(), QStringList({"Drop table Documents?"}));
    EXPECT_FALSE(TableNodes(tree).contains("Documents"));
    EXPECT_FALSE(catalog.Exists());
  });
  // Checks that the GUI run recorded no reports.
  EXPECT_TRUE(guitest::Reports().isEmpty()) << guitest::Reports().join("\n").toStdString();
}
