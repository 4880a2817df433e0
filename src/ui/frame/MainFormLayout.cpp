// How the main window is laid out: its actions with their captions, hints
// and enable rules, the menus, the toolbar and the client area (the tree
// beside the tabs).
#include "ui/frame/MainForm.h"

#include "platform/core/Exception.h"
#include "ui/frame/StatementWait.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/SlotGuard.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Marks a table row as having no icon; CreateActions skips setIcon for it, and as the first custom
// value it lies past every standard pixmap the table names.
constexpr QStyle::StandardPixmap NoIcon = QStyle::SP_CustomBase;

// Every action of the menus and the toolbar: its handle, objectName, caption,
// hint, when it is enabled, whether it needs the connection free, and its icon.
const TMainForm::TActionSpec ActionSpecs[] = {
    {TMainAction::Logon, "actLogon", "Log On", "LogOn", TMainForm::TNeeds::LoggedOff, true,
     QStyle::SP_DialogYesButton},
    {TMainAction::Logoff, "actLogoff", "Log Off", "LogOff", TMainForm::TNeeds::LoggedOn, true,
     QStyle::SP_DialogNoButton},
    {TMainAction::NewSql, "actNewSql", "Query", "Open Sql Window", TMainForm::TNeeds::LoggedOn,
     true, QStyle::SP_FileDialogNewFolder},
    {TMainAction::EditData, "actEditData", "View/Edit Data", "", TMainForm::TNeeds::LoggedOn, true,
     QStyle::SP_FileDialogContentsView},
    {TMainAction::Open, "actOpen", "Open Sql", "Open Sql File", TMainForm::TNeeds::LoggedOn, true,
     QStyle::SP_DialogOpenButton},
    {TMainAction::Exit, "actExit", "Exit", "", TMainForm::TNeeds::Nothing, false, NoIcon},
    {TMainAction::ImportLob, "actImportLob", "Import LOB", "Import LOB",
     TMainForm::TNeeds::LoggedOn, true, QStyle::SP_ArrowDown},
    {TMainAction::ExportLob, "actExportLob", "Export LOB", "Export LOB",
     TMainForm::TNeeds::LoggedOn, true, QStyle::SP_ArrowUp},
    {TMainAction::MergeLOBs, "actMergeLOBs", "Merge LOBs to a file", "Merge LOBs to a file",
     TMainForm::TNeeds::LoggedOn, true, NoIcon},
    {TMainAction::OpenImportTask, "actOpenImportTask", "Import Lob Task", "",
     TMainForm::TNeeds::LoggedOn, true, NoIcon},
    {TMainAction::OpenExportTask, "actOpenExportTask", "Export Lob Task", "",
     TMainForm::TNeeds::LoggedOn, true, NoIcon},
    {TMainAction::CreateBatchFile, "actCreateBatchFile", "Create Batch File", "",
     TMainForm::TNeeds::LoggedOn, false, NoIcon},
    {TMainAction::TaskList, "btnTaskList", "Task List", "Select Task", TMainForm::TNeeds::LoggedOn,
     true, QStyle::SP_FileDialogListView},
    {TMainAction::Refresh, "mniRefresh", "Refresh", "", TMainForm::TNeeds::NeverEnabled, false,
     NoIcon},
    {TMainAction::ViewStruct, "mniViewStruct", "View Table Info", "",
     TMainForm::TNeeds::NeverEnabled, false, NoIcon},
    {TMainAction::CreateTable, "CreateTable1", "Create Table", "", TMainForm::TNeeds::NeverEnabled,
     false, NoIcon},
    {TMainAction::DropTable, "DropTable2", "Drop Table", "", TMainForm::TNeeds::NeverEnabled, false,
     NoIcon},
    {TMainAction::ScheduledTasks, "ScheduledTasks1", "Scheduled Tasks", "",
     TMainForm::TNeeds::Nothing, false, NoIcon},
    {TMainAction::Options, "Options1", "Options", "", TMainForm::TNeeds::Nothing, false, NoIcon},
    {TMainAction::Content, "mniContent", "Content", "", TMainForm::TNeeds::Nothing, false, NoIcon},
    {TMainAction::Homepage, "mniHomepage", "Homepage", "", TMainForm::TNeeds::Nothing, false,
     NoIcon},
    {TMainAction::Email, "mniEmail", "Support Email", "", TMainForm::TNeeds::Nothing, false,
     NoIcon},
    {TMainAction::ShowLog, "ShowLog1", "Show Log", "", TMainForm::TNeeds::Nothing, false, NoIcon},
    {TMainAction::Upgrade, "Upgrade1", "Check Latest Version", "", TMainForm::TNeeds::Nothing,
     false, NoIcon},
    {TMainAction::About, "mniAbout", "About", "", TMainForm::TNeeds::Nothing, false, NoIcon},
};

} // namespace

// Makes one QAction per ActionSpecs row, parented to the window and stored in FActions at the
// index of its enum value, so Action(TMainAction) is a plain array lookup. Each starts disabled
// whatever its rule: only UpdateActionStates turns one on, and only once WireAction has given it a
// handler.
void TMainForm::CreateActions() {
  QStyle *style = this->style();
  for (const TActionSpec &spec : ActionSpecs) {
    auto *action = new QAction(QString::fromLatin1(spec.caption), this);
    action->setObjectName(QString::fromLatin1(spec.name));
    // An empty hint leaves tool tip and status tip unset, so Qt falls back to the caption for the
    // tool tip.
    if (*spec.hint) {
      action->setToolTip(QString::fromLatin1(spec.hint));
      action->setStatusTip(QString::fromLatin1(spec.hint));
    }
    if (spec.icon != NoIcon)
      action->setIcon(style->standardIcon(spec.icon));
    action->setEnabled(false);
    FActions[size_t(spec.action)] = action;
  }
  // Follows the statements' wait by itself, whatever the logon state; its key
  // reaches it from every window of the tabs.
  FStop = NewStopAction(this);
  // Esc also stops through the application-wide filter that NewStopAction installs, which catches
  // the key where this shortcut would not reach.
  FStop->setShortcut(QKeySequence(Qt::Key_Escape));
}

// Menus hold the very QActions of FActions, not copies, so enabling one in UpdateActionStates
// changes its menu entry and toolbar button together.
void TMainForm::CreateMenus() {
  auto add = [this](QMenu *menu, TMainAction action) { menu->addAction(Action(action)); };
  QMenuBar *bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));

  QMenu *file = Named(bar->addMenu(QStringLiteral("File")), QStringLiteral("File1"));
  add(file, TMainAction::NewSql);
  add(file, TMainAction::Open);
  mniLoadTask = Named(file->addMenu(QStringLiteral("Load Task")), QStringLiteral("mniLoadTask"));
  // The submenu's entry is an action parented to the menu, so naming it lets Action(QString),
  // which searches all descendants, find "mniLoadTask". It starts disabled; UpdateActionStates
  // decides it from then on.
  mniLoadTask->menuAction()->setObjectName(QStringLiteral("mniLoadTask"));
  mniLoadTask->menuAction()->setEnabled(false);
  add(mniLoadTask, TMainAction::OpenImportTask);
  add(mniLoadTask, TMainAction::OpenExportTask);
  add(file, TMainAction::Exit);

  QMenu *database = Named(bar->addMenu(QStringLiteral("Database")), QStringLiteral("mniDatabase"));
  add(database, TMainAction::Logon);
  add(database, TMainAction::Logoff);

  QMenu *table = Named(bar->addMenu(QStringLiteral("Table")), QStringLiteral("able1"));
  add(table, TMainAction::Refresh);
  add(table, TMainAction::EditData);
  add(table, TMainAction::ViewStruct);
  add(table, TMainAction::CreateTable);
  add(table, TMainAction::DropTable);

  QMenu *tools = Named(bar->addMenu(QStringLiteral("Tools")), QStringLiteral("tools1"));
  for (const TMainAction action :
       {TMainAction::ImportLob, TMainAction::ExportLob, TMainAction::MergeLOBs,
        TMainAction::CreateBatchFile, TMainAction::ScheduledTasks, TMainAction::Options})
    add(tools, action);

  QMenu *help = Named(bar->addMenu(QStringLiteral("Help")), QStringLiteral("Help1"));
  add(help, TMainAction::Content);
  help->addSeparator();
  add(help, TMainAction::Homepage);
  add(help, TMainAction::Email);
  help->addSeparator();
  add(help, TMainAction::ShowLog);
  add(help, TMainAction::Upgrade);
  add(help, TMainAction::About);

  pmTree = Named(new QMenu(this), QStringLiteral("pmTree"));
  // A separate action with the same caption, not the shared EditData one, so the popup entry
  // itself never greys out; a click passes on only while EditData is enabled, which keeps the
  // logon and statement-wait rules in force.
  pmiEditData = Named(new QAction(Action(TMainAction::EditData)->text(), pmTree), "pmiEditData");
  connect(pmiEditData, &QAction::triggered, this, Guarded([this] {
            if (Action(TMainAction::EditData)->isEnabled())
              Action(TMainAction::EditData)->trigger();
          }));
  pmTree->addAction(pmiEditData);
  add(pmTree, TMainAction::ImportLob);
  add(pmTree, TMainAction::ExportLob);
}

// Rows with a null button name become separators. Each other row adds its action and names the
// tool button that the toolbar made for it, giving it a minimum size of 79 by 36; Stop sits here
// beside the shared actions.
void TMainForm::CreateToolBar() {
  QToolBar *toolBar = Named(addToolBar(QStringLiteral("ToolBar1")), QStringLiteral("ToolBar1"));
  toolBar->setMovable(false);
  toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  const struct {
    const char *button;
    QAction *action;
  } buttons[] = {{"tbLogon", Action(TMainAction::Logon)},
                 {"tbLogoff", Action(TMainAction::Logoff)},
                 {nullptr, nullptr},
                 {"tbOpen", Action(TMainAction::Open)},
                 {"ToolButton2", Action(TMainAction::EditData)},
                 {"tbNewSql", Action(TMainAction::NewSql)},
                 {"btnImportLob", Action(TMainAction::ImportLob)},
                 {"btnExportLob", Action(TMainAction::ExportLob)},
                 {"btnStop", FStop},
                 {nullptr, nullptr},
                 {"btnTaskList", Action(TMainAction::TaskList)}};
  for (const auto &b : buttons) {
    if (!b.button) {
      toolBar->addSeparator();
      continue;
    }
    QAction *action = b.action;
    toolBar->addAction(action);
    // widgetForAction may give null, in which case the button keeps no name or size.
    if (QWidget *widget = toolBar->widgetForAction(action)) {
      widget->setObjectName(QString::fromLatin1(b.button));
      widget->setMinimumSize(79, 36);
    }
  }
}

// The left pane holds the schema row above the tree, the right pane the tabs; stretch factor 1 on
// pane 1 gives the tabs all extra width when the window grows, and the panes start at 233 and 629
// pixels.
void TMainForm::CreateClientArea() {
  auto *splitter = Named(new QSplitter(Qt::Horizontal, this), QStringLiteral("Splitter1"));
  auto *pnlBg = Named(new QWidget(splitter), QStringLiteral("pnlBg"));
  auto *pnlSchema = Named(new QWidget(pnlBg), QStringLiteral("pnlSchema"));
  lblSchema = Named(new QLabel(QStringLiteral("Schema"), pnlSchema), QStringLiteral("lblSchema"));
  cbbSchema = Named(new QComboBox(pnlSchema), QStringLiteral("cbbSchema"));
  // The schema box starts disabled, as the window starts logged off.
  cbbSchema->setEnabled(false);
  auto *schemaLayout = new QHBoxLayout(pnlSchema);
  schemaLayout->setContentsMargins(2, 2, 2, 2);
  schemaLayout->addWidget(lblSchema);
  schemaLayout->addWidget(cbbSchema, 1);
  tvDB = Named(new QTreeWidget(pnlBg), QStringLiteral("tvDB"));
  // With a custom policy the tree emits customContextMenuRequested with the point in its own
  // coordinates, which pmTreePopup receives.
  tvDB->setContextMenuPolicy(Qt::CustomContextMenu);
  auto *bgLayout = new QVBoxLayout(pnlBg);
  bgLayout->setContentsMargins(0, 0, 0, 0);
  bgLayout->addWidget(pnlSchema);
  bgLayout->addWidget(tvDB, 1);
  pgcChild = Named(new QTabWidget(splitter), QStringLiteral("pgcChild"));
  pgcChild->setDocumentMode(true);
  splitter->addWidget(pnlBg);
  splitter->addWidget(pgcChild);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({233, 629});
  setCentralWidget(splitter);
  connect(tvDB, &QWidget::customContextMenuRequested, this,
          Guarded([this](const QPoint &pos) { pmTreePopup(pos); }));
}

// Returns the first match of a recursive search over all the window's descendant actions, so menu
// entries and "actStop" are found too; when two share a name, the search order picks one. No match
// raises EQuenbyError naming the wanted name and this window's objectName.
QAction *TMainForm::Action(const QString &name) const {
  for (QAction *action : findChildren<QAction *>(name))
    return action;
  throw EQuenbyError(QStringLiteral("Can not find '%1' in '%2'").arg(name, objectName()));
}

// A linear search of the table; an enum value with no row gives an empty string.
QString TMainForm::ActionName(TMainAction action) {
  for (const TActionSpec &spec : ActionSpecs)
    if (spec.action == action)
      return QString::fromLatin1(spec.name);
  return {};
}

QAction *TMainForm::Action(TMainAction action) const {
  return FActions[size_t(action)];
}

// True only for rows that both use the connection and need the logon: Logoff gives true, Logon
// false (it needs LoggedOff), and CreateBatchFile false (it does not use the connection). A value
// with no row gives false.
bool TMainForm::ActionNeedsConnection(TMainAction action) {
  for (const TActionSpec &spec : ActionSpecs)
    if (spec.action == action)
      return spec.connection && spec.needs == TNeeds::LoggedOn;
  return false;
}

bool TMainForm::Enabled(TNeeds needs, bool connection) const {
  // What runs statements on the shared connection, or replaces or closes it,
  // is disabled while a statement waits: a second statement from a nested
  // event would be refused, and closing the connection under the waiting one
  // would pull it away.
  if (connection && StatementRunning())
    return false;
  // Every Nothing row has connection false, so it stays enabled even while a statement waits;
  // NeverEnabled leaves the switch and gives false.
  switch (needs) {
  case TNeeds::LoggedOff:
    return !FLoggedOn;
  case TNeeds::LoggedOn:
    return FLoggedOn;
  case TNeeds::Nothing:
    return true;
  case TNeeds::NeverEnabled:
    break;
  }
  return false;
}

// An action is on only when wired and its rule holds. For example, NewSql when wired and logged on
// is enabled, goes off while a statement waits, and is back when it ends; Refresh stays off even
// when wired.
void TMainForm::UpdateActionStates() {
  for (const TActionSpec &spec : ActionSpecs)
    Action(spec.action)->setEnabled(IsWired(spec.action) && Enabled(spec.needs, spec.connection));
  // The Load Task entry follows the LoggedOn rule with the connection flag, and it needs at least
  // one of its two entries wired, so it never opens onto a submenu where nothing can run.
  mniLoadTask->menuAction()->setEnabled(
      Enabled(TNeeds::LoggedOn, true) &&
      (IsWired(TMainAction::OpenImportTask) || IsWired(TMainAction::OpenExportTask)));
}
