// The main window's ways into the query window: "Query", "Open Sql" and
// "View/Edit Data" from the toolbar, the menu, the tree's popup and a double
// click in the tree.

#include "ui/frame/MainForm.h"

#include "platform/data/PgDataSet.h"
#include "ui/logon/PostgresLogonForm.h"
#include "ui/sql/SqlForm.h"
#include "ui/toolkit/FileDialogs.h"
#include "ui/toolkit/MessageService.h"

#include "support/QtPrint.h"
#include "ui/GuiFixture.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

using namespace testenv;

namespace {

class SqlWindowsTest : public PgSchemaTest {
protected:
  // Runs body in a logged-on main window.
  void WithMainWindow(const std::function<void(TMainForm &)> &body) {
    guitest::WithLoggedOnMainWindow(body);
  }

  static QTabWidget *Tabs(const TMainForm &form) {
    return drive::Find<QTabWidget>(&form, "pgcChild");
  }
  // The query window of the active tab.
  static TSqlForm *ActiveSqlForm(const TMainForm &form) {
    QWidget *sheet = Tabs(form)->currentWidget();
    return sheet ? sheet->findChild<TSqlForm *>() : nullptr;
  }
  static QString ActiveCaption(const TMainForm &form) {
    return Tabs(form)->tabText(Tabs(form)->currentIndex());
  }
  // The node of a table or view of the test's schema.
  static QTreeWidgetItem *Node(TMainForm &form, int folder, const QString &name) {
    drive::Pick(&form, "cbbSchema", Schema());
    QTreeWidgetItem *parent =
        drive::Find<QTreeWidget>(&form, "tvDB")->topLevelItem(0)->child(folder);
    for (int i = 0; i < parent->childCount(); ++i)
      if (parent->child(i)->text(0) == name)
        return parent->child(i);
    ADD_FAILURE() << "no node " << name.toStdString();
    return nullptr;
  }
};

} // namespace

TEST_F(SqlWindowsTest, QueryAndOpenSqlOpenTabs) {
  const TempDir dir;
  WriteAll(dir.File("q.sql"), "select 42 as answer;\n");
  WithMainWindow([&](TMainForm &form) {
    drive::Click(&form, "tbNewSql");
    ASSERT_EQ(Tabs(form)->count(), 1);
    EXPECT_EQ(ActiveCaption(form), "Query");
    ASSERT_NE(ActiveSqlForm(form), nullptr);
    drive::Trigger(form.Action("actNewSql")); // the File menu's entry
    EXPECT_EQ(Tabs(form)->count(), 2);

    TFileDialogRecorder dialogs;
    dialogs.Answer(dir.File("q.sql"));
    drive::Click(&form, "tbOpen");
    ASSERT_EQ(dialogs.Requests().size(), 1);
    EXPECT_EQ(dialogs.Requests().first().Filter, "Sql file (*.sql)|*.sql|All (*.*)|*.*");
    ASSERT_EQ(Tabs(form)->count(), 3);
    EXPECT_EQ(ActiveCaption(form), "Open Sql");
    TSqlForm *opened = ActiveSqlForm(form);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(drive::Find<QsciScintilla>(opened, "edtSql")->text(), "select 42 as answer;\n");
    EXPECT_FALSE(opened->DataSet().Active()) << "an opened file is not run";

    drive::Trigger(form.Action("actOpen")); // cancelled: no tab
    EXPECT_EQ(Tabs(form)->count(), 3);
  });
}

// The main window's Open Sql reads a file that is not UTF-8 as the query
// window's own Open Sql File does: every byte a character, and the new
// window's memo says how the file was read.
TEST_F(SqlWindowsTest, OpenSqlKeepsEveryCharacterOfAFileThatIsNotUtf8) {
  const TempDir dir;
  WriteAll(dir.File("dump.sql"), "SET client_encoding = 'LATIN1';\nselect 'caf\xE9';\n");
  WithMainWindow([&](TMainForm &form) {
    TFileDialogRecorder dialogs;
    dialogs.Answer(dir.File("dump.sql"));
    drive::Click(&form, "tbOpen");
    TSqlForm *opened = ActiveSqlForm(form);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(drive::Find<QsciScintilla>(opened, "edtSql")->text(),
              QString::fromUtf8("SET client_encoding = 'LATIN1';\nselect 'café';\n"));
    const QString memo = drive::Find<QPlainTextEdit>(opened, "memInfo")->toPlainText();
    EXPECT_TRUE(memo.contains(QString("Line 1 of \"%1\" sets client_encoding to LATIN1: the text "
                                      "after it was read as LATIN1")
                                  .arg(dir.File("dump.sql"))))
        << memo.toStdString();
    EXPECT_FALSE(opened->DataSet().Active()) << "an opened file is not run";

    // A file that cannot be read is one plain box, and no window.
    const int tabs = Tabs(form)->count();
    WriteAll(dir.File("nul.sql"), QByteArray("select 1\0;", 10));
    dialogs.Answer(dir.File("nul.sql"));
    TMessageRecorder messages;
    drive::Click(&form, "tbOpen");
    EXPECT_EQ(messages.Texts(),
              QStringList{QString("The file \"%1\" holds a NUL character, which no SQL text can "
                                  "hold, after \"select 1\": it was not opened.")
                              .arg(dir.File("nul.sql"))});
    EXPECT_EQ(Tabs(form)->count(), tabs);
  });
}

TEST_F(SqlWindowsTest, EditDataShowsTheRowsOfTheSelectedTableOrView) {
  Admin().Exec(QString("create table %1.\"a\"\"b\" (id int primary key, v text)").arg(Schema()));
  Admin().Exec(QString("insert into %1.\"a\"\"b\" values (1, 'one'), (2, 'two')").arg(Schema()));
  Admin().Exec(QString("create view %1.ab_view as select v from %1.\"a\"\"b\"").arg(Schema()));
  WithMainWindow([&](TMainForm &form) {
    {
      TMessageRecorder messages;
      drive::Trigger(form.Action("actEditData"));
      EXPECT_EQ(messages.Texts(), QStringList{"Please select a table or view."});
    }
    EXPECT_EQ(Tabs(form)->count(), 0);

    // The toolbar button, on a table whose name holds a double quote.
    auto *tree = drive::Find<QTreeWidget>(&form, "tvDB");
    tree->setCurrentItem(Node(form, 0, "a\"b"));
    drive::Click(&form, "ToolButton2");
    ASSERT_EQ(Tabs(form)->count(), 1);
    EXPECT_EQ(ActiveCaption(form), "Edit a\"b");
    TSqlForm *table = ActiveSqlForm(form);
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->GridShown());
    EXPECT_EQ(table->DataSet().FetchedCount(), 2);
    EXPECT_TRUE(table->DataSet().CanModify());
    EXPECT_EQ(table->StatusSimpleText().section(' ', 0, 1), "2 records,");

    // The tree's popup entry, on a view.
    tree->setCurrentItem(Node(form, 1, "ab_view"));
    auto *popup = drive::Find<QMenu>(&form, "pmTree");
    emit tree->customContextMenuRequested(tree->visualItemRect(tree->currentItem()).center());
    auto *entry = drive::Find<QAction>(popup, "pmiEditData");
    EXPECT_TRUE(entry->isVisible());
    drive::Trigger(entry);
    popup->hide();
    ASSERT_EQ(Tabs(form)->count(), 2);
    EXPECT_EQ(ActiveCaption(form), "Edit ab_view");
    EXPECT_EQ(ActiveSqlForm(form)->DataSet().FetchedCount(), 2);

    // A double click in the tree.
    QTreeWidgetItem *node = Node(form, 0, "a\"b");
    tree->setCurrentItem(node);
    emit tree->itemDoubleClicked(node, 0);
    ASSERT_EQ(Tabs(form)->count(), 3);
    EXPECT_EQ(ActiveCaption(form), "Edit a\"b");
  });
}
