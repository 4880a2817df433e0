/*
 * Builds the main window and its actions, menus, toolbar, the tab-based form manager and the
 * database tree, and connects each action to its handler. Logging on and off moves the window
 * between two states kept in FLoggedOn, FShared and FLogonCount; each logon gets a new
 * FLogonCount, so loss reports from an earlier connection are dropped. The connection reports a
 * loss through a zero-delay timer, and the report is retried every LostRetryMs while a statement
 * runs or a modal window is up, then shown once and followed by the logged-off state. Logging on,
 * logging off and closing first ask every tab's window whether it may close, and logging off and
 * closing also settle an open transaction that wrote.
 */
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
#include "ui/toolkit/FileDialogs.h"
#include "ui/toolkit/MessageService.h"
#include "ui/toolkit/SlotGuard.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>

namespace {

const QString LostMessage =
    QStringLiteral("The connection to the database was lost: %1\n\nThe program is now logged off; "
                   "Log On connects again.");
const QString LostTransactionMessage =
    QStringLiteral("\n\nThe transaction that was open is lost: the server rolled back every "
                   "change made in it.");
const QString OpenTransactionQuestion =
    QStringLiteral("A transaction is open and holds changes that are not committed yet.\n\n"
                   "Commit keeps them, Roll Back undoes them, Cancel keeps everything as it is.");
// How often a lost connection is looked at again while the window cannot go
// logged off yet.
constexpr int LostRetryMs = 50;

} // namespace

TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent), DBFacade(std::make_unique<TDBFacade>()) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Quenby"));
  resize(862, 606);
  // The same factory is given to the facade and, through it, to the tree and its commands.
  FDBObjectFactory = TQuenby::Instance().DBObjectFactory();
  DBFacade->SetDBObjectFactory(FDBObjectFactory);
  CreateActions();
  CreateClientArea();
  CreateMenus();
  CreateToolBar();
  // pgcChild and the tree widgets are passed to these constructors, so they must already exist at
  // this point.
  FFormManager = std::make_unique<TQuenbyFormManager>(this, pgcChild);
  FDBObjectView = new TDBObjectView(tvDB, lblSchema, cbbSchema, pmTree, this);
  FDBObjectView->setObjectName(QStringLiteral("DBObjectView"));
  // The factory is read each time a command runs, so the commands see FDBObjectFactory as it is
  // then, not as it was at construction.
  const TFactorySource factory = [this] { return FDBObjectFactory; };
  FDBObjectView->OnCreateTable = CreateTableCommand(factory);
  FDBObjectView->OnViewTableStruct = ViewTableStructCommand(factory);

  // WireAction sets FDBObjectView->OnEditData for EditData, so these calls come after the tree
  // view is made.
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
  // A waiting statement disables both the main actions that depend on it and the tree's own
  // commands; both are enabled again when it ends.
  connect(&TPgActivity::Instance(), &TPgActivity::BusyChanged, this, Guarded([this](bool busy) {
    UpdateActionStates();
    FDBObjectView->SetBusy(busy);
  }));
  // Centres the window on the primary screen's available area; with no primary screen it keeps its
  // position.
  if (QScreen *screen = QApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  CreateDialogFactory();
}

void TMainForm::CreateDialogFactory() {
  const auto trigger = [this](TMainAction action) {
    // Triggering the action instead of calling its handler sends start-task commands through the
    // same wrapper as a click, lost-connection check included.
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
  // An empty name means the dialog was cancelled, and no tab is opened.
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

void TMainForm::WireAction(TMainAction action, std::function<void()> handler) {
  QAction *target = Action(action);
  // Earlier connections of this action to the window are removed first, so wiring an action again
  // replaces its handler instead of running both.
  disconnect(target, &QAction::triggered, this, nullptr);
  // Decided once here, when the action is wired, and captured by the wrapper.
  const bool usesConnection = ActionNeedsConnection(action);
  connect(target, &QAction::triggered, this,
          Guarded([this, usesConnection, handler = std::move(handler)] {
            // A loss nobody has told yet is told now, instead of a window
            // failing on the connection that is gone.
            if (usesConnection && LostUntold())
              return;
            handler();
          }));
  // Marks the action as wired, indexed by its enum value.
  FWired[size_t(action)] = true;
  if (action == TMainAction::EditData)
    FDBObjectView->OnEditData = [this] { Action(TMainAction::EditData)->trigger(); };
  UpdateActionStates();
}

bool TMainForm::LostUntold() {
  // Nothing to tell when logged off or still connected; otherwise the loss is reported for the
  // current logon at once and true tells the wrapper to skip the handler.
  if (!FLoggedOn || DBFacade->IsConnected())
    return false;
  // Uses the connection's recorded loss error when there is one and otherwise the text "Not
  // connected."; passing FLogonCount makes ConnectionLost accept the report.
  ConnectionLost(
      FLogonCount,
      FShared
          ? FShared->LostError().value_or(EQuenbyError(QStringLiteral("Not connected."))).Message()
          : QStringLiteral("Not connected."),
      FShared && FShared->TransactionLost());
  return true;
}

bool TMainForm::SettleOpenTransaction() {
  // Without a connection there is nothing to settle, and the caller may go on.
  if (!DBFacade->IsConnected())
    return true;
  TPgConnection &pg = FDBObjectFactory->GetConnection().Pg();
  // An aborted transaction holds nothing that a commit could keep.
  if (!pg.InTransaction() || pg.InFailedTransaction() || !pg.TransactionWrote())
    return true;
  TMessageRequest question;
  question.Icon = TMsgIcon::Question;
  question.Text = OpenTransactionQuestion;
  question.Buttons = TMsgButtons::YesNoCancel;
  question.ButtonTexts = {QStringLiteral("Commit"), QStringLiteral("Roll Back"),
                          QStringLiteral("Cancel")};
  // Yes, No and Cancel carry the captions Commit, Roll Back and Cancel; Cancel or any other answer
  // keeps the transaction open and returns false so the caller stops.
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

void TMainForm::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  // Activated makes only the first show event schedule FormActivate; later show events do nothing
  // more.
  if (!Activated) {
    Activated = true;
    // After the window is on screen, as its first activation.
    QTimer::singleShot(0, this, Guarded([this] { FormActivate(); }));
  }
}

void TMainForm::FormActivate() {
  // Logon is triggered only when not connected, and the connection is checked again afterwards
  // because the user may cancel; the start task appears only when connected.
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
  // A failed or cancelled logon returns here after the tabs are already closed, leaving
  // FLogonCount and the window's state unchanged.
  if (!TQuenby::Instance().Logon())
    return;
  // Loss reports and retries carry the number they were made with, and ConnectionLost drops any
  // whose number is not this one.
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
  // If logging off fails, the window keeps its logged-on state although its tabs are already
  // closed.
  if (!DBFacade->Logoff())
    return;
  EnterLoggedOffState();
}

void TMainForm::EnterLoggedOffState() {
  // With FLoggedOn false, later loss reports and LostUntold do nothing until the next logon.
  FDBObjectView->Clear();
  FLoggedOn = false;
  FShared = nullptr;
  UpdateActionStates();
  cbbSchema->setEnabled(false);
  setWindowTitle(QStringLiteral("PGQuenby -- Not Logged On"));
}

void TMainForm::WatchConnection() {
  // The QPointer becomes null once the window is destroyed, so a report arriving after that does
  // nothing.
  const QPointer<TMainForm> self(this);
  const int logon = FLogonCount;
  // Told inside the failing call, deep in some handler: the window reacts
  // once that call has unwound.
  TPgConnection &pg = FDBObjectFactory->GetConnection().Pg();
  // The reason and the transaction flag are read at the moment of the loss, when the deferred call
  // is built, not when it later runs.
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
  // A report from another logon, or one arriving after logging off, is dropped; a retry made for
  // logon 2 returns here once the user has logged on as 3.
  if (logon != FLogonCount || !FLoggedOn)
    return;
  // A statement still waiting, or a modal window (a message, a dialog of a
  // run), may have the windows that use the connection further down the
  // stack: they must be left before those windows go.
  if (StatementRunning() || QApplication::activeModalWidget()) {
    // Retries with the same logon number, so the retries stop once another logon or a logoff has
    // happened.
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
  // close starts false and becomes true only when all three checks pass in order; after one fails,
  // the later ones are not run.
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
  // A right click on a node selects it first, so the menu acts on that node; a click on empty
  // space keeps the current selection.
  if (QTreeWidgetItem *item = tvDB->itemAt(pos))
    tvDB->setCurrentItem(item);
  // Edit Data is shown only for a table or view node and is enabled exactly when the main EditData
  // action is.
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
  const std::optional<TSqlFileText> file = TSqlForm::ReadSqlFile(fileName);
  // An unreadable file stops here, before any tab is made.
  if (!file)
    return;
  // Null when the tab could not be made; the file is then not loaded.
  if (TSqlForm *form = FFormManager->NewMDIForm<TSqlForm>(QStringLiteral("Open Sql")))
    form->LoadSqlFile(*file);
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
  // Fills the new form with the dictionary's select-all statement for the selected schema and
  // name, then runs it at once.
  form->SetSqlText(FDictionary->GetSelectAllSql(FDBObjectView->GetSelectedSchema(), name));
  form->actRunSqlExecute();
}
