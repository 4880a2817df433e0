// How the query window is laid out: the toolbar and its actions, the editor,
// the grid with its navigator and popup, the information memo and the status bar.
#include "ui/sql/SqlForm.h"

#include "platform/core/Exception.h"
#include "platform/data/PgDataSet.h"
#include "platform/data/PgDataSetModel.h"
#include "ui/frame/StatementWait.h"
#include "ui/sql/SqlGrid.h"
#include "ui/sql/UnsavedRow.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/SlotGuard.h"

#include <QAction>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

namespace {

// The editor's starting height in pixels. The pages below start at 400, and the stretch factor set
// below gives them any further height.
constexpr int EditorHeight = 150;

} // namespace

// The order is needed. The actions come before the toolbar, whose buttons take them as default
// actions. The info panel comes before the stack that holds it. CreateGridPanel reads DataSetSql,
// dsQuery and GridModel, so those must already exist when this runs.
void TSqlForm::CreateControls() {
  CreateActions();
  CreateToolBar();
  CreateEditor();
  CreateInfoPanel();

  pnlPages = new QStackedWidget(this);
  // The grid page is added first and the memo page second, so they sit at indexes 0 and 1 of the
  // stack.
  pnlPages->addWidget(CreateGridPanel());
  pnlPages->addWidget(pnlInfo);

  Splitter2 = Named(new QSplitter(Qt::Vertical, this), "Splitter2");
  Splitter2->addWidget(edtSql);
  Splitter2->addWidget(pnlPages);
  // When the window grows, the pages take the extra height and the editor keeps its own.
  Splitter2->setStretchFactor(1, 1);
  Splitter2->setSizes({EditorHeight, 400});

  CreateStatusBar();

  auto *body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->addWidget(ToolBar2);
  body->addWidget(Splitter2, 1);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(body, 1);
  layout->addWidget(SqlStatusBar);
}

void TSqlForm::CreateActions() {
  actRunSql = Named(new QAction(QStringLiteral("Run"), this), "actRunSql");
  actRunSql->setToolTip(QStringLiteral("Execute"));
  // F8 and F5 both run the SQL.
  actRunSql->setShortcuts({QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_F5)});
  // The keys act only while focus is inside this form, so the query windows open as tabs do not
  // take each other's keys.
  actRunSql->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  actRunSql->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  connect(actRunSql, &QAction::triggered, this, Guarded([this] { actRunSqlExecute(); }));
  actClear = Named(new QAction(QStringLiteral("Clear"), this), "actClear");
  actClear->setToolTip(QStringLiteral("Clear Text"));
  actClear->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
  connect(actClear, &QAction::triggered, this, Guarded([this] { actClearExecute(); }));
  actStop = NewStopAction(this);
  // Stop gets Escape only when the form is its own top-level window. This is judged once, when the
  // action is built; as a tab it has no key.
  actStop->setShortcut(isWindow() ? QKeySequence(Qt::Key_Escape) : QKeySequence());
  // Adding the actions to the form makes their shortcuts work without a menu holding them.
  addAction(actRunSql);
  addAction(actClear);
  addAction(actStop);
}

void TSqlForm::CreateToolBar() {
  ToolBar2 = Named(new QToolBar(this), "ToolBar2");
  ToolBar2->setOrientation(Qt::Vertical);
  // This makes a button for a click with no action of its own (Load, Save). It calls the given
  // member function on this form.
  auto addButton = [this](const char *name, const QString &hint, QStyle::StandardPixmap icon,
                          void (TSqlForm::*click)()) {
    auto *button = Named(new QToolButton(ToolBar2), name);
    button->setToolTip(hint);
    button->setIcon(style()->standardIcon(icon));
    connect(button, &QToolButton::clicked, this, Guarded([this, click] { (this->*click)(); }));
    ToolBar2->addWidget(button);
  };
  addButton("tbLoad", QStringLiteral("Open Sql File"), QStyle::SP_DialogOpenButton,
            &TSqlForm::tbLoadClick);
  addButton("tbSave", QStringLiteral("Save Sql"), QStyle::SP_DialogSaveButton,
            &TSqlForm::tbSaveClick);
  // These buttons share the actions, so their icon, hint and enabled state follow the action. When
  // Run is disabled during a wait, tbRun greys with it.
  for (auto [name, action] : {std::pair{"tbClear", actClear}, std::pair{"tbRun", actRunSql},
                              std::pair{"tbStop", actStop}}) {
    auto *button = Named(new QToolButton(ToolBar2), name);
    button->setDefaultAction(action);
    ToolBar2->addWidget(button);
  }
}

void TSqlForm::CreateEditor() {
  edtSql = Named(new QsciScintilla(this), "edtSql");
  auto *lexer = new QsciLexerSQL(edtSql);
  // Courier New is used when it is installed; otherwise the system's fixed-width font is used.
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  if (!QFontDatabase::hasFamily(font.family()))
    font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  lexer->setDefaultFont(font);
  // setFont with no style given sets every style of the lexer, not just the default.
  lexer->setFont(font);
  edtSql->setLexer(lexer);
  // The editor holds its text as UTF-8, so characters beyond Latin-1 in the SQL are kept.
  edtSql->setUtf8(true);
}

void TSqlForm::CreateInfoPanel() {
  memInfo = Named(new QPlainTextEdit(this), "memInfo");
  memInfo->setReadOnly(true);
  memInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  pnlInfo = Named(new QWidget(this), "pnlInfo");
  auto *infoLayout = new QVBoxLayout(pnlInfo);
  infoLayout->setContentsMargins(0, 0, 0, 0);
  infoLayout->addWidget(memInfo);
}

void TSqlForm::CreateStatusBar() {
  SqlStatusBar = Named(new QStatusBar(this), "SqlStatusBar");
  SqlStatusBar->setSizeGripEnabled(false);
  SqlStatusPanel = Named(new QLabel(SqlStatusBar), "SqlStatusPanel");
  SqlStatusPanel->setMinimumWidth(50);
  SqlStatusText = Named(new QLabel(SqlStatusBar), "SqlStatusText");
  // Shown once a post went into the transaction the user opened.
  SqlTransactionText = Named(new QLabel(SqlStatusBar), "SqlTransactionText");
  SqlStatusBar->addWidget(SqlStatusPanel);
  SqlStatusBar->addWidget(SqlStatusText, 1);
  SqlStatusBar->addPermanentWidget(SqlTransactionText);
}

QWidget *TSqlForm::CreateGridPanel() {
  pnlGrid = Named(new QWidget(this), "pnlGrid");
  // Typing in a cell reports its row to GridEditorTyped. A request to edit a cell goes to
  // EditGridCell.
  grdData = new TSqlGrid(
      pnlGrid, *DataSetSql, [this](int row) { GridEditorTyped(row); },
      Guarded([this](const QModelIndex &index) { EditGridCell(index); }));
  // The grid must have its model before its selection model is connected below, since the view
  // only builds a selection model in setModel.
  grdData->setModel(GridModel.get());
  auto *layout = new QVBoxLayout(pnlGrid);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(CreateNavigator());
  layout->addWidget(grdData, 1);
  CreateGridPopup();

  // A move of the grid's current row is passed on as a row number.
  connect(grdData->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          Guarded([this](const QModelIndex &current, const QModelIndex &) {
            GridCurrentRowChanged(current.row());
          }));
  // A failure the model reports, such as a refused edit, is shown as a refused post or move is.
  connect(dsQuery.get(), &TPgDataSetModel::Failed, this,
          Guarded([this](const QString &message, TErrorKind kind) {
            ShowUpdateError(EQuenbyError(message, kind));
          }));
  // While the model changes its rows the view must not be moved; the grid
  // follows the dataset's current row once the change is complete.
  const auto begin = [this] { FSyncing = true; };
  // If the row change is a reset from row 30 to an empty result, FSyncing was true from
  // modelAboutToBeReset until modelReset. Only then is the grid set to the dataset's current row
  // and the navigator updated.
  const auto end = Guarded([this] {
    FSyncing = false;
    SyncGridToCurrent();
    UpdateNavigator();
  });
  connect(dsQuery.get(), &QAbstractItemModel::modelAboutToBeReset, this, begin);
  connect(dsQuery.get(), &QAbstractItemModel::rowsAboutToBeInserted, this, begin);
  connect(dsQuery.get(), &QAbstractItemModel::rowsAboutToBeRemoved, this, begin);
  connect(dsQuery.get(), &QAbstractItemModel::modelReset, this, end);
  connect(dsQuery.get(), &QAbstractItemModel::rowsInserted, this, end);
  connect(dsQuery.get(), &QAbstractItemModel::rowsRemoved, this, end);
  // A move made by the dataset itself, such as a navigator click or a post, brings the grid's
  // selection along.
  connect(DataSetSql.get(), &TPgDataSet::CurrentChanged, this, Guarded([this] {
            SyncGridToCurrent();
            UpdateNavigator();
          }));
  connect(DataSetSql.get(), &TPgDataSet::StateChanged, this,
          Guarded([this] { UpdateNavigator(); }));
  // A change a commit kept, or an undo took back, is part of no transaction.
  connect(DataSetSql.get(), &TPgDataSet::UncommittedChanged, this, [this] {
    // The note is cleared only when no uncommitted change is left. A signal while some remain
    // leaves it.
    if (!DataSetSql->HoldsUncommitted())
      SqlTransactionText->clear();
  });
  // Pages read beside other sessions may hold more or fewer rows than the
  // count asked at the start, and rows that can no longer be read end where
  // they end: once the end is known the rows shown are the count.
  connect(DataSetSql.get(), &TPgDataSet::EndReached, this, Guarded([this] {
            // No count is shown for a dataset that has been closed. The count reuses the time of
            // the last run or reread.
            if (DataSetSql->Active())
              AfterRows(FElapsedMs);
          }));
  return pnlGrid;
}

QToolBar *TSqlForm::CreateNavigator() {
  // The navigator reaches the grid and this form only through these callbacks.
  TDataNavigator::THost host;
  // keep tells the grid whether the typed text is kept or dropped when its editor closes.
  host.FinishTyping = [this](bool keep) { grdData->FinishEditor(keep); };
  host.EditCurrentCell = [this] { grdData->edit(grdData->currentIndex()); };
  host.ShowError = [this](const EQuenbyError &error) { ShowUpdateError(error); };
  host.Wrote = [this] { AfterWrite(); };
  host.AfterClick = [this] { SyncGridToCurrent(); };
  // The time is stored so that a later EndReached states the count with this reread's time.
  host.Reread = [this](double ms) {
    FElapsedMs = ms;
    AfterRows(ms);
  };
  host.Waiting = [] { return StatementRunning(); };
  // Whether the row kept after a lost connection is what is shown, and what posting it does, are
  // left to FUnsaved.
  host.Offline = [this] { return FUnsaved->Offline(); };
  host.PostOffline = [this] { SettlePendingEdit(); };
  // The navigator is returned to CreateGridPanel, which puts it above the grid.
  dbnvgr1 = new TDataNavigator(pnlGrid, *DataSetSql, std::move(host));
  return dbnvgr1;
}

void TSqlForm::CreateGridPopup() {
  pmGrid = Named(new QMenu(this), "pmGrid");
  // Opens the text editor of a cell; shown on text columns only.
  mniEditCell = Named(pmGrid->addAction(QStringLiteral("Edit Cell")), "mniEditCell");
  // The item stays hidden until pmGridPopup decides, each time the menu opens, whether the cell's
  // column fits it.
  mniEditCell->setVisible(false);
  connect(mniEditCell, &QAction::triggered, this,
          Guarded([this] { EditGridCell(grdData->currentIndex()); }));
  connect(pmGrid, &QMenu::aboutToShow, this, Guarded([this] { pmGridPopup(); }));
  pmGrid->addSeparator();
  QAction *font = Named(pmGrid->addAction(QStringLiteral("Font")), "Font1");
  connect(font, &QAction::triggered, this, Guarded([this] { Font1Click(); }));
  grdData->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grdData, &QWidget::customContextMenuRequested, this, Guarded([this](const QPoint &pos) {
            // For a scroll area the requested point is in viewport coordinates, so it is mapped
            // from the viewport, not the grid.
            pmGrid->popup(grdData->viewport()->mapToGlobal(pos));
          }));
}
