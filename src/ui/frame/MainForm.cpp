#include "ui/frame/MainForm.h"

#include "app/Log.h"
#include "app/Quenby.h"
#include "db/DBConnection.h"
#include "db/DBDictionary.h"
#include "db/DBFacade.h"
#include "db/DBObjectFactory.h"
#include "platform/core/Exception.h"
#include "platform/data/PgActivity.h"
#include "platform/data/PgConnection.h"
#include "ui/dialogs/DialogActions.h"
#include "ui/dialogs/DialogFactory.h"
#include "ui/frame/DBObjectView.h"
#include "ui/frame/QuenbyFormManager.h"
#include "ui/frame/StatementWait.h"
#include "ui/sql/SqlForm.h"
#include "ui/tabledesign/TableCommands.h"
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

const QString LostMessage =
    QStringLiteral("The connection to the database was lost: %1\n\nThe program is now logged off; "
                   "Log On connects again.");
const QString LostTransactionMessage =
    QStringLiteral("\n\nThe transaction that was open is lost: the server rolled back every "
                   "change made in it.");
const QString OpenTransactionQuestion =
    QStringLiteral("A transaction is open and holds changes that are not committed yet.\n\n"
                   "Commit keeps them, Roll Back undoes them, Cancel keeps everything as it is.");
// Whether the open transaction has written anything: the server has given it
// a transaction id only then.
const QString TransactionWorkProbe =
    QStringLiteral("SELECT pg_catalog.txid_current_if_assigned() IS NOT NULL");

// How often a lost connection is looked at again while the window cannot go
// logged off yet.
constexpr int LostRetryMs = 50;

} // namespace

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
  const TFactorySource factory = [this] { return FDBObjectFactory; };
  FDBObjectView->OnCreateTable = CreateTableCommand(factory);
  FDBObjectView->OnViewTableStruct = ViewTableStructCommand(factory);

  WireAction(TMainAction::Logon, [this] { actLogonExecute(); });
  WireAction(TMainAction::Logoff, [this] { actLogoffExecute(); });
  WireAction(TMainAction::Exit, [this] { close(); });
  WireAction(TMainAction::ShowLog, [this] { FFormManager->ShowLogViewer(); });
  WireAction(TMainAction::NewSql, [this] { actNewSqlExecute(); });
  WireAction(TMainAction::Open, [this] { actOpenExecute(); });
  WireAction(TMainAction::EditData, [this] { actEditDataExecute(); });
  WireAction(TMainAction::ExportLob, [this] { actExportLobExecute(); });
  WireAction(TMainAction::ImportLob, [this] { actImportLobExecute(); });
  WireAction(TMainAction::MergeLOBs, [this] { FFormManager->NewMergeForm(); });
  WireAction(TMainAction::OpenImportTask, [this] { actOpenImportTaskExecute(); });
  WireAction(TMainAction::OpenExportTask, [this] { actOpenExportTaskExecute(); });
  connect(&TPgActivity::Instance(), &TPgActivity::BusyChanged, this, Guarded([this](bool busy) {
    UpdateActionStates();
    FDBObjectView->SetBusy(busy);
  }));
  if (QScreen *screen = QApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  CreateDialogFactory();
}

void TMainForm::CreateDialogFactory() {
  const auto trigger = [this](TMainAction action) {
    return [this, action] { Action(action)->trigger(); };
  };
  FDialogFactory = std::make_unique<TDialogFactory>(TStartTaskCommands{
      trigger(TMainAction::ImportLob),
      trigger(TMainAction::ExportLob),
      trigger(TMainAction::OpenImportTask),
      trigger(TMainAction::OpenExportTask),
      [this](const QString &fileName) { FFormManager->OpenImportTask(fileName); },
      [this](const QString &fileName) { FFormManager->OpenExportTask(fileName); },
  });
  WireDialogActions(
      [this](TMainAction action, std::function<void()> handler) {
        WireAction(action, std::move(handler));
      },
      *FDialogFactory);
  FDialogFactory->AutoCheckUpdate();
}

TMainForm::~TMainForm() {
  // The tabs' windows go before the managers that track them.
  FFormManager->CloseAllForms();
}

void TMainForm::CreateActions() {
  QStyle *style = this->style();
  for (const TActionSpec &spec : ActionSpecs) {
    auto *action = new QAction(QString::fromLatin1(spec.caption), this);
    action->setObjectName(QString::fromLatin1(spec.name));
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
  FStop->setShortcut(QKeySequence(Qt::Key_Escape));
}

void TMainForm::CreateMenus() {
  auto add = [this](QMenu *menu, TMainAction action) { menu->addAction(Action(action)); };
  QMenuBar *bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));

  QMenu *file = Named(bar->addMenu(QStringLiteral("File")), QStringLiteral("File1"));
  add(file, TMainAction::NewSql);
  add(file, TMainAction::Open);
  mniLoadTask = Named(file->addMenu(QStringLiteral("Load Task")), QStringLiteral("mniLoadTask"));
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
  pmiEditData = Named(new QAction(Action(TMainAction::EditData)->text(), pmTree), "pmiEditData");
  connect(pmiEditData, &QAction::triggered, this, Guarded([this] {
            if (Action(TMainAction::EditData)->isEnabled())
              Action(TMainAction::EditData)->trigger();
          }));
  pmTree->addAction(pmiEditData);
  add(pmTree, TMainAction::ImportLob);
  add(pmTree, TMainAction::ExportLob);
}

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
  splitter->setSizes({233, 629});
  setCentralWidget(splitter);
  connect(tvDB, &QWidget::customContextMenuRequested, this,
          Guarded([this](const QPoint &pos) { pmTreePopup(pos); }));
}

QAction *TMainForm::Action(const QString &name) const {
  for (QAction *action : findChildren<QAction *>(name))
    return action;
  throw EQuenbyError(QStringLiteral("Can not find '%1' in '%2'").arg(name, objectName()));
}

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

QString TMainForm::ActionName(TMainAction action) {
  for (const TActionSpec &spec : ActionSpecs)
    if (spec.action == action)
      return QString::fromLatin1(spec.name);
  return {};
}

QAction *TMainForm::Action(TMainAction action) const {
  return FActions[size_t(action)];
}

void TMainForm::WireAction(TMainAction action, std::function<void()> handler) {
  QAction *target = Action(action);
  disconnect(target, &QAction::triggered, this, nullptr);
  const bool usesConnection = ActionNeedsConnection(action);
  connect(target, &QAction::triggered, this,
          Guarded([this, usesConnection, handler = std::move(handler)] {
            // A loss nobody has told yet is told now, instead of a window
            // failing on the connection that is gone.
            if (usesConnection && LostUntold())
              return;
            handler();
          }));
  FWired[size_t(action)] = true;
  if (action == TMainAction::EditData)
    FDBObjectView->OnEditData = [this] { Action(TMainAction::EditData)->trigger(); };
  UpdateActionStates();
}

bool TMainForm::ActionNeedsConnection(TMainAction action) {
  for (const TActionSpec &spec : ActionSpecs)
    if (spec.action == action)
      return spec.connection && spec.needs == TNeeds::LoggedOn;
  return false;
}

bool TMainForm::LostUntold() {
  if (!FLoggedOn || DBFacade->IsConnected())
    return false;
  ConnectionLost(
      FLogonCount,
      FShared
          ? FShared->LostError().value_or(EQuenbyError(QStringLiteral("Not connected."))).Message()
          : QStringLiteral("Not connected."),
      FShared && FShared->TransactionLost());
  return true;
}

bool TMainForm::SettleOpenTransaction() {
  if (!DBFacade->IsConnected())
    return true;
  TPgConnection &pg = FDBObjectFactory->GetConnection().Pg();
  // An aborted transaction holds nothing that a commit could keep.
  if (!pg.InTransaction() || pg.InFailedTransaction() ||
      pg.FirstValue(TransactionWorkProbe) != QLatin1String("t"))
    return true;
  TMessageRequest question;
  question.Icon = TMsgIcon::Question;
  question.Text = OpenTransactionQuestion;
  question.Buttons = TMsgButtons::YesNoCancel;
  question.ButtonTexts = {QStringLiteral("Commit"), QStringLiteral("Roll Back"),
                          QStringLiteral("Cancel")};
  switch (TMessages::Ask(question)) {
  case TMsgAnswer::Yes:
    try {
      pg.Exec(QStringLiteral("COMMIT"));
    } catch (const EQuenbyError &error) {
      // Refused (a deferred constraint) and so rolled back: the user reads
      // why before anything closes.
      TMessages::ShowError(error.Message());
      return false;
    }
    return true;
  case TMsgAnswer::No:
    pg.Exec(QStringLiteral("ROLLBACK"));
    return true;
  default:
    return false;
  }
}

bool TMainForm::Enabled(TNeeds needs, bool connection) const {
  // What runs statements on the shared connection, or replaces or closes it,
  // is disabled while a statement waits: a second statement from a nested
  // event would be refused, and closing the connection under the waiting one
  // would pull it away.
  if (connection && StatementRunning())
    return false;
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

void TMainForm::UpdateActionStates() {
  for (const TActionSpec &spec : ActionSpecs)
    Action(spec.action)->setEnabled(IsWired(spec.action) && Enabled(spec.needs, spec.connection));
  mniLoadTask->menuAction()->setEnabled(
      Enabled(TNeeds::LoggedOn, true) &&
      (IsWired(TMainAction::OpenImportTask) || IsWired(TMainAction::OpenExportTask)));
}

void TMainForm::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  if (!Activated) {
    Activated = true;
    // After the window is on screen, as its first activation.
    QTimer::singleShot(0, this, Guarded([this] { FormActivate(); }));
  }
}

void TMainForm::FormActivate() {
  if (!DBFacade->IsConnected())
    Action(TMainAction::Logon)->trigger();
  if (DBFacade->IsConnected())
    FDialogFactory->ShowStartTaskOnLaunch();
}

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
  ++FLogonCount;
  FShared = &FDBObjectFactory->GetConnection().Pg();
  WatchConnection();
  FDictionary = FDBObjectFactory->GetDictionary();
  FDBObjectView->Refresh(FDBObjectFactory);
  FLoggedOn = true;
  UpdateActionStates();
  setWindowTitle(QStringLiteral("PGQuenby -- ") + FDBObjectFactory->GetConnection().ProviderName() +
                 QStringLiteral(" (") + FDictionary->GetConnectionText() + QStringLiteral(")"));
}

void TMainForm::actLogoffExecute() {
  if (RefusedWhileRunning() || !FFormManager->Pager().CanCloseAllPages() ||
      !SettleOpenTransaction())
    return;
  // The tabs' windows may still use the connection while they close.
  FFormManager->CloseAllForms();
  if (!DBFacade->Logoff())
    return;
  EnterLoggedOffState();
}

void TMainForm::EnterLoggedOffState() {
  FDBObjectView->Clear();
  FLoggedOn = false;
  FShared = nullptr;
  UpdateActionStates();
  cbbSchema->setEnabled(false);
  setWindowTitle(QStringLiteral("PGQuenby -- Not Logged On"));
}

void TMainForm::WatchConnection() {
  const QPointer<TMainForm> self(this);
  const int logon = FLogonCount;
  // Told inside the failing call, deep in some handler: the window reacts
  // once that call has unwound.
  TPgConnection &pg = FDBObjectFactory->GetConnection().Pg();
  pg.SetLostHandler([self, logon, &pg](const EQuenbyError &error) {
    if (!self)
      return;
    QTimer::singleShot(
        0, self.data(),
        Guarded([self, logon, reason = error.Message(), transaction = pg.TransactionLost()] {
          if (self)
            self->ConnectionLost(logon, reason, transaction);
        }));
  });
}

void TMainForm::ConnectionLost(int logon, const QString &reason, bool transaction) {
  if (logon != FLogonCount || !FLoggedOn)
    return;
  // A statement still waiting, or a modal window (a message, a dialog of a
  // run), may have the windows that use the connection further down the
  // stack: they must be left before those windows go.
  if (StatementRunning() || QApplication::activeModalWidget()) {
    QTimer::singleShot(LostRetryMs, this, Guarded([this, logon, reason, transaction] {
                         ConnectionLost(logon, reason, transaction);
                       }));
    return;
  }
  TLog::Global().Error(QStringLiteral("The connection to the database was lost: ") + reason);
  TMessages::ShowError(LostMessage.arg(reason) +
                       (transaction ? LostTransactionMessage : QString()));
  // A window whose user keeps an unsaved row (Cancel, or a refused post)
  // stays open on the lost connection until it is closed or Log On asks
  // again; the connection object lives on until then.
  if (FFormManager->Pager().CloseAgreeingPages() == 0)
    DBFacade->Logoff();
  EnterLoggedOffState();
}

void TMainForm::closeEvent(QCloseEvent *event) {
  bool close = false;
  TApp::Guard([&] {
    close = !RefusedWhileRunning() && FFormManager->Pager().CanCloseAllPages() &&
            SettleOpenTransaction();
  });
  if (!close) {
    event->ignore();
    return;
  }
  FFormManager->CloseAllForms();
  QMainWindow::closeEvent(event);
}

void TMainForm::pmTreePopup(const QPoint &pos) {
  if (QTreeWidgetItem *item = tvDB->itemAt(pos))
    tvDB->setCurrentItem(item);
  pmiEditData->setVisible(!FDBObjectView->GetSelectedTableOrView().isEmpty());
  pmiEditData->setEnabled(Action(TMainAction::EditData)->isEnabled());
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
  const QString fileName = TFileDialogs::Choose(request);
  if (fileName.isEmpty())
    return;
  const QString text = TSqlForm::ReadSqlFile(fileName);
  if (TSqlForm *form = FFormManager->NewMDIForm<TSqlForm>(QStringLiteral("Open Sql")))
    form->SetSqlText(text);
}

void TMainForm::actEditDataExecute() {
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
