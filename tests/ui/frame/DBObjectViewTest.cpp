// The database tree against the test server: schema box and folders, the
// selection rules of its commands, and dropping a table only after the user
// confirms, exactly that table.

#include "ui/frame/DBObjectView.h"

#include "app/LogModules.h"
#include "db/DBConnection.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "ui/toolkit/MessageService.h"

#include "support/DbTestConnection.h"
#include "support/QtPrint.h"
#include "support/TestEnv.h"
#include "support/WidgetDriver.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace testenv;

// The suite also creates the schema's "_empty" sibling once, for the folder test, and drops it
// with CASCADE when the suite ends.
class DBObjectViewTest : public PgSchemaTest {
protected:
  static void SetUpTestSuite() {
    PgSchemaTest::SetUpTestSuite();
    Admin().Exec(QString("CREATE SCHEMA %1_empty").arg(Schema()));
  }
  static void TearDownTestSuite() {
    Admin().Exec(QString("DROP SCHEMA IF EXISTS %1_empty CASCADE").arg(Schema()));
    PgSchemaTest::TearDownTestSuite();
  }

  // The DROP with CASCADE also removes view v, so its CREATE succeeds again on every test. "a""b"
  // is SQL quoting for a table whose name holds a double quote, and MixedCase keeps its case only
  // because it is quoted.
  void SetUp() override {
    for (const char *sql :
         {"DROP TABLE IF EXISTS %1.\"a\"\"b\", %1.\"MixedCase\" CASCADE",
          "CREATE TABLE %1.\"a\"\"b\" (id int)", "CREATE TABLE %1.\"MixedCase\" (id int)",
          "CREATE VIEW %1.v AS SELECT id FROM %1.\"MixedCase\""})
      Admin().Exec(QString(sql).arg(Schema()));
    // The factory's connection must be open before Refresh, which fills the schema box and tree
    // through the factory.
    ConnectToTestServer(Factory.GetConnection());
    Window.resize(300, 400);
    View.Refresh(&Factory);
    Window.show();
  }

  // The tree has a single root, with the Tables folder at index 0 and the Views folder at index 1.
  QTreeWidgetItem *Root() const { return Tree->topLevelItem(0); }
  QTreeWidgetItem *Folder(int index) const { return Root()->child(index); }
  // Names are sorted so that comparisons do not depend on the order in which the view lists the
  // objects.
  QStringList Names(QTreeWidgetItem *folder) const {
    QStringList names;
    for (int i = 0; i < folder->childCount(); ++i)
      names << folder->child(i)->text(0);
    names.sort();
    return names;
  }
  void Select(QTreeWidgetItem *item) { Tree->setCurrentItem(item); }
  // Returns nullptr when no node has that text. The table in TableCommandsFollowTheSelection
  // dereferences the result.
  QTreeWidgetItem *Node(int folder, const QString &name) const {
    for (int i = 0; i < Folder(folder)->childCount(); ++i)
      if (Folder(folder)->child(i)->text(0) == name)
        return Folder(folder)->child(i);
    return nullptr;
  }
  // to_regclass yields NULL for a missing relation instead of an error. The name must come quoted
  // as in SQL, for example "\"a\"\"b\"".
  bool TableExists(const QString &quotedName) {
    return !Admin()
                .Value(QString("SELECT to_regclass('%1.%2')").arg(Schema(), quotedName))
                .isNull();
  }

  // Window is the parent of every widget below, so they are deleted with it. View is declared last
  // so all of them exist when it is built. OwnEntry is added before View, and
  // ClearAndRefreshKeepOneSetOfEntries shows that View's five entries come ahead of it.
  TLogModulesScope Logging;
  TDBObjectFactory Factory{"PostgreSQL"};
  QWidget Window;
  QLabel *Label = new QLabel("Schema", &Window);
  QComboBox *SchemaBox = new QComboBox(&Window);
  QTreeWidget *Tree = new QTreeWidget(&Window);
  QMenu *Popup = new QMenu(&Window);
  QAction *OwnEntry = Popup->addAction("View/Edit Data");
  TDBObjectView View{Tree, Label, SchemaBox, Popup};
};

TEST_F(DBObjectViewTest, SchemaBoxAndTreeFollowTheChosenSchema) {
  ASSERT_NE(Root(), nullptr);
  // Before a schema is picked, the root shows the database name and the box shows public.
  EXPECT_EQ(Root()->text(0), PgServer::FromEnv().database);
  EXPECT_EQ(Folder(0)->text(0), "Tables");
  EXPECT_EQ(Folder(1)->text(0), "Views");
  EXPECT_EQ(Root()->data(0, Qt::UserRole).toInt(), TDBObjectView::RootImage);
  EXPECT_EQ(SchemaBox->currentText(), "public");
  EXPECT_TRUE(SchemaBox->isEnabled());
  EXPECT_GE(SchemaBox->findText(Schema()), 0);

  drive::Pick(SchemaBox, Schema());
  EXPECT_EQ(Root()->text(0), Schema());
  // The name holding a quote appears unescaped, as a"b.
  EXPECT_EQ(Names(Folder(0)), QStringList({"MixedCase", "a\"b"}));
  EXPECT_EQ(Names(Folder(1)), QStringList({"v"}));
  EXPECT_EQ(Folder(0)->child(0)->data(0, Qt::UserRole).toInt(), TDBObjectView::TableImage);
  EXPECT_EQ(Folder(1)->child(0)->data(0, Qt::UserRole).toInt(), TDBObjectView::ViewImage);
  EXPECT_EQ(Factory.GetDictionary()->CurrentSchemaName(), Schema());

  // An empty schema still shows an expand indicator on its Tables folder, although the folder has
  // no children.
  drive::Pick(SchemaBox, Schema() + "_empty");
  EXPECT_EQ(Folder(0)->childCount(), 0);
  EXPECT_EQ(Folder(0)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
}

TEST_F(DBObjectViewTest, TableCommandsFollowTheSelection) {
  drive::Pick(SchemaBox, Schema());
  // A table fills both getters and a view fills only GetSelectedTableOrView. A folder or the root
  // fills neither.
  const struct {
    QTreeWidgetItem *node;
    const char *table;
    const char *tableOrView;
  } cases[] = {{Node(0, "MixedCase"), "MixedCase", "MixedCase"},
               {Node(1, "v"), "", "v"},
               {Folder(0), "", ""},
               {Root(), "", ""}};
  for (const auto &c : cases) {
    Select(c.node);
    EXPECT_EQ(View.GetSelectedTable(), c.table) << c.node->text(0).toStdString();
    EXPECT_EQ(View.GetSelectedTableOrView(), c.tableOrView);
    // *c.table != 0 is true only for a non-empty name, so Drop is enabled only while a table is
    // selected.
    EXPECT_EQ(View.DropTableItem()->isEnabled(), *c.table != 0);
  }
  // Not wired yet: no window to show them.
  EXPECT_FALSE(View.CreateTableItem()->isEnabled());
  EXPECT_FALSE(View.ViewTableStructItem()->isEnabled());
  EXPECT_FALSE(View.ViewTableDataItem()->isEnabled());
  EXPECT_TRUE(View.RefreshItem()->isEnabled());
}

// With Cancel nothing changes. With Ok only a"b is dropped, and the tree loses it without a manual
// refresh. The prompt shows the unquoted name and offers Ok and Cancel.
TEST_F(DBObjectViewTest, DropAsksFirstAndDropsExactlyThatTable) {
  drive::Pick(SchemaBox, Schema());
  Select(Node(0, "a\"b"));
  TMessageRecorder boxes;
  boxes.Answer(TMsgAnswer::Cancel);
  View.DropTableItem()->trigger();
  EXPECT_EQ(boxes.Texts(), QStringList({"Drop table a\"b?"}));
  EXPECT_EQ(boxes.Requests().at(0).Buttons, TMsgButtons::OkCancel);
  EXPECT_TRUE(TableExists("\"a\"\"b\""));
  EXPECT_EQ(Names(Folder(0)), QStringList({"MixedCase", "a\"b"}));

  boxes.Answer(TMsgAnswer::Ok);
  View.DropTableItem()->trigger();
  EXPECT_FALSE(TableExists("\"a\"\"b\""));
  EXPECT_TRUE(TableExists("\"MixedCase\""));
  EXPECT_EQ(Names(Folder(0)), QStringList({"MixedCase"}));
}

// The five entries are View's own, followed by the fixture's entry. A Clear followed by a Refresh
// must not add a second set.
TEST_F(DBObjectViewTest, ClearAndRefreshKeepOneSetOfEntries) {
  const QStringList expected = {"Refresh",           "Create Table",    "Drop Table",
                                "View Table Struct", "View Table Data", "View/Edit Data"};
  auto captions = [this] {
    QStringList texts;
    for (QAction *action : Popup->actions())
      texts << action->text();
    return texts;
  };
  EXPECT_EQ(captions(), expected);
  // Clear empties the tree and the schema box and disables Refresh and Drop until the next
  // Refresh.
  View.Clear();
  EXPECT_EQ(Tree->topLevelItemCount(), 0);
  EXPECT_EQ(SchemaBox->count(), 0);
  EXPECT_FALSE(View.RefreshItem()->isEnabled());
  EXPECT_FALSE(View.DropTableItem()->isEnabled());
  EXPECT_EQ(View.GetSelectedSchema(), "");
  View.Refresh(&Factory);
  EXPECT_EQ(captions(), expected);
  EXPECT_EQ(View.RefreshItem()->toolTip(), "Refresh Object Tree");

  // "Please select a table." guards a direct call without a table.
  Select(Root());
  TMessageRecorder boxes;
  // Called directly with the root selected, DropTable answers with a message box instead of
  // dropping anything.
  View.DropTable();
  EXPECT_EQ(boxes.Texts(), QStringList({"Please select a table."}));
}
