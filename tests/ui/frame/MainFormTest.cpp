// The main window's states before and after log on and log off, its caption,
// and the actions that later windows wire.

#include "ui/frame/MainForm.h"

#include "app/DebugHelper.h"
#include "app/Quenby.h"
#include "db/DBConnection.h"
#include "db/DBObjectFactory.h"
#include "ui/frame/DBObjectView.h"
#include "ui/frame/QuenbyFormManager.h"
#include "ui/logon/PostgresLogonForm.h"

#include "support/QtPrint.h"
#include "ui/GuiFixture.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace testenv;

namespace {

// The eight actions that must stay disabled until logon; after logon each is checked again against
// DialogActions and the three query-window actions.
const char *const LaterActions[] = {"actNewSql",         "actOpen",          "actEditData",
                                    "actExportLob",      "actImportLob",     "actMergeLOBs",
                                    "actOpenImportTask", "actOpenExportTask"};

// Wired by the main window itself: enabled once logged on.
const QStringList DialogActions = {"actExportLob", "actImportLob", "actMergeLOBs",
                                   "actOpenImportTask", "actOpenExportTask"};

// Looks the action up by its object name through TMainForm::Action and reports its enabled state.
bool Enabled(const TMainForm &form, const char *name) {
  return form.Action(name)->isEnabled();
}

// Records whether the connection was still open when the window closed.
class ConnectionWatcher : public QWidget {
public:
  explicit ConnectionWatcher(QWidget *parent) : QWidget(parent) {}
  // Runs when the tab holding this widget is destroyed. It records whether the shared factory's
  // connection was still open at that moment, which shows whether log off closes tabs before it
  // disconnects.
  ~ConnectionWatcher() override {
    OpenWhenClosed = TQuenby::Instance().DBObjectFactory()->GetConnection().Connected();
  }
  // Static, so the value outlives the widget and can be read after log off. It starts false, so if
  // the destructor never runs, the check at the end of the first test fails.
  static inline bool OpenWhenClosed = false;
};

} // namespace

TEST(MainFormTest, LogsOnAtFirstShowingAndOffAgain) {
  const PgServer server = PgServer::FromEnv();
  guitest::RunGui([&](TPGQuenby &) {
    TMainForm form;
    EXPECT_EQ(form.windowTitle(), "Quenby");
    EXPECT_TRUE(Enabled(form, "actLogon"));
    EXPECT_FALSE(Enabled(form, "actLogoff"));
    EXPECT_TRUE(Enabled(form, "ShowLog1"));
    EXPECT_TRUE(Enabled(form, "actExit"));
    // Before logon, every action in LaterActions must be disabled.
    for (const char *name : LaterActions)
      EXPECT_FALSE(Enabled(form, name)) << name;
    EXPECT_EQ(form.Action("actExportLob")->text(), "Export LOB");
    EXPECT_EQ(form.Action("actNewSql")->toolTip(), "Open Sql Window");
    EXPECT_FALSE(drive::Find<QComboBox>(&form, "cbbSchema")->isEnabled());

    int exports = 0;
    // Wiring a handler while logged off must not enable the action; it becomes enabled only once
    // logged on.
    form.WireAction(TMainAction::ExportLob, [&] { ++exports; });
    EXPECT_FALSE(Enabled(form, "actExportLob")) << "wired, but logged off";

    // Kept in a named variable so it lives across form.show(), which opens the logon dialog at the
    // window's first showing.
    const auto logon = guitest::LogOnThroughTheDialog();
    form.show();
    ASSERT_TRUE(drive::WaitFor([&] { return form.LoggedOn(); }));

    // The caption fills %1 and %2 with user and host, then %3 with the port and %4 with the
    // database. For example, user u, host h, port 5432 and database d give "PGQuenby -- PostgreSQL
    // (u@h:5432:d)".
    EXPECT_EQ(form.windowTitle(), QString("PGQuenby -- PostgreSQL (%1@%2:%3:%4)")
                                      .arg(server.user, server.host)
                                      .arg(server.port)
                                      .arg(server.database));
    EXPECT_FALSE(Enabled(form, "actLogon"));
    EXPECT_TRUE(Enabled(form, "actLogoff"));
    EXPECT_TRUE(Enabled(form, "actExportLob"));
    // The query window's three ways in are wired by the window itself.
    const QStringList queryActions{"actNewSql", "actOpen", "actEditData"};
    // Every current entry of LaterActions is in one of the two lists, so all eight must now be
    // enabled. The else branch catches an entry added later without wiring.
    for (const char *name : LaterActions) {
      if (DialogActions.contains(name) || queryActions.contains(name))
        EXPECT_TRUE(Enabled(form, name)) << name;
      else
        EXPECT_FALSE(Enabled(form, name)) << name << " pretends to work";
    }
    EXPECT_TRUE(drive::Find<QComboBox>(&form, "cbbSchema")->isEnabled());
    auto *tree = drive::Find<QTreeWidget>(&form, "tvDB");
    // After logon the tree holds one root, named after the database, with exactly two children:
    // Tables, then Views.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), server.database);
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Tables");
    EXPECT_EQ(tree->topLevelItem(0)->child(1)->text(0), "Views");
    drive::Trigger(form.Action("actExportLob"));
    EXPECT_EQ(exports, 1);

    // Two tabs are opened so that log off has more than one to close. The ConnectionWatcher tab
    // reports the connection state at the moment it closes.
    ASSERT_NE(form.FormManager().NewMDIForm<ConnectionWatcher>("Query"), nullptr);
    form.FormManager().NewMDIForm<QWidget>("Query");
    drive::Trigger(form.Action("actLogoff"));
    EXPECT_FALSE(form.LoggedOn());
    EXPECT_TRUE(ConnectionWatcher::OpenWhenClosed) << "tabs close before the connection";
    EXPECT_EQ(drive::Find<QTabWidget>(&form, "pgcChild")->count(), 0);
    // Log off also empties the tree and the schema list.
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_EQ(drive::Find<QComboBox>(&form, "cbbSchema")->count(), 0);
    EXPECT_FALSE(drive::Find<QComboBox>(&form, "cbbSchema")->isEnabled());
    EXPECT_EQ(form.windowTitle(), "PGQuenby -- Not Logged On");
    EXPECT_TRUE(Enabled(form, "actLogon"));
    EXPECT_FALSE(Enabled(form, "actLogoff"));
    EXPECT_FALSE(Enabled(form, "actExportLob"));
    EXPECT_FALSE(TQuenby::Instance().DBObjectFactory()->GetConnection().Connected());
  });
  EXPECT_TRUE(guitest::Reports().isEmpty());
}

// The logon dialog is rejected through the OnModal handler instead of being filled in.
TEST(MainFormTest, ACancelledLogonLeavesTheWindowLoggedOff) {
  guitest::RunGui([&](TPGQuenby &) {
    TMainForm form;
    const auto logon =
        drive::OnModal<TPostgresLogonForm>([](TPostgresLogonForm &dialog) { dialog.reject(); });
    form.show();
    // First waits until the dialog's modal loop has ended, then processes pending events so that
    // the window's reaction is finished before its state is checked.
    ASSERT_TRUE(drive::WaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    QCoreApplication::processEvents();
    // A cancelled logon keeps the initial caption, not the "Not Logged On" one that log off sets.
    EXPECT_EQ(form.windowTitle(), "Quenby");
    EXPECT_TRUE(Enabled(form, "actLogon"));
    EXPECT_FALSE(Enabled(form, "actLogoff"));
    EXPECT_FALSE(form.LoggedOn());
    // Showing the window again does not log on again.
    form.hide();
    // A second showing must not open the logon dialog, so no modal widget may be active
    // afterwards.
    form.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  });
}

TEST(MainFormTest, TreePopupLogViewerAndWiring) {
  guitest::RunGui([&](TPGQuenby &) {
    TMainForm form;
    const auto logon = guitest::LogOnThroughTheDialog();
    form.show();
    ASSERT_TRUE(drive::WaitFor([&] { return form.LoggedOn(); }));

    // "View/Edit Data" in the tree's popup shows only for a table or view.
    auto *tree = drive::Find<QTreeWidget>(&form, "tvDB");
    auto *popup = drive::Find<QMenu>(&form, "pmTree");
    auto *editData = drive::Find<QAction>(popup, "pmiEditData");
    QTreeWidgetItem *root = tree->topLevelItem(0);
    // Scrolls first so that the item's visual rect is on screen, then emits the tree's
    // context-menu signal at its centre. It hides the popup so that the next right-click starts
    // from a closed menu.
    auto rightClick = [&](QTreeWidgetItem *item) {
      tree->scrollToItem(item);
      emit tree->customContextMenuRequested(tree->visualItemRect(item).center());
      EXPECT_TRUE(popup->isVisible());
      popup->hide();
    };
    rightClick(root);
    EXPECT_FALSE(editData->isVisible());
    EXPECT_EQ(tree->currentItem(), root);
    auto *schemas = drive::Find<QComboBox>(&form, "cbbSchema");
    // Picking information_schema fills Views with that schema's views, so the Views node has at
    // least one child to right-click.
    drive::Pick(schemas, "information_schema");
    QTreeWidgetItem *views = root->child(1);
    ASSERT_GT(views->childCount(), 0);
    rightClick(views->child(0));
    EXPECT_TRUE(editData->isVisible());
    EXPECT_TRUE(editData->isEnabled());

    // One handler per action: wiring again replaces it.
    int first = 0, second = 0;
    form.WireAction(TMainAction::MergeLOBs, [&] { ++first; });
    // The second call replaces the first handler, so triggering the action counts only in second.
    form.WireAction(TMainAction::MergeLOBs, [&] { ++second; });
    drive::Trigger(form.Action("actMergeLOBs"));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    QString log;
    // The handler copies the log text and then rejects the viewer, so the modal loop started by
    // ShowLog1 returns.
    const auto dialog = drive::OnModal<QDialog>([&](QDialog &viewer) {
      log = drive::Find<QPlainTextEdit>(&viewer, "memLog")->toPlainText();
      viewer.reject();
    });
    drive::Trigger(form.Action("ShowLog1"));
    EXPECT_TRUE(log.contains("Start PGQuenby"));
  });
  EXPECT_TRUE(guitest::Reports().isEmpty());
}

TEST(MainFormTest, ALogonWhoseRecentEntryCannotBeSavedStillSucceeds) {
  guitest::RunGui([&](TPGQuenby &app) {
    TempDir dir;
    WriteAll(dir.File("not-a-folder"), "x");
    // The configuration folder cannot be made below a file, not even by root.
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    // Points XDG_CONFIG_HOME at a regular file, so the configuration folder cannot be created
    // beneath it and saving the recent connection fails.
    qputenv("XDG_CONFIG_HOME", dir.File("not-a-folder").toUtf8());
    const auto logon = guitest::LogOnThroughTheDialog();
    EXPECT_TRUE(app.Logon());
    // Restored before the log check, so code that runs after the logon sees the earlier value.
    qputenv("XDG_CONFIG_HOME", old);
    EXPECT_TRUE(TDebugHelper::GetLog().contains("The recent connection was not saved"));
  });
  EXPECT_TRUE(guitest::Reports().isEmpty());
}
