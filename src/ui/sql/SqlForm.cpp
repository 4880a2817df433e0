#include "ui/sql/SqlForm.h"

#include "app/App.h"
#include "app/Quenby.h"
#include "db/DBConnection.h"
#include "db/DBObjectFactory.h"
#include "platform/core/Exception.h"
#include "platform/data/PgActivity.h"
#include "platform/data/PgConnection.h"
#include "platform/data/PgDataSet.h"
#include "platform/data/PgDataSetModel.h"
#include "platform/data/PgScript.h"
#include "platform/data/PgShapeReader.h"
#include "ui/frame/StatementWait.h"
#include "ui/sql/DataNavigator.h"
#include "ui/sql/SqlGrid.h"
#include "ui/sql/SqlTextEncoding.h"
#include "ui/sql/UnsavedRow.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/FontDialogs.h"
#include "ui/toolkit/Hourglass.h"
#include "ui/toolkit/MessageService.h"
#include "ui/toolkit/SlotGuard.h"
#include "ui/viewers/FieldEditor.h"

#include <QAction>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <Qsci/qsciscintilla.h>

namespace {

// After a failure inside the user's own transaction the server refuses
// everything until it ends; the user would otherwise only see that refusal,
// statement after statement.
const QString AbortedTransaction = QStringLiteral(
    "The transaction is aborted: run ROLLBACK before anything else (every statement is refused "
    "until then).");

// The server answers the COMMIT of an aborted transaction with a ROLLBACK and
// no error: without this line the window would look as if it had committed.
const QString CommitRolledBack =
    QStringLiteral("The transaction was aborted, so COMMIT rolled it back: nothing was committed.");

// The server's answer says it: a statement run in an aborted transaction
// that ended it with ROLLBACK. Only one that asked for the rollback itself
// (ROLLBACK, ABORT, ROLLBACK TO SAVEPOINT) gets that answer as it asked;
// whatever leads the statement (comments, blanks) the server has read past.
bool RolledBackInsteadOfCommit(bool abortedBefore, const TPgResult &result,
                               const QString &statement) {
  static const QStringList rollbacks{QStringLiteral("rollback"), QStringLiteral("abort")};
  return abortedBefore && result.CommandTag() == QLatin1String("ROLLBACK") &&
         !rollbacks.contains(PgFirstWord(statement));
}

TDBConnection &ApplicationConnection() {
  TDBObjectFactory *factory = TQuenby::Instance().DBObjectFactory();
  if (!factory)
    throw EQuenbyError(QStringLiteral("There is no database connection."));
  return factory->GetConnection();
}

// What a COPY ... TO STDOUT sent has nowhere to go in this window.
QString CopyOutText(qint64 rows) {
  return QStringLiteral("COPY TO STDOUT: %1 rows were sent and not shown; run the query itself to "
                        "see its rows, or use the export for files.")
      .arg(rows);
}

QString SecondsText(double ms) {
  return QString::number(ms / 1000, 'g', 15) + QStringLiteral(" seconds. ");
}

} // namespace

TSqlForm::TSqlForm(QWidget *parent)
    : QWidget(parent), Connection(ApplicationConnection()), Shared(Connection.Pg()),
      DataSetSql(std::make_unique<TPgDataSet>(Shared)),
      dsQuery(std::make_unique<TPgDataSetModel>(*DataSetSql)),
      GridModel(std::make_unique<TGridModel>()) {
  GridModel->setSourceModel(dsQuery.get());
  FUnsaved = std::make_unique<TUnsavedRow>(
      *DataSetSql, Shared,
      TUnsavedRow::THost{[this] { return grdData->CellTyped(); },
                         [this](bool keep) { grdData->FinishEditor(keep); },
                         [this] { return PostPendingEdit(); }});
  setObjectName(QStringLiteral("SqlForm"));
  setWindowTitle(QStringLiteral("Query"));
  CreateControls();
  ShowInfoPanel();
  connect(&TPgActivity::Instance(), &TPgActivity::BusyChanged, this,
          Guarded([this] { UpdateRunState(); }));
  UpdateRunState();
}

TSqlForm::~TSqlForm() {
  // The view lets go of the model before the model and its dataset go.
  grdData->setModel(nullptr);
  DataSetSql->Close();
}

void TSqlForm::SetSqlText(const QString &sql) {
  QString text = sql;
  if (Connection.ProviderName() == QLatin1String("Access"))
    text.remove(u'[').remove(u']');
  edtSql->setText(text);
}

QString TSqlForm::SelectedOrWholeText() const {
  const QString selected = edtSql->selectedText();
  return selected.isEmpty() ? edtSql->text() : selected;
}

QString TSqlForm::EditorFirstLine() const {
  QString line = edtSql->lines() > 0 ? edtSql->text(0) : QString();
  while (line.endsWith(u'\n') || line.endsWith(u'\r'))
    line.chop(1);
  return line;
}

void TSqlForm::actRunSqlExecute() {
  if (RefusedWhileRunning() || !SettlePendingEdit())
    return;
  FElapsedMs = 0;
  QElapsedTimer start;
  start.start();
  const QString text = SelectedOrWholeText();
  SqlStatusPanel->clear();
  SqlTransactionText->clear();
  memInfo->clear();
  SetMemoColour(Qt::black);
  const TEncodingNotes encodingNotes(Shared, memInfo);
  TScriptPlan plan;
  try {
    plan = TPgScript::Plan(text);
  } catch (const EQuenbyError &error) {
    // Refused whole, before anything of it runs.
    ShowInfoPanel();
    AddError(error.Message());
    return;
  }
  // A text of several statements runs as a script even when it starts with
  // "select": each statement once, in order.
  if (text.trimmed().toLower().startsWith(QLatin1String("select")) && plan.Statements.size() <= 1 &&
      plan.Skipped.isEmpty()) {
    ShowGridPanel();
    OpenQuery(QString());
    if (DataSetSql->Active()) {
      FElapsedMs = double(start.nsecsElapsed()) / 1e6;
      AfterRows(FElapsedMs);
    }
    return;
  }
  ExecuteScript(plan);
  FElapsedMs = double(start.nsecsElapsed()) / 1e6;
  if (DataSetSql->Active()) {
    ShowGridPanel();
    SqlStatusPanel->setText(SecondsText(FElapsedMs));
    if (AfterRows(FElapsedMs))
      return;
    SqlStatusPanel->clear();
  }
  ShowInfoPanel();
  memInfo->appendPlainText(SecondsText(FElapsedMs));
}

bool TSqlForm::AfterRows(double ms) {
  QString count;
  QString why;
  try {
    const qint64 records = DataSetSql->RecordCount();
    count = records < 0 ? QStringLiteral("?") : QString::number(records);
  } catch (const EQuenbyError &error) {
    // Inside the user's transaction the count ran the rest of the statement:
    // its failure (an error, a timeout, a Stop) aborted the transaction, and
    // the rows read before it are no result.
    const bool stopped = error.Kind() == TErrorKind::Stopped;
    const auto tell = [&] {
      if (stopped)
        ShowStopped(StoppedCount);
      else
        AddError(error.Message());
    };
    if (Shared.InFailedTransaction()) {
      DataSetSql->Close();
      ShowInfoPanel();
      tell();
      return false;
    }
    // Stopped, or the connection went: the rows shown stay, their number unknown.
    tell();
    count = QStringLiteral("?");
    why = QStringLiteral(" (not counted: %1)")
              .arg(stopped ? QStringLiteral("stopped") : error.Message());
  }
  SqlStatusText->setText(QStringLiteral("%1 records%2, %3 seconds.")
                             .arg(count, why, QString::number(ms / 1000, 'f', 3)));
  return true;
}

void TSqlForm::OpenQuery(const QString &sql) {
  DataSetSql->Close();
  QString text = sql;
  if (text.isEmpty()) {
    text = edtSql->selectedText().trimmed();
    if (text.isEmpty())
      text = edtSql->text().trimmed();
  }
  if (text.endsWith(u';'))
    text.chop(1);
  {
    // The grid keeps painting while the statement runs: it shows no rows
    // then, never the rows of the last run as if they were still there.
    THourglass wait(edtSql);
    try {
      DataSetSql->Open(text);
      grdData->ResizeColumns();
    } catch (...) {
      ShowInfoPanel();
      AddError(TApp::CurrentExceptionMessage());
    }
  }
  setWindowTitle(QStringLiteral("Query - ") + EditorFirstLine());
}

void TSqlForm::ExecuteScript(const TScriptPlan &plan) {
  THourglass wait(edtSql);
  ShowInfoPanel();
  if (!plan.Skipped.isEmpty())
    memInfo->appendPlainText(plan.Skipped);
  // The rows of an earlier run hold a lock on their table that a statement of
  // the script may wait for.
  DataSetSql->Close();
  const QStringList &statements = plan.Statements;
  for (int i = 0; i < statements.size(); ++i) {
    try {
      RunStatement(statements.at(i), i == statements.size() - 1);
    } catch (const EQuenbyError &error) {
      AddError(error.Message());
      return;
    }
  }
  if (DataSetSql->Active())
    setWindowTitle(QStringLiteral("Query - ") + EditorFirstLine());
}

void TSqlForm::RunStatement(const QString &statement, bool last) {
  // Only the last statement's rows can stay open for the grid: rows held open
  // while later statements run could block them. Describing runs nothing, so
  // the statement still runs exactly once.
  if (last && !Shared.Describe(statement).Columns.isEmpty()) {
    DataSetSql->Open(statement);
    grdData->ResizeColumns();
    return;
  }
  const bool abortedBefore = Shared.InFailedTransaction();
  const TPgResult result = Shared.Query(statement);
  if (RolledBackInsteadOfCommit(abortedBefore, result, statement))
    memInfo->appendPlainText(CommitRolledBack);
  if (Shared.CopyOutRows() >= 0)
    memInfo->appendPlainText(CopyOutText(Shared.CopyOutRows()));
}

void TSqlForm::AddError(const QString &message) {
  memInfo->appendPlainText(message);
  if (Shared.InFailedTransaction())
    memInfo->appendPlainText(AbortedTransaction);
  memInfo->appendPlainText(QString());
  SetMemoColour(Qt::red);
}

void TSqlForm::SetMemoColour(const QColor &colour) {
  QPalette palette = memInfo->palette();
  palette.setColor(QPalette::Text, colour);
  memInfo->setPalette(palette);
}

void TSqlForm::ShowUpdateError(const EQuenbyError &error) {
  if (error.Kind() == TErrorKind::Stopped) {
    // A refused post leaves its row in edit; so does a stopped one.
    const TPgDataSet::TState state = DataSetSql->State();
    ShowStopped(state == TPgDataSet::dsEdit || state == TPgDataSet::dsInsert ? StoppedPost
                                                                             : StoppedRead);
  } else {
    AddError(error.Message());
    if (error.Kind() != TErrorKind::ConnectionLost)
      TMessages::ShowError(error.Message());
  }
  SyncGridToCurrent();
  UpdateNavigator();
}

void TSqlForm::ShowStopped(const char *line) {
  const QString text = QString::fromLatin1(line);
  SqlStatusPanel->setText(text);
  memInfo->appendPlainText(text);
  // Inside the user's transaction the cancelled statement aborted it.
  if (Shared.InFailedTransaction()) {
    memInfo->appendPlainText(AbortedTransaction);
    SetMemoColour(Qt::red);
  }
  memInfo->appendPlainText(QString());
}

void TSqlForm::AfterWrite() {
  if (!DataSetSql->InUserTransaction())
    return;
  const QString note = QString::fromLatin1(TransactionNote);
  SqlTransactionText->setText(note);
  if (!memInfo->toPlainText().endsWith(note + u'\n'))
    memInfo->appendPlainText(note + u'\n');
}

void TSqlForm::Writing(const std::function<void()> &step) {
  const TPgDataSet &data = *DataSetSql;
  const auto editing = [&data] {
    return data.State() == TPgDataSet::dsEdit || data.State() == TPgDataSet::dsInsert;
  };
  // The row's values tell a post made inside the step (the field editor's)
  // from one cancelled there.
  const auto values = [&data, row = data.RecNo()] {
    QList<QByteArray> held;
    for (int field = 0; row >= 0 && row < data.FetchedCount() && field < data.FieldCount(); ++field)
      held << (data.IsNull(row, field) ? QByteArray() : data.HeldValue(row, field));
    return held;
  };
  const bool pending = editing() && data.Modified();
  const QList<QByteArray> before = values();
  step();
  if (!editing() && (pending || values() != before))
    AfterWrite();
}

void TSqlForm::ShowGridPanel() {
  pnlPages->setCurrentWidget(pnlGrid);
}

void TSqlForm::ShowInfoPanel() {
  pnlPages->setCurrentWidget(pnlInfo);
}

bool TSqlForm::GridShown() const {
  return pnlPages->currentWidget() == pnlGrid;
}

QColor TSqlForm::InfoColour() const {
  return memInfo->palette().color(QPalette::Text);
}

QString TSqlForm::StatusPanelText() const {
  return SqlStatusPanel->text();
}

QString TSqlForm::StatusSimpleText() const {
  return SqlStatusText->text();
}

void TSqlForm::UpdateRunState() {
  const bool running = StatementRunning();
  actRunSql->setEnabled(!running && !FUnsaved->Offline());
  UpdateNavigator();
  if (!running)
    grdData->doItemsLayout();
}

void TSqlForm::UpdateNavigator() {
  dbnvgr1->UpdateButtons();
}

void TSqlForm::SyncGridToCurrent() {
  const qint64 row = DataSetSql->RecNo();
  if (FSyncing || row < 0 || row >= dsQuery->rowCount())
    return;
  const int column = std::max(grdData->currentIndex().column(), 0);
  if (grdData->currentIndex().row() == row && grdData->currentIndex().isValid())
    return;
  FSyncing = true;
  grdData->setCurrentIndex(GridModel->index(int(row), column));
  FSyncing = false;
}

void TSqlForm::GridCurrentRowChanged(int row) {
  if (FSyncing || row < 0 || row == DataSetSql->RecNo())
    return;
  // A move would post the row in edit while its post may still wait, or
  // after the connection is lost, when the row can only be asked about: the
  // grid goes back to the current row unless the user lets it go.
  if (StatementRunning() || (FUnsaved->Offline() && !SettlePendingEdit())) {
    QMetaObject::invokeMethod(this, Guarded([this] { SyncGridToCurrent(); }), Qt::QueuedConnection);
    return;
  }
  try {
    Writing([this, row] { DataSetSql->MoveTo(row); });
  } catch (const EQuenbyError &error) {
    ShowUpdateError(error);
  }
  SyncGridToCurrent();
  UpdateNavigator();
}

bool TSqlForm::SettlePendingEdit() {
  const bool settled = FUnsaved->Settle();
  // A window kept for its row after the connection was lost offers nothing
  // that would need the server.
  if (FUnsaved->Offline())
    UpdateRunState();
  return settled;
}

bool TSqlForm::CanClose() {
  return !RefusedWhileRunning() && SettlePendingEdit();
}

bool TSqlForm::PostPendingEdit() {
  grdData->FinishEditor(true);
  TPgDataSet &data = *DataSetSql;
  if (data.State() != TPgDataSet::dsEdit && data.State() != TPgDataSet::dsInsert)
    return true;
  try {
    Writing([&data] { data.Post(); });
    return true;
  } catch (const EQuenbyError &error) {
    ShowUpdateError(error);
    return false;
  }
}

void TSqlForm::GridEditorTyped(int row) {
  TPgDataSet &data = *DataSetSql;
  if (data.State() != TPgDataSet::dsBrowse)
    return;
  try {
    data.MoveTo(row);
    data.Edit();
  } catch (const EQuenbyError &error) {
    ShowUpdateError(error);
  }
}

void TSqlForm::actClearExecute() {
  edtSql->clear();
}

void TSqlForm::Font1Click() {
  if (const std::optional<QFont> font = TFontDialogs::Choose(grdData->font()))
    grdData->SetCellFont(*font);
}

void TSqlForm::closeEvent(QCloseEvent *event) {
  bool close = false;
  TApp::Guard([&] { close = CanClose(); });
  if (!close) {
    event->ignore();
    return;
  }
  // The tab that holds the window frees it; its rows and their lock go now.
  DataSetSql->Close();
  QWidget::closeEvent(event);
}

// The user's transaction may have ended, or undone or kept the change, in
// another window meanwhile.
void TSqlForm::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (!DataSetSql->HoldsUncommitted())
    SqlTransactionText->clear();
}

void TSqlForm::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // Inside another window (a tab of the main window) that window's own Stop
  // has the key: two actions on one key would leave it to neither.
  if (event->type() == QEvent::ParentChange && actStop)
    actStop->setShortcut(isWindow() ? QKeySequence(Qt::Key_Escape) : QKeySequence());
}

void TSqlForm::pmGridPopup() {
  const TPgDataSet &data = *DataSetSql;
  const int column = grdData->currentIndex().column();
  mniEditCell->setVisible(data.Active() && column >= 0 && column < data.FieldCount() &&
                          CellEditorKind(data.FieldType(column)) == TCellEditorKind::String);
}

void TSqlForm::EditGridCell(const QModelIndex &index) {
  TPgDataSet &data = *DataSetSql;
  if (!index.isValid() || !data.Active() || index.column() >= data.FieldCount() ||
      RefusedWhileRunning())
    return;
  // What is being typed into the grid goes into the row first, so the
  // editor shows it and closing asks about it with the rest.
  grdData->FinishEditor(true);
  grdData->setEnabled(false);
  struct TEnableGrid {
    QTableView *Grid;
    ~TEnableGrid() { Grid->setEnabled(true); }
  } enable{grdData};
  // Built on first use: most windows never open a cell, and the editors'
  // pages are many.
  if (!CellEditors)
    CellEditors = std::make_unique<TCellEditors>(this);
  try {
    Writing([&] {
      CellEditors->EditCell(data, index.row(), index.column(),
                            !data.CanModify() || FUnsaved->Offline());
    });
  } catch (const EQuenbyError &error) {
    // Reading the value was stopped or failed, or the editor's post was
    // refused: the row stays as it is, as with the grid's own post.
    ShowUpdateError(error);
  }
  UpdateNavigator();
}
