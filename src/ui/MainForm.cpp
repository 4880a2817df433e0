/*
 * Builds the main window and keeps its actions in step with the connection. Actions are QActions
 * created by object name, each with a Needs entry. The menus, toolbar, tree popup and dialog
 * wiring all look them up by that name through Action, which throws on an unknown one. An action
 * is enabled only after a handler is wired to it and only while its Needs rule holds; the names in
 * ConnectionActions also need no statement to be waiting. Log on, log off and a lost connection
 * each close the tab windows first and end in UpdateActionStates, and a logon counter lets reports
 * from an earlier connection be ignored.
 */
#include "ui/MainForm.h"

#include "app/Log.h"
#include "app/Quenby.h"
#include "db/DBConnection.h"
#include "db/DBDictionary.h"
#include "db/DBFacade.h"
#include "db/DBObjectFactory.h"
#include "platform/core/Exception.h"
#include "platform/data/PgActivity.h"
#include "platform/data/PgConnection.h"
#include "ui/DBObjectView.h"
#include "ui/DialogActions.h"
#include "ui/DialogFactory.h"
#include "ui/QuenbyFormManager.h"
#include "ui/SqlForm.h"
#include "ui/StatementWait.h"
#include "ui/TableCommands.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/FileDialogs.h"
#include "ui/toolkit/MessageService.h"
#include "ui/toolkit/SlotGuard.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// What runs statements on the shared connection, or replaces or closes it:
// disabled while a statement waits, since a second statement from a nested
// event would be refused and closing the connection under the waiting one
// would pull it away.
const QSet<QString> ConnectionActions = {"actLogon",          "actLogoff",    "actNewSql",
                                         "actEditData",       "actOpen",      "actImportLob",
                                         "actExportLob",      "actMergeLOBs", "actOpenImportTask",
                                         "actOpenExportTask", "btnTaskList",  "mniLoadTask"};

const QString LostMessage =
    QStringLiteral("The connection to the database was lost: %1\n\nThe program is now logged off; "
                   "Log On connects again.");

// How often a lost connection is looked at again while the window cannot go
// logged off yet.
constexpr int LostRetryMs = 50;

} // namespace

// Order matters here. The actions exist before the menus and toolbar that fetch them by name, and
// the client area exists before the tree view that takes its widgets. The tree view exists before
// any WireAction call, because wiring actEditData sets the view's OnEditData. The dialog factory
// comes last, and its wiring goes through WireAction like the rest.
TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent), DBFacade(std::make_unique<TDBFacade>()) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Quenby"));
  resize(862, 606);
  FDBObjectFactory = TQuenby::Instance().DBObjectFactory();
  DBFacade->SetDBObjectFactory(FDBObjectFactory);
  CreateActions();
  CreateClientArea();
  CreateMenus();
  CreateToolBar();
  FFormManager = std::make_unique<TQuenbyFormManager>(this, pgcChild);
  FDBObjectView = new TDBObjectView(tvDB, lblSchema, cbbSchema, pmTree, this);
  FDBObjectView->setObjectName(QStringLiteral("DBObjectView"));
  // The commands read FDBObjectFactory through this source each time they run, so they see
  // whatever the member holds then.
  const TFactorySource factory = [this] { return FDBObjectFactory; };
  FDBObjectView->OnCreateTable = CreateTableCommand(factory);
  FDBObjectView->OnViewTableStruct = ViewTableStructCommand(factory);

  // Actions start disabled, and a wired handler is what lets UpdateActionStates enable one. Any
  // name from CreateActions left out here and in WireDialogActions stays grey whatever the logon
  // state.
  WireAction(QStringLiteral("actLogon"), [this] { actLogonExecute(); });
  WireAction(QStringLiteral("actLogoff"), [this] { actLogoffExecute(); });
  WireAction(QStringLiteral("actExit"), [this] { close(); });
  WireAction(QStringLiteral("ShowLog1"), [this] { FFormManager->ShowLogViewer(); });
  WireAction(QStringLiteral("actNewSql"), [this] { actNewSqlExecute(); });
  WireAction(QStringLiteral("actOpen"), [this] { actOpenExecute(); });
  WireAction(QStringLiteral("actEditData"), [this] { actEditDataExecute(); });
  WireAction(QStringLiteral("actExportLob"), [this] { actExportLobExecute(); });
  WireAction(QStringLiteral("actImportLob"), [this] { actImportLobExecute(); });
  WireAction(QStringLiteral("actMergeLOBs"), [this] { FFormManager->NewMergeForm(); });
  WireAction(QStringLiteral("actOpenImportTask"), [this] { actOpenImportTaskExecute(); });
  WireAction(QStringLiteral("actOpenExportTask"), [this] { actOpenExportTaskExecute(); });
  // The start and end of a statement's wait both rerun the enable pass, so the ConnectionActions
  // grey out and come back, and the tree view is told the same.
  connect(&TPgActivity::Instance(), &TPgActivity::BusyChanged, this, Guarded([this](bool busy) {
    UpdateActionStates();
    FDBObjectView->SetBusy(busy);
  }));
  // Centred on the primary screen's free area; with no screen reported, the window keeps its
  // default position.
  if (QScreen *screen = QApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  CreateDialogFactory();
}

void TMainForm::CreateDialogFactory() {
  // Each start-task command triggers the named action rather than calling a handler, so it runs
  // whatever handler is wired to that name at the time. The name points at a string literal, which
  // outlives the lambda.
  const auto trigger = [this](const char *name) {
    return [this, name] { Action(QLatin1String(name))->trigger(); };
  };
  FDialogFactory = std::make_unique<TDialogFactory>(TStartTaskCommands{
      trigger("actImportLob"),
      trigger("actExportLob"),
      trigger("actOpenImportTask"),
      trigger("actOpenExportTask"),
      [this](const QString &fileName) { FFormManager->OpenImportTask(fileName); },
      [this](const QString &fileName) { FFormManager->OpenExportTask(fileName); },
  });
  WireDialogActions([this](const QString &name,
                           std::function<void()> handler) { WireAction(name, std::move(handler)); },
                    *FDialogFactory);
  FDialogFactory->AutoCheckUpdate();
}

TMainForm::~TMainForm() {
  // The tabs' windows go before the managers that track them.
  FFormManager->CloseAllForms();
}

// Every action starts disabled and records its rule in Needs under its object name; only
// UpdateActionStates enables it later. An empty hint sets neither a tooltip nor a status tip.
QAction *TMainForm::NewAction(const TActionSpec &spec) {
  auto *action = new QAction(QString::fromLatin1(spec.caption), this);
  action->setObjectName(QString::fromLatin1(spec.name));
  if (*spec.hint) {
    action->setToolTip(QString::fromLatin1(spec.hint));
    action->setStatusTip(QString::fromLatin1(spec.hint));
  }
  action->setEnabled(false);
  Needs.insert(action->objectName(), spec.needs);
  return action;
}

void TMainForm::CreateActions() {
  // Each row gives name, caption, hint and rule. UpdateActionStates never enables the NeverEnabled
  // entries, though the Table menu holds them. Nothing entries are enabled once wired, whatever
  // the logon state.
  const TActionSpec specs[] = {
      {"actLogon", "Log On", "LogOn", TNeeds::LoggedOff},
      {"actLogoff", "Log Off", "LogOff", TNeeds::LoggedOn},
      {"actNewSql", "Query", "Open Sql Window", TNeeds::LoggedOn},
      {"actEditData", "View/Edit Data", "", TNeeds::LoggedOn},
      {"actOpen", "Open Sql", "Open Sql File", TNeeds::LoggedOn},
      {"actExit", "Exit", "", TNeeds::Nothing},
      {"actImportLob", "Import LOB", "Import LOB", TNeeds::LoggedOn},
      {"actExportLob", "Export LOB", "Export LOB", TNeeds::LoggedOn},
      {"actMergeLOBs", "Merge LOBs to a file", "Merge LOBs to a file", TNeeds::LoggedOn},
      {"actOpenImportTask", "Import Lob Task", "", TNeeds::LoggedOn},
      {"actOpenExportTask", "Export Lob Task", "", TNeeds::LoggedOn},
      {"actCreateBatchFile", "Create Batch File", "", TNeeds::LoggedOn},
      {"btnTaskList", "Task List", "Select Task", TNeeds::LoggedOn},
      {"mniRefresh", "Refresh", "", TNeeds::NeverEnabled},
      {"mniViewStruct", "View Table Info", "", TNeeds::NeverEnabled},
      {"CreateTable1", "Create Table", "", TNeeds::NeverEnabled},
      {"DropTable2", "Drop Table", "", TNeeds::NeverEnabled},
      {"ScheduledTasks1", "Scheduled Tasks", "", TNeeds::Nothing},
      {"Options1", "Options", "", TNeeds::Nothing},
      {"mniContent", "Content", "", TNeeds::Nothing},
      {"mniHomepage", "Homepage", "", TNeeds::Nothing},
      {"mniEmail", "Support Email", "", TNeeds::Nothing},
      {"ShowLog1", "Show Log", "", TNeeds::Nothing},
      {"Upgrade1", "Check Latest Version", "", TNeeds::Nothing},
      {"mniAbout", "About", "", TNeeds::Nothing},
  };
  for (const TActionSpec &spec : specs)
    NewAction(spec);
  // Follows the statements' wait by itself, whatever the logon state; its key
  // reaches it from every window of the tabs.
  NewStopAction(this)->setShortcut(QKeySequence(Qt::Key_Escape));
  QStyle *s = style();
  Action(QStringLiteral("actLogon"))->setIcon(s->standardIcon(QStyle::SP_DialogYesButton));
  Action(QStringLiteral("actLogoff"))->setIcon(s->standardIcon(QStyle::SP_DialogNoButton));
  Action(QStringLiteral("actOpen"))->setIcon(s->standardIcon(QStyle::SP_DialogOpenButton));
  Action(QStringLiteral("actEditData"))
      ->setIcon(s->standardIcon(QStyle::SP_FileDialogContentsView));
  Action(QStringLiteral("actNewSql"))->setIcon(s->standardIcon(QStyle::SP_FileDialogNewFolder));
  Action(QStringLiteral("actImportLob"))->setIcon(s->standardIcon(QStyle::SP_ArrowDown));
  Action(QStringLiteral("actExportLob"))->setIcon(s->standardIcon(QStyle::SP_ArrowUp));
  Action(QStringLiteral("btnTaskList"))->setIcon(s->standardIcon(QStyle::SP_FileDialogListView));
}

void TMainForm::CreateMenus() {
  auto add = [this](QMenu *menu, const char *name) { menu->addAction(Action(name)); };
  QMenuBar *bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));

  QMenu *file = Named(bar->addMenu(QStringLiteral("File")), QStringLiteral("File1"));
  add(file, "actNewSql");
  add(file, "actOpen");
  // The Load Task submenu does not come from CreateActions. Its menu action gets its own name,
  // starts disabled and joins Needs, and UpdateActionStates treats it apart: it is enabled when
  // logged on and at least one of the two task actions is wired.
  mniLoadTask = Named(file->addMenu(QStringLiteral("Load Task")), QStringLiteral("mniLoadTask"));
  mniLoadTask->menuAction()->setObjectName(QStringLiteral("mniLoadTask"));
  mniLoadTask->menuAction()->setEnabled(false);
  Needs.insert(QStringLiteral("mniLoadTask"), TNeeds::LoggedOn);
  add(mniLoadTask, "actOpenImportTask");
  add(mniLoadTask, "actOpenExportTask");
  add(file, "actExit");

  QMenu *database = Named(bar->addMenu(QStringLiteral("Database")), QStringLiteral("mniDatabase"));
  add(database, "actLogon");
  add(database, "actLogoff");

  QMenu *table = Named(bar->addMenu(QStringLiteral("Table")), QStringLiteral("able1"));
  add(table, "mniRefresh");
  add(table, "actEditData");
  add(table, "mniViewStruct");
  add(table, "CreateTable1");
  add(table, "DropTable2");

  QMenu *tools = Named(bar->addMenu(QStringLiteral("Tools")), QStringLiteral("tools1"));
  for (const char *name : {"actImportLob", "actExportLob", "actMergeLOBs", "actCreateBatchFile",
                           "ScheduledTasks1", "Options1"})
    add(tools, name);

  QMenu *help = Named(bar->addMenu(QStringLiteral("Help")), QStringLiteral("Help1"));
  add(help, "mniContent");
  help->addSeparator();
  add(help, "mniHomepage");
  add(help, "mniEmail");
  help->addSeparator();
  add(help, "ShowLog1");
  add(help, "Upgrade1");
  add(help, "mniAbout");

  // The tree's popup carries its own Edit Data item rather than actEditData itself, so pmTreePopup
  // can hide it without hiding the menu and toolbar entries. The item passes a click on only while
  // actEditData is enabled.
  pmTree = Named(new QMenu(this), QStringLiteral("pmTree"));
  pmiEditData = Named(new QAction(Action("actEditData")->text(), pmTree), "pmiEditData");
  connect(pmiEditData, &QAction::triggered, this, Guarded([this] {
            if (Action(QStringLiteral("actEditData"))->isEnabled())
              Action(QStringLiteral("actEditData"))->trigger();
          }));
  pmTree->addAction(pmiEditData);
  add(pmTree, "actImportLob");
  add(pmTree, "actExportLob");
}

void TMainForm::CreateToolBar() {
  QToolBar *toolBar = Named(addToolBar(QStringLiteral("ToolBar1")), QStringLiteral("ToolBar1"));
  toolBar->setMovable(false);
  toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  const struct {
    const char *button;
    const char *action;
  } buttons[] = {{"tbLogon", "actLogon"},
                 {"tbLogoff", "actLogoff"},
                 {nullptr, nullptr},
                 {"tbOpen", "actOpen"},
                 {"ToolButton2", "actEditData"},
                 {"tbNewSql", "actNewSql"},
                 {"btnImportLob", "actImportLob"},
                 {"btnExportLob", "actExportLob"},
                 {"btnStop", "actStop"},
                 {nullptr, nullptr},
                 {"btnTaskList", "btnTaskList"}};
  // A null entry stands for a separator. Each button widget takes the listed object name and a 79
  // by 36 minimum size; an action shown without a widget is left unnamed.
  for (const auto &b : buttons) {
    if (!b.button) {
      toolBar->addSeparator();
      continue;
    }
    QAction *action = Action(QString::fromLatin1(b.action));
    toolBar->addAction(action);
    if (QWidget *widget = toolBar->widgetForAction(action)) {
      widget->setObjectName(QString::fromLatin1(b.button));
      widget->setMinimumSize(79, 36);
    }
  }
}

void TMainForm::CreateClientArea() {
  auto *splitter = Named(new QSplitter(Qt::Horizontal, this), QStringLiteral("Splitter1"));
  auto *pnlBg = Named(new QWidget(splitter), QStringLiteral("pnlBg"));
  auto *pnlSchema = Named(new QWidget(pnlBg), QStringLiteral("pnlSchema"));
  lblSchema = Named(new QLabel(QStringLiteral("Schema"), pnlSchema), QStringLiteral("lblSchema"));
  cbbSchema = Named(new QComboBox(pnlSchema), QStringLiteral("cbbSchema"));
  cbbSchema->setEnabled(false);
  auto *schemaLayout = new QHBoxLayout(pnlSchema);
  schemaLayout->setContentsMargins(2, 2, 2, 2);
  schemaLayout->addWidget(lblSchema);
  schemaLayout->addWidget(cbbSchema, 1);
  tvDB = Named(new QTreeWidget(pnlBg), QStringLiteral("tvDB"));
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
  // 233 plus 629 is the window's initial width of 862, and the stretch factor gives any later
  // width to the tab pages, not the tree.
  splitter->setSizes({233, 629});
  setCentralWidget(splitter);
  connect(tvDB, &QWidget::customContextMenuRequested, this,
          Guarded([this](const QPoint &pos) { pmTreePopup(pos); }));
}

// Returns the first descendant QAction with that object name. When there is none it raises
// EQuenbyError naming the action and this window, so callers never get null back.
QAction *TMainForm::Action(const QString &name) const {
  for (QAction *action : findChildren<QAction *>(name))
    return action;
  throw EQuenbyError(QStringLiteral("Can not find '%1' in '%2'").arg(name, objectName()));
}

// The dialog is preset from the tree's current schema and table, whichever of them is selected.
void TMainForm::actExportLobExecute() {
  FFormManager->NewExportForm(FDBObjectView->GetSelectedSchema(),
                              FDBObjectView->GetSelectedTable());
}

void TMainForm::actImportLobExecute() {
  FFormManager->NewImportForm(FDBObjectView->GetSelectedSchema(),
                              FDBObjectView->GetSelectedTable());
}

namespace {

// The task file the user picks in the open dialog; empty when cancelled.
QString ChooseTaskFile(const QString &ext, const QString &filter) {
  TFileDialogRequest request;
  request.Kind = TFileDialogKind::Open;
  request.Filter = filter;
  request.DefaultExt = ext;
  return TFileDialogs::Choose(request);
}

} // namespace

void TMainForm::actOpenImportTaskExecute() {
  const QString file =
      ChooseTaskFile(QStringLiteral("ilt"), QStringLiteral("Import Lob Task (*.ilt)|*.ilt"));
  // An empty name means the dialog was cancelled, and nothing opens.
  if (!file.isEmpty())
    OpenImportTaskFile(file);
}

void TMainForm::actOpenExportTaskExecute() {
  const QString file =
      ChooseTaskFile(QStringLiteral("elt"), QStringLiteral("Export Lob Task (*.elt)|*.elt"));
  if (!file.isEmpty())
    OpenExportTaskFile(file);
}

void TMainForm::OpenImportTaskFile(const QString &fileName) {
  FFormManager->OpenImportTask(fileName);
}

void TMainForm::OpenExportTaskFile(const QString &fileName) {
  FFormManager->OpenExportTask(fileName);
}

// Disconnecting this window's earlier slots first means a second wiring of a name replaces its
// handler instead of running both. The name goes into Wired, which UpdateActionStates requires,
// and the state pass runs at once so the action takes on the current state.
void TMainForm::WireAction(const QString &name, std::function<void()> handler) {
  QAction *action = Action(name);
  disconnect(action, &QAction::triggered, this, nullptr);
  connect(action, &QAction::triggered, this, Guarded(std::move(handler)));
  Wired.insert(name);
  if (name == QLatin1String("actEditData"))
    FDBObjectView->OnEditData = [this] { Action(QStringLiteral("actEditData"))->trigger(); };
  UpdateActionStates();
}

// Each Needs entry gets its rule's result, then ConnectionActions are forced off while a statement
// runs, and the result is applied only if the name is wired. For example, when logged on with a
// statement waiting, actNewSql needs LoggedOn and starts true, but it is a connection action and
// ends false. Options1 is Nothing and stays enabled, and actLogon needs LoggedOff and is false.
void TMainForm::UpdateActionStates() {
  const bool running = StatementRunning();
  for (auto it = Needs.cbegin(); it != Needs.cend(); ++it) {
    bool enabled = false;
    switch (it.value()) {
    case TNeeds::LoggedOff:
      enabled = !FLoggedOn;
      break;
    case TNeeds::LoggedOn:
      enabled = FLoggedOn;
      break;
    case TNeeds::Nothing:
      enabled = true;
      break;
    case TNeeds::NeverEnabled:
      break;
    }
    if (running && ConnectionActions.contains(it.key()))
      enabled = false;
    // The submenu is set through its own pointer rather than Action, and it counts as wired when
    // either task action is.
    if (it.key() == QLatin1String("mniLoadTask")) {
      enabled = enabled && (IsWired(QStringLiteral("actOpenImportTask")) ||
                            IsWired(QStringLiteral("actOpenExportTask")));
      mniLoadTask->menuAction()->setEnabled(enabled);
      continue;
    }
    Action(it.key())->setEnabled(enabled && IsWired(it.key()));
  }
}

void TMainForm::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  // Only the first show starts this. The zero-delay timer runs FormActivate after the show event
  // has returned and the window is up.
  if (!Activated) {
    Activated = true;
    // After the window is on screen, as its first activation.
    QTimer::singleShot(0, this, Guarded([this] { FormActivate(); }));
  }
}

// The logon prompt may be cancelled or fail, so the connection is checked again before the
// start-task dialog is offered.
void TMainForm::FormActivate() {
  if (!DBFacade->IsConnected())
    Action(QStringLiteral("actLogon"))->trigger();
  if (DBFacade->IsConnected())
    FDialogFactory->ShowStartTaskOnLaunch();
}

// A running statement or a window that refuses to close stops the logon before anything changes. A
// failed or cancelled Logon leaves the tabs closed and the logged-off state as it was.
void TMainForm::actLogonExecute() {
  if (RefusedWhileRunning())
    return;
  // Windows kept open after a lost connection still hold it: logging on
  // replaces it, so they go first.
  if (!FFormManager->Pager().CanCloseAllPages())
    return;
  FFormManager->CloseAllForms();
  if (!TQuenby::Instance().Logon())
    return;
  // The count rises before the lost handler is installed, so the handler carries this logon's
  // number, and reports left from an earlier connection no longer match.
  ++FLogonCount;
  WatchConnection();
  FDictionary = FDBObjectFactory->GetDictionary();
  FDBObjectView->Refresh(FDBObjectFactory);
  FLoggedOn = true;
  UpdateActionStates();
  setWindowTitle(QStringLiteral("PGQuenby -- ") + FDBObjectFactory->GetConnection().ProviderName() +
                 QStringLiteral(" (") + FDictionary->GetConnectionText() + QStringLiteral(")"));
}

// When Logoff returns false, the tabs have already closed but the window keeps its logged-on
// state.
void TMainForm::actLogoffExecute() {
  if (RefusedWhileRunning() || !FFormManager->Pager().CanCloseAllPages())
    return;
  // The tabs' windows may still use the connection while they close.
  FFormManager->CloseAllForms();
  if (!DBFacade->Logoff())
    return;
  EnterLoggedOffState();
}

// Shared by log off and a lost connection: it empties the tree and leaves enabled only the actions
// whose rule allows the logged-off state.
void TMainForm::EnterLoggedOffState() {
  FDBObjectView->Clear();
  FLoggedOn = false;
  UpdateActionStates();
  cbbSchema->setEnabled(false);
  setWindowTitle(QStringLiteral("PGQuenby -- Not Logged On"));
}

void TMainForm::WatchConnection() {
  // The QPointer is checked both when the report comes and when the deferred call runs, since the
  // window may be gone by either time.
  const QPointer<TMainForm> self(this);
  const int logon = FLogonCount;
  // Told inside the failing call, deep in some handler: the window reacts
  // once that call has unwound.
  FDBObjectFactory->GetConnection().Pg().SetLostHandler([self, logon](const EQuenbyError &error) {
    if (!self)
      return;
    QTimer::singleShot(0, self.data(), Guarded([self, logon, reason = error.Message()] {
                         if (self)
                           self->ConnectionLost(logon, reason);
                       }));
  });
}

void TMainForm::ConnectionLost(int logon, const QString &reason) {
  // A report for an earlier logon, or one arriving after the logged-off state was entered, is
  // dropped, so one loss shows one message. A report that comes while that message box is open
  // keeps retrying, since the box is modal. It is dropped once the box has closed and the state
  // has turned logged off.
  if (logon != FLogonCount || !FLoggedOn)
    return;
  // A statement still waiting, or a modal window (a message, a dialog of a
  // run), may have the windows that use the connection further down the
  // stack: they must be left before those windows go.
  if (StatementRunning() || QApplication::activeModalWidget()) {
    // Tried again every LostRetryMs of 50 ms, so a modal dialog left open for one second means
    // about twenty retries before the message appears.
    QTimer::singleShot(LostRetryMs, this,
                       Guarded([this, logon, reason] { ConnectionLost(logon, reason); }));
    return;
  }
  // The error is logged and shown before any page closes. Logoff then runs only if
  // CloseAgreeingPages returns zero, and the logged-off state is entered either way.
  TLog::Global().Error(QStringLiteral("The connection to the database was lost: ") + reason);
  TMessages::ShowError(LostMessage.arg(reason));
  // A window whose user keeps an unsaved row (Cancel, or a refused post)
  // stays open on the lost connection until it is closed or Log On asks
  // again; the connection object lives on until then.
  if (FFormManager->Pager().CloseAgreeingPages() == 0)
    DBFacade->Logoff();
  EnterLoggedOffState();
}

void TMainForm::closeEvent(QCloseEvent *event) {
  // close starts false, so the window stays open unless both checks run and allow it. Only then
  // are the tab windows closed, before the base handler accepts the event.
  bool close = false;
  TApp::Guard([&] { close = !RefusedWhileRunning() && FFormManager->Pager().CanCloseAllPages(); });
  if (!close) {
    event->ignore();
    return;
  }
  FFormManager->CloseAllForms();
  QMainWindow::closeEvent(event);
}

void TMainForm::pmTreePopup(const QPoint &pos) {
  // A right click first makes the item under the pointer current, so the popup acts on it; a click
  // on empty space keeps the old selection. Edit Data shows only while a table or view is
  // selected, and it follows actEditData's enabled state.
  if (QTreeWidgetItem *item = tvDB->itemAt(pos))
    tvDB->setCurrentItem(item);
  pmiEditData->setVisible(!FDBObjectView->GetSelectedTableOrView().isEmpty());
  pmiEditData->setEnabled(Action(QStringLiteral("actEditData"))->isEnabled());
  pmTree->popup(tvDB->viewport()->mapToGlobal(pos));
}

void TMainForm::actNewSqlExecute() {
  FFormManager->NewMDIForm<TSqlForm>(QStringLiteral("Query"));
}

void TMainForm::actOpenExecute() {
  TFileDialogRequest request;
  request.Kind = TFileDialogKind::Open;
  request.Filter = QStringLiteral("Sql file (*.sql)|*.sql|All (*.*)|*.*");
  request.DefaultExt = QStringLiteral(".sql");
  // The file is read before a tab is made, so a file that cannot be opened raises without leaving
  // an empty query window behind.
  const QString fileName = TFileDialogs::Choose(request);
  if (fileName.isEmpty())
    return;
  const QString text = TSqlForm::ReadSqlFile(fileName);
  if (TSqlForm *form = FFormManager->NewMDIForm<TSqlForm>(QStringLiteral("Open Sql")))
    form->SetSqlText(text);
}

void TMainForm::actEditDataExecute() {
  // Opens a new query window on the selected table or view, loads its select-all statement and
  // runs it at once. With nothing selected, only a message is shown.
  const QString name = FDBObjectView->GetSelectedTableOrView();
  if (name.isEmpty()) {
    TMessages::ShowMessage(QStringLiteral("Please select a table or view."));
    return;
  }
  TSqlForm *form = FFormManager->NewMDIForm<TSqlForm>(QStringLiteral("Edit ") + name);
  if (!form)
    return;
  form->SetSqlText(FDictionary->GetSelectAllSql(FDBObjectView->GetSelectedSchema(), name));
  form->actRunSqlExecute();
}
