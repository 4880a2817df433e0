/*
 * A query window over the program's shared connection: an SQL editor above a page that shows
 * either a result grid or a message log, with a status bar for timings. A run first posts any
 * pending row edit. It then either opens the text as one query into the dataset behind the grid,
 * or splits it into statements and runs them in order, keeping rows open only for a last statement
 * that returns columns. The grid, its model and the dataset track one current row both ways, and
 * FSyncing stops each side from echoing the other. Typing in a cell puts the dataset into edit, so
 * the navigator's Post and Cancel act on the typed text.
 */
#include "ui/SqlForm.h"

#include "app/App.h"
#include "app/Quenby.h"
#include "db/DBConnection.h"
#include "db/DBObjectFactory.h"
#include "platform/core/Exception.h"
#include "platform/data/PgConnection.h"
#include "platform/data/PgDataSet.h"
#include "platform/data/PgDataSetModel.h"
#include "platform/data/PgScript.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/FileDialogs.h"
#include "ui/toolkit/FontDialogs.h"
#include "ui/toolkit/Hourglass.h"
#include "ui/toolkit/MessageService.h"
#include "ui/toolkit/SlotGuard.h"
#include "ui/viewers/FieldEditor.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

namespace {

// The editor pane's starting height in pixels, set through the splitter sizes. MaxColumnWidth caps
// each grid column after ResizeColumns sizes it to its contents.
constexpr int EditorHeight = 150;
constexpr int MaxColumnWidth = 400;

// After a failure inside the user's own transaction the server refuses
// everything until it ends; the user would otherwise only see that refusal,
// statement after statement.
const QString AbortedTransaction = QStringLiteral(
    "The transaction is aborted: run ROLLBACK before anything else (every statement is refused "
    "until then).");

// Name is both the button's object name and the key that NavigatorClick and UpdateNavigator
// compare. UpdateNavigator looks each of its names up with findChild, so its list and NavButtons
// must name the same buttons.
struct TNavButton {
  const char *Name;
  const char *Hint;
  QStyle::StandardPixmap Icon;
};

const TNavButton NavButtons[] = {
    {"nbFirst", "First record", QStyle::SP_MediaSkipBackward},
    {"nbPrior", "Prior record", QStyle::SP_MediaSeekBackward},
    {"nbNext", "Next record", QStyle::SP_MediaSeekForward},
    {"nbLast", "Last record", QStyle::SP_MediaSkipForward},
    {"nbInsert", "Insert record", QStyle::SP_FileDialogNewFolder},
    {"nbDelete", "Delete record", QStyle::SP_TrashIcon},
    {"nbEdit", "Edit record", QStyle::SP_FileDialogDetailedView},
    {"nbPost", "Post edit", QStyle::SP_DialogApplyButton},
    {"nbCancel", "Cancel edit", QStyle::SP_DialogCancelButton},
    {"nbRefresh", "Refresh data", QStyle::SP_BrowserReload},
};

// The grid's cell editors: typing into one puts the row in edit at once, so
// that Post and Cancel apply to what is being typed. Cells of byte and blob
// columns carry a button that opens the field editor.
class TGridDelegate : public QStyledItemDelegate {
public:
  // Typed gets the row of a line editor the user types into. HasButton says whether a column's
  // cells carry the button, and ButtonClicked gets the cell whose button was released.
  TGridDelegate(QObject *parent, std::function<void(int row)> typed,
                std::function<bool(int column)> hasButton,
                std::function<void(const QModelIndex &)> buttonClicked)
      : QStyledItemDelegate(parent), Typed(std::move(typed)), HasButton(std::move(hasButton)),
        ButtonClicked(std::move(buttonClicked)) {}

  // Where the cell's button is drawn and clicked.
  static QRect ButtonRect(const QRect &cell) {
    // A square of the cell's height plus four, no wider than the cell, set against its right edge.
    // A cell at x 0 with width 100 and height 20 gives a width of 24, from x 76 to 99.
    const int width = std::min(cell.height() + 4, cell.width());
    return QRect(cell.right() - width + 1, cell.top(), width, cell.height());
  }

  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const override {
    // Only line editors report typing, through textEdited, which fires on the user's edits and not
    // when the editor is filled from the model. The row is fixed when the editor is made.
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto *line = qobject_cast<QLineEdit *>(editor))
      QObject::connect(line, &QLineEdit::textEdited, line,
                       Guarded([typed = Typed, row = index.row()] { typed(row); }));
    return editor;
  }

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    // A button column asks for the button's width on top of the text's, so sizing columns to their
    // contents keeps the text clear of the button.
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (HasButton(index.column()))
      size.rwidth() += ButtonRect(QRect(QPoint(0, 0), size)).width();
    return size;
  }

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    if (!HasButton(index.column())) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    // The text is painted in the cell narrowed to end just left of the button. The button is then
    // drawn with the view's style, or with the application's when there is no view.
    QStyleOptionViewItem text = option;
    text.rect.setRight(ButtonRect(option.rect).left() - 1);
    QStyledItemDelegate::paint(painter, text, index);
    QStyleOptionButton button;
    button.rect = ButtonRect(option.rect);
    button.text = QStringLiteral("...");
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    const QWidget *widget = option.widget;
    (widget ? widget->style() : QApplication::style())
        ->drawControl(QStyle::CE_PushButton, &button, painter, widget);
  }

  bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override {
    // Press, release and double click on the button are all marked handled, so the base delegate
    // does not act on them, and only the release opens the editor. The persistent index goes
    // invalid if its row is removed before the queued call, which then does nothing.
    const bool mouse = event->type() == QEvent::MouseButtonPress ||
                       event->type() == QEvent::MouseButtonRelease ||
                       event->type() == QEvent::MouseButtonDblClick;
    if (mouse && HasButton(index.column()) &&
        ButtonRect(option.rect).contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
      // The editor's window opens once the click has been handled, outside
      // the view's own event handling.
      if (event->type() == QEvent::MouseButtonRelease)
        QMetaObject::invokeMethod(
            this,
            [clicked = ButtonClicked, index = QPersistentModelIndex(index)] {
              if (index.isValid())
                clicked(index);
            },
            Qt::QueuedConnection);
      return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
  }

private:
  std::function<void(int row)> Typed;
  std::function<bool(int column)> HasButton;
  std::function<void(const QModelIndex &)> ButtonClicked;
};

// Raises when the application has no object factory, so a query window cannot be built without a
// connection.
TDBConnection &ApplicationConnection() {
  TDBObjectFactory *factory = TQuenby::Instance().DBObjectFactory();
  if (!factory)
    throw EQuenbyError(QStringLiteral("There is no database connection."));
  return factory->GetConnection();
}

QString ChooseSqlFile(TFileDialogKind kind) {
  TFileDialogRequest request;
  request.Kind = kind;
  request.Filter = QStringLiteral("Sql file (*.sql)|*.sql");
  request.DefaultExt = QStringLiteral(".sql");
  return TFileDialogs::Choose(request);
}

QString SecondsText(double ms) {
  return QString::number(ms / 1000, 'g', 15) + QStringLiteral(" seconds. ");
}

} // namespace

// Each member is built on the one before: the connection, its shared session, a dataset on that
// session, and the grid's model over the dataset. The info page shows first, and the navigator
// starts with its buttons set for an inactive dataset.
TSqlForm::TSqlForm(QWidget *parent)
    : QWidget(parent), Connection(ApplicationConnection()), Shared(Connection.Pg()),
      DataSetSql(std::make_unique<TPgDataSet>(Shared)),
      dsQuery(std::make_unique<TPgDataSetModel>(*DataSetSql)) {
  setObjectName(QStringLiteral("SqlForm"));
  setWindowTitle(QStringLiteral("Query"));
  CreateControls();
  ShowInfoPanel();
  UpdateNavigator();
}

TSqlForm::~TSqlForm() {
  // The view lets go of the model before the model and its dataset go.
  grdData->setModel(nullptr);
  DataSetSql->Close();
}

void TSqlForm::CreateControls() {
  actRunSql = Named(new QAction(QStringLiteral("Run"), this), "actRunSql");
  actRunSql->setToolTip(QStringLiteral("Execute"));
  // F8 and F5 both run the query. WidgetWithChildrenShortcut limits them to the window that has
  // focus, so with several query tabs open only the focused one runs.
  actRunSql->setShortcuts({QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_F5)});
  actRunSql->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  actRunSql->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  connect(actRunSql, &QAction::triggered, this, Guarded([this] { actRunSqlExecute(); }));
  actClear = Named(new QAction(QStringLiteral("Clear"), this), "actClear");
  actClear->setToolTip(QStringLiteral("Clear Text"));
  actClear->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
  connect(actClear, &QAction::triggered, this, Guarded([this] { actClearExecute(); }));
  addAction(actRunSql);
  addAction(actClear);

  ToolBar2 = Named(new QToolBar(this), "ToolBar2");
  ToolBar2->setOrientation(Qt::Vertical);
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
  // Clear and Run use the actions themselves, so these buttons share the actions' icon, tip and
  // enabled state; Load and Save are plain buttons with their own slots.
  for (auto [name, action] : {std::pair{"tbClear", actClear}, std::pair{"tbRun", actRunSql}}) {
    auto *button = Named(new QToolButton(ToolBar2), name);
    button->setDefaultAction(action);
    ToolBar2->addWidget(button);
  }

  edtSql = Named(new QsciScintilla(this), "edtSql");
  auto *lexer = new QsciLexerSQL(edtSql);
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  if (!QFontDatabase::hasFamily(font.family()))
    font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  lexer->setDefaultFont(font);
  lexer->setFont(font);
  edtSql->setLexer(lexer);
  edtSql->setUtf8(true);

  memInfo = Named(new QPlainTextEdit(this), "memInfo");
  memInfo->setReadOnly(true);
  memInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  pnlInfo = Named(new QWidget(this), "pnlInfo");
  auto *infoLayout = new QVBoxLayout(pnlInfo);
  infoLayout->setContentsMargins(0, 0, 0, 0);
  infoLayout->addWidget(memInfo);

  pnlPages = new QStackedWidget(this);
  pnlPages->addWidget(CreateGridPanel());
  pnlPages->addWidget(pnlInfo);

  Splitter2 = Named(new QSplitter(Qt::Vertical, this), "Splitter2");
  Splitter2->addWidget(edtSql);
  Splitter2->addWidget(pnlPages);
  Splitter2->setStretchFactor(1, 1);
  Splitter2->setSizes({EditorHeight, 400});

  SqlStatusBar = Named(new QStatusBar(this), "SqlStatusBar");
  SqlStatusBar->setSizeGripEnabled(false);
  SqlStatusPanel = Named(new QLabel(SqlStatusBar), "SqlStatusPanel");
  SqlStatusPanel->setMinimumWidth(50);
  SqlStatusText = Named(new QLabel(SqlStatusBar), "SqlStatusText");
  SqlStatusBar->addWidget(SqlStatusPanel);
  SqlStatusBar->addWidget(SqlStatusText, 1);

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

QWidget *TSqlForm::CreateGridPanel() {
  pnlGrid = Named(new QWidget(this), "pnlGrid");
  grdData = Named(new QTableView(pnlGrid), "grdData");
  grdData->setModel(dsQuery.get());
  grdData->setSelectionBehavior(QAbstractItemView::SelectItems);
  grdData->setSelectionMode(QAbstractItemView::SingleSelection);
  grdData->horizontalHeader()->setSectionsMovable(true);
  grdData->verticalHeader()->setDefaultSectionSize(grdData->fontMetrics().height() + 6);
  grdData->setTabKeyNavigation(true);
  // HasButton is false when no dataset is open or the column is one the dataset lacks. It is true
  // for columns whose field type maps to the Blob or Binary cell editor.
  grdData->setItemDelegate(new TGridDelegate(
      grdData, [this](int row) { GridEditorTyped(row); },
      [this](int column) {
        const TPgDataSet &data = *DataSetSql;
        if (!data.Active() || column < 0 || column >= data.FieldCount())
          return false;
        const TCellEditorKind kind = CellEditorKind(data.FieldType(column));
        return kind == TCellEditorKind::Blob || kind == TCellEditorKind::Binary;
      },
      Guarded([this](const QModelIndex &index) { EditGridCell(index); })));
  auto *layout = new QVBoxLayout(pnlGrid);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(CreateNavigator());
  layout->addWidget(grdData, 1);
  CreateGridPopup();

  // Moving the grid's current row moves the dataset, unless FSyncing shows that the move came from
  // the dataset itself.
  connect(grdData->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          Guarded([this](const QModelIndex &current, const QModelIndex &) {
            GridCurrentRowChanged(current.row());
          }));
  connect(dsQuery.get(), &TPgDataSetModel::Failed, this,
          Guarded([this](const QString &message) { ShowUpdateError(message); }));
  // While the model changes its rows the view must not be moved; the grid
  // follows the dataset's current row once the change is complete.
  const auto begin = [this] { FSyncing = true; };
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
  // A change of the dataset's current row brings the grid to that row and updates the buttons.
  connect(DataSetSql.get(), &TPgDataSet::CurrentChanged, this, Guarded([this] {
            SyncGridToCurrent();
            UpdateNavigator();
          }));
  connect(DataSetSql.get(), &TPgDataSet::StateChanged, this,
          Guarded([this] { UpdateNavigator(); }));
  return pnlGrid;
}

QToolBar *TSqlForm::CreateNavigator() {
  dbnvgr1 = Named(new QToolBar(pnlGrid), "dbnvgr1");
  for (const TNavButton &spec : NavButtons) {
    auto *button = Named(new QToolButton(dbnvgr1), spec.Name);
    button->setToolTip(QString::fromLatin1(spec.Hint));
    button->setIcon(style()->standardIcon(spec.Icon));
    const QString name = QString::fromLatin1(spec.Name);
    connect(button, &QToolButton::clicked, this, Guarded([this, name] { NavigatorClick(name); }));
    dbnvgr1->addWidget(button);
  }
  return dbnvgr1;
}

void TSqlForm::CreateGridPopup() {
  pmGrid = Named(new QMenu(this), "pmGrid");
  // Opens the text editor of a cell; shown on text columns only.
  mniEditCell = Named(pmGrid->addAction(QStringLiteral("Edit Cell")), "mniEditCell");
  mniEditCell->setVisible(false);
  connect(mniEditCell, &QAction::triggered, this,
          Guarded([this] { EditGridCell(grdData->currentIndex()); }));
  connect(pmGrid, &QMenu::aboutToShow, this, Guarded([this] { pmGridPopup(); }));
  pmGrid->addSeparator();
  QAction *font = Named(pmGrid->addAction(QStringLiteral("Font")), "Font1");
  connect(font, &QAction::triggered, this, Guarded([this] { Font1Click(); }));
  grdData->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grdData, &QWidget::customContextMenuRequested, this, Guarded([this](const QPoint &pos) {
            pmGrid->popup(grdData->viewport()->mapToGlobal(pos));
          }));
}

void TSqlForm::SetSqlText(const QString &sql) {
  // When the connection's provider name is the one tested, every square bracket is removed, so
  // "[a].[b]" becomes "a.b". For other providers the text goes in as given.
  QString text = sql;
  if (Connection.ProviderName() == QLatin1String("Access"))
    text.remove(u'[').remove(u']');
  edtSql->setText(text);
}

QString TSqlForm::SelectedOrWholeText() const {
  // A selection wins, so running part of the editor runs only that part.
  const QString selected = edtSql->selectedText();
  return selected.isEmpty() ? edtSql->text() : selected;
}

QString TSqlForm::EditorFirstLine() const {
  // The editor's line text keeps its line ending, so all trailing CR and LF characters are
  // chopped: "select 1\r\n" gives "select 1".
  QString line = edtSql->lines() > 0 ? edtSql->text(0) : QString();
  while (line.endsWith(u'\n') || line.endsWith(u'\r'))
    line.chop(1);
  return line;
}

void TSqlForm::actRunSqlExecute() {
  // A pending row edit is posted first, and the run stops if the post fails, since both paths
  // close the dataset and would drop the unsaved row.
  if (!PostPendingEdit())
    return;
  FElapsedMs = 0;
  QElapsedTimer start;
  start.start();
  const QString text = SelectedOrWholeText();
  SqlStatusPanel->clear();
  memInfo->clear();
  SetMemoColour(Qt::black);
  // Text that starts with select, in any case and after trimming, opens as one query; "  Select 1"
  // takes this path. Anything else, including a WITH query, goes through the script path, where
  // the last statement still opens rows if it returns columns.
  if (text.trimmed().toLower().startsWith(QLatin1String("select"))) {
    ShowGridPanel();
    OpenQuery(QString());
    // A failed open leaves the dataset inactive with the error already on the info page, so no
    // time is shown.
    if (DataSetSql->Active()) {
      FElapsedMs = double(start.nsecsElapsed()) / 1e6;
      AfterRows(FElapsedMs);
    }
    return;
  }
  ExecuteScript();
  FElapsedMs = double(start.nsecsElapsed()) / 1e6;
  // The grid shows only when the script's last statement left rows open; otherwise the time goes
  // below the messages on the info page.
  if (DataSetSql->Active()) {
    ShowGridPanel();
    SqlStatusPanel->setText(SecondsText(FElapsedMs));
    AfterRows(FElapsedMs);
  } else {
    ShowInfoPanel();
    memInfo->appendPlainText(SecondsText(FElapsedMs));
  }
}

void TSqlForm::AfterRows(double ms) {
  // A negative count shows as "?". 42 rows in 2500 ms give "42 records, 2.500 seconds.".
  const qint64 count = DataSetSql->RecordCount();
  SqlStatusText->setText(QStringLiteral("%1 records, %2 seconds.")
                             .arg(count < 0 ? QStringLiteral("?") : QString::number(count))
                             .arg(ms / 1000, 0, 'f', 3));
}

void TSqlForm::OpenQuery(const QString &sql) {
  DataSetSql->Close();
  QString text = sql;
  // With no text given, the trimmed selection is used, or else the trimmed whole editor. Only one
  // trailing semicolon goes: "select 1;" becomes "select 1", while "select 1;;" keeps one.
  if (text.isEmpty()) {
    text = edtSql->selectedText().trimmed();
    if (text.isEmpty())
      text = edtSql->text().trimmed();
  }
  if (text.endsWith(u';'))
    text.chop(1);
  {
    THourglass wait(edtSql);
    // Grid painting is held off while rows load and columns resize, and is turned back on after
    // success or failure. Any exception is caught here and written to the info page.
    grdData->setUpdatesEnabled(false);
    try {
      DataSetSql->Open(text);
      ResizeColumns();
    } catch (...) {
      ShowInfoPanel();
      AddError(TApp::CurrentExceptionMessage());
    }
    grdData->setUpdatesEnabled(true);
  }
  setWindowTitle(QStringLiteral("Query - ") + EditorFirstLine());
}

// Runs the selected text, or all of it, as separate statements in order. The first EQuenbyError is
// logged and ends the run, with the statements before it already executed; other exception types
// leave this method.
void TSqlForm::ExecuteScript() {
  const QString text = SelectedOrWholeText();
  THourglass wait(edtSql);
  ShowInfoPanel();
  // The rows of an earlier run hold a lock on their table that a statement of
  // the script may wait for.
  DataSetSql->Close();
  const QStringList statements = TPgScript::Split(text);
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
    ResizeColumns();
    return;
  }
  Shared.Exec(statement);
}

void TSqlForm::AddError(const QString &message) {
  // A blank line follows each message. The colour is set on the whole log, so earlier lines turn
  // red too until the next run resets it to black.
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

void TSqlForm::ShowUpdateError(const QString &message) {
  // A failed grid operation may leave the grid and the dataset on different rows. After the log
  // entry and the message box, the grid is brought back to the dataset's row and the buttons are
  // reset.
  AddError(message);
  TMessages::ShowError(message);
  SyncGridToCurrent();
  UpdateNavigator();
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

void TSqlForm::ResizeColumns() {
  // Columns are sized to their contents, then capped, so a column whose contents need 650 pixels
  // ends at 400.
  grdData->resizeColumnsToContents();
  for (int column = 0; column < dsQuery->columnCount(); ++column)
    if (grdData->columnWidth(column) > MaxColumnWidth)
      grdData->setColumnWidth(column, MaxColumnWidth);
}

void TSqlForm::UpdateNavigator() {
  // atEnd needs both the last fetched row and every row fetched: with 10 rows fetched and more to
  // come, Next and Last stay enabled on row 9. Post and Cancel are live only in edit or insert,
  // and Edit only outside them. Refresh is live only outside them, on an open dataset.
  const TPgDataSet &data = *DataSetSql;
  const bool active = data.Active();
  const bool editing = data.State() == TPgDataSet::dsEdit || data.State() == TPgDataSet::dsInsert;
  const bool modify = active && data.CanModify();
  const bool rows = active && !data.IsEmpty();
  const bool atEnd = data.RecNo() >= data.FetchedCount() - 1 && data.AllFetched();
  const std::pair<const char *, bool> states[] = {
      {"nbFirst", rows && data.RecNo() > 0},
      {"nbPrior", rows && data.RecNo() > 0},
      {"nbNext", rows && !atEnd},
      {"nbLast", rows && !atEnd},
      {"nbInsert", modify},
      {"nbDelete", modify && rows},
      {"nbEdit", modify && rows && !editing},
      {"nbPost", editing},
      {"nbCancel", editing},
      {"nbRefresh", active && !editing},
  };
  for (const auto &[name, enabled] : states)
    dbnvgr1->findChild<QToolButton *>(QString::fromLatin1(name))->setEnabled(enabled);
}

void TSqlForm::SyncGridToCurrent() {
  const qint64 row = DataSetSql->RecNo();
  // Skipped while a model change is under way, when there is no current record, or when the
  // record's row is beyond the model's rows. The grid keeps its column, or uses column 0 when it
  // has no current cell.
  if (FSyncing || row < 0 || row >= dsQuery->rowCount())
    return;
  const int column = std::max(grdData->currentIndex().column(), 0);
  if (grdData->currentIndex().row() == row && grdData->currentIndex().isValid())
    return;
  // FSyncing is held across setCurrentIndex so that the currentRowChanged it fires does not move
  // the dataset back.
  FSyncing = true;
  grdData->setCurrentIndex(dsQuery->index(int(row), column));
  FSyncing = false;
}

void TSqlForm::GridCurrentRowChanged(int row) {
  // Ignored while syncing, when there is no row, or when the dataset is already on that row.
  if (FSyncing || row < 0 || row == DataSetSql->RecNo())
    return;
  try {
    DataSetSql->MoveTo(row);
  } catch (const EQuenbyError &error) {
    ShowUpdateError(error.Message());
  }
  // Whether the move worked or not, the grid is put back on the dataset's row, so a refused move
  // returns the grid to where the dataset stayed.
  SyncGridToCurrent();
  UpdateNavigator();
}

bool TSqlForm::PostPendingEdit() {
  // Text still in an open cell editor is committed to the row before posting. Returns false only
  // when the post raised, after the error has been shown.
  FinishGridEditor(true);
  TPgDataSet &data = *DataSetSql;
  if (data.State() != TPgDataSet::dsEdit && data.State() != TPgDataSet::dsInsert)
    return true;
  try {
    data.Post();
    return true;
  } catch (const EQuenbyError &error) {
    ShowUpdateError(error.Message());
    return false;
  }
}

void TSqlForm::GridEditorTyped(int row) {
  TPgDataSet &data = *DataSetSql;
  // Acts only from browse: the first keystroke moves the dataset to the editor's row and enters
  // edit. Later keystrokes find it already editing and do nothing.
  if (data.State() != TPgDataSet::dsBrowse)
    return;
  try {
    data.MoveTo(row);
    data.Edit();
  } catch (const EQuenbyError &error) {
    ShowUpdateError(error.Message());
  }
}

void TSqlForm::FinishGridEditor(bool commit) {
  QAbstractItemDelegate *delegate = grdData->itemDelegate();
  // Visible direct children of the viewport are taken as the open editors. On commit each editor's
  // text goes into the model before it closes; otherwise it closes with RevertModelCache, dropping
  // what was typed.
  for (QWidget *editor :
       grdData->viewport()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
    if (!editor->isVisible())
      continue;
    if (commit)
      emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, commit ? QAbstractItemDelegate::NoHint
                                              : QAbstractItemDelegate::RevertModelCache);
  }
}

void TSqlForm::NavigatorClick(const QString &name) {
  TPgDataSet &data = *DataSetSql;
  // Cancel and Delete drop what is typed in an open cell. Every other button commits it first, so
  // Post saves it.
  const bool keep = name != QLatin1String("nbCancel") && name != QLatin1String("nbDelete");
  FinishGridEditor(keep);
  try {
    if (name == QLatin1String("nbFirst"))
      data.First();
    else if (name == QLatin1String("nbPrior"))
      data.Prior();
    else if (name == QLatin1String("nbNext"))
      data.Next();
    else if (name == QLatin1String("nbLast"))
      data.Last();
    else if (name == QLatin1String("nbInsert"))
      data.Insert();
    else if (name == QLatin1String("nbDelete")) {
      if (TMessages::ConfirmOkCancel(QString::fromLatin1(DeleteQuestion)))
        data.Delete();
    } else if (name == QLatin1String("nbEdit")) {
      data.Edit();
      grdData->edit(grdData->currentIndex());
    } else if (name == QLatin1String("nbPost"))
      data.Post();
    else if (name == QLatin1String("nbCancel"))
      data.Cancel();
    else if (name == QLatin1String("nbRefresh"))
      data.Refresh();
  } catch (const EQuenbyError &error) {
    ShowUpdateError(error.Message());
  }
  SyncGridToCurrent();
  UpdateNavigator();
}

void TSqlForm::actClearExecute() {
  edtSql->clear();
}

void TSqlForm::tbLoadClick() {
  const QString fileName = ChooseSqlFile(TFileDialogKind::Open);
  if (fileName.isEmpty())
    return;
  // Replaces the whole editor text. A read failure raises from ReadSqlFile and leaves the text as
  // it was.
  edtSql->setText(ReadSqlFile(fileName));
}

QString TSqlForm::ReadSqlFile(const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EQuenbyError(
        QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, file.errorString()));
  // The whole file is read as UTF-8. A failure to open raises with the file name and the system's
  // reason.
  return QString::fromUtf8(file.readAll());
}

void TSqlForm::tbSaveClick() {
  const QString fileName = ChooseSqlFile(TFileDialogKind::Save);
  if (fileName.isEmpty())
    return;
  // Put in place only once written whole: a full disk or a failed write
  // leaves the script that was there.
  const QByteArray bytes = edtSql->text().toUtf8();
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw EQuenbyError(
        QStringLiteral("Cannot write file \"%1\": %2").arg(fileName, file.errorString()),
        TErrorKind::FileSystem);
}

void TSqlForm::Font1Click() {
  // A cancelled font dialog returns nothing and the grid is left as it was. A new font also resets
  // the row height to its line height plus 6, as at creation.
  if (const std::optional<QFont> font = TFontDialogs::Choose(grdData->font())) {
    grdData->setFont(*font);
    grdData->verticalHeader()->setDefaultSectionSize(QFontMetrics(*font).height() + 6);
  }
}

void TSqlForm::closeEvent(QCloseEvent *event) {
  // The tab that holds the window frees it; its rows and their lock go now.
  DataSetSql->Close();
  QWidget::closeEvent(event);
}

void TSqlForm::pmGridPopup() {
  const TPgDataSet &data = *DataSetSql;
  const int column = grdData->currentIndex().column();
  // Edit Cell appears only over a column of the open dataset whose editor kind is String; byte and
  // blob cells use their in-cell button instead.
  mniEditCell->setVisible(data.Active() && column >= 0 && column < data.FieldCount() &&
                          CellEditorKind(data.FieldType(column)) == TCellEditorKind::String);
}

void TSqlForm::EditGridCell(const QModelIndex &index) {
  TPgDataSet &data = *DataSetSql;
  // Does nothing for an invalid index, a closed dataset, or a column past the dataset's fields.
  if (!index.isValid() || !data.Active() || index.column() >= data.FieldCount())
    return;
  // What is being typed into the grid goes into the row first, so the
  // editor shows it and closing asks about it with the rest.
  FinishGridEditor(true);
  // The grid stays disabled while the cell editor is in use. TEnableGrid's destructor turns it
  // back on when this method leaves, whether by return or by exception.
  grdData->setEnabled(false);
  struct TEnableGrid {
    QTableView *Grid;
    ~TEnableGrid() { Grid->setEnabled(true); }
  } enable{grdData};
  // Built on first use: most windows never open a cell, and the editors'
  // pages are many.
  if (!CellEditors)
    CellEditors = std::make_unique<TCellEditors>(this);
  // The editor opens read-only when the dataset cannot be modified. The buttons are refreshed
  // after EditCell returns, since it may have changed the row's state.
  CellEditors->EditCell(data, index.row(), index.column(), !data.CanModify());
  UpdateNavigator();
}
