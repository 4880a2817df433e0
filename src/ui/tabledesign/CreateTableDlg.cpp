/*
 * Builds the dialog in which a new table is described as rows of columns and indexes, checks that
 * input and has the table creator make the table. The creator given by SetTableCreator decides
 * which grid columns and whether the index page are shown, fills the type pick list and type
 * modes, and builds the SQL for both the preview and the creation. All creator calls go through
 * Creator(), which throws while none is set. Each path that needs a script fills a TTableInfo from
 * the form, attaches it to the creator and detaches it afterwards. ShowTableStruct shows an
 * existing table read-only, with a creator made for that call only.
 */
#include "ui/tabledesign/CreateTableDlg.h"

#include "app/CommonUtils.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "db/TableCreator.h"
#include "db/TableInfo.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "ui/sql/SqlEditor.h"
#include "ui/tabledesign/StringGrid.h"
#include "ui/tabledesign/TableCreateExecuteForm.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/MessageService.h"
#include "ui/toolkit/SlotGuard.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>
#include <functional>

namespace {

// These texts are both the combo items shown and the values compared against, choosing between
// detected types and one fixed type, and between the two views.
const QString AutoDetect = QStringLiteral("Auto Detect");
const QString ViewForm = QStringLiteral("View Form");
const QString ViewSql = QStringLiteral("View SQL");

// Columns of grdColumns and grdIndexes.
enum { ColFieldName, ColDataType, ColDefault, ColNotNull, ColPrimaryKey, ColAutoIncrement };
// Positions must follow the order of the list in IndexColumns, as the enum above follows
// FieldColumns.
enum { ColIndexName, ColColumns, ColIndexType };

// The order must match the Col* values. The data type pick list is left empty here and filled from
// the creator in SetTableCreator.
QList<TGridColumn> FieldColumns() {
  return {{QStringLiteral("Field Name")},
          {QStringLiteral("Data Type"), TGridColumnKind::PickList},
          {QStringLiteral("Default")},
          {QStringLiteral("Not Null"), TGridColumnKind::CheckBox},
          {QStringLiteral("Primary Key"), TGridColumnKind::CheckBox},
          {QStringLiteral("Auto Increament"), TGridColumnKind::CheckBox}};
}

QList<TGridColumn> IndexColumns() {
  return {{QStringLiteral("Index Name")},
          {QStringLiteral("Columns")},
          {QStringLiteral("Index Type"),
           TGridColumnKind::PickList,
           {QStringLiteral("UNIQUE"), QStringLiteral("NON_UNIQUE")}}};
}

// Turns a flag text into the check box's "1" or "0", with false as the fallback for text that
// reads as neither.
QString FlagCell(const QString &flag) {
  return TNameValueList::TextToBool(flag, false) ? QStringLiteral("1") : QStringLiteral("0");
}

// "Please input <kind> Name" for an empty name, the name check's message for
// an invalid one, each with the row (counted from 1); empty when the name passes.
QString MissingOrInvalidName(const QString &name, const QString &kind, int row,
                             const std::function<QString(const QString &)> &check) {
  // An empty name in row index 2 gives "Please input Field Name, Row: 3".
  if (name.isEmpty())
    return QStringLiteral("Please input %1 Name, Row: %2").arg(kind).arg(row + 1);
  // The check returns an empty text for a valid name; any other text is shown with the row counted
  // from 1.
  const QString error = check(name);
  return error.isEmpty() ? QString() : QStringLiteral("%1 Row: %2").arg(error).arg(row + 1);
}

// The row's name when an earlier row holds it too, letter case ignored as in
// every lookup of the names behind the script; empty otherwise.
QString DuplicateName(const TStringGrid &grid, int column, int row, const QString &kind) {
  const QString name = TrimControls(grid.Cell(column, row));
  // Each row is compared only with the rows above it, so a duplicate is reported at its later row:
  // "ID" in rows 1 and 3 gives "... at row 1 and row 3".
  for (int q = 0; q < row; ++q)
    if (TrimControls(grid.Cell(column, q)).compare(name, Qt::CaseInsensitive) == 0)
      return QStringLiteral("Duplicate %1 name \"%2\" at row %3 and row %4")
          .arg(kind, name)
          .arg(q + 1)
          .arg(row + 1);
  return QString();
}

// The next free variant of a name within limit bytes: name_001, and from a
// name that already ends in such a number at the limit, the next number.
QString NextNumberedName(const QString &name, int limit, int width) {
  // Room is kept for the suffix: width counts the underscore and the digits, so with width 4 the
  // name is cut to limit-4 bytes and the number is padded to 3 digits.
  const QString base = CutUtf8(name, limit - width);
  int number = 1;
  // Only a name longer than the room can carry a number to raise. With limit 10: "customer" gives
  // "custom_001", "custom_001" gives "custom_002", and a short "id" gives "id_001".
  if (Utf8Length(name) > limit - width) {
    static const QRegularExpression numbered(QStringLiteral("\\A_(\\d+)\\z"));
    const QRegularExpressionMatch match = numbered.match(name.mid(base.size()));
    if (match.hasMatch())
      number = match.captured(1).toInt() + 1;
  }
  return base + QLatin1Char('_') +
         PadLeftText(QString::number(number), width - 1, QLatin1Char('0'));
}

// Makes a flat (auto-raised) tool button with text and a tooltip.
QToolButton *NewSpeedButton(QWidget *parent, const QString &name, const QString &text,
                            const QString &hint) {
  auto *button = Named(new QToolButton(parent), name);
  button->setText(text);
  button->setToolTip(hint);
  button->setAutoRaise(true);
  return button;
}

} // namespace

TCreateTableDlg::TCreateTableDlg(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CreateTableDlg"));
  setWindowTitle(QStringLiteral("Create Table"));
  CreateControls();
  // The execute form is made after the controls and before the handlers. SetTableCreator later
  // passes the creator on to it.
  ExecuteForm = new TTableCreateExecuteForm(this);
  ConnectHandlers();
  // The index page is made current once, then the columns page, which is left current.
  // LoadTableInfo repeats the same pair.
  pcTable->setCurrentWidget(tsIndexes);
  pcTable->setCurrentWidget(tsColumns);
}

TCreateTableDlg::~TCreateTableDlg() = default;

void TCreateTableDlg::CreateControls() {
  OKBtn = Named(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = Named(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("CancelBtn"));

  pnlSql = Named(new QWidget(this), QStringLiteral("pnlSql"));
  // The SQL panel starts hidden and the design panel shows first, matching View Form as the
  // combo's first item.
  synSql = NewSqlEditor(pnlSql, QStringLiteral("synSql"), true);
  auto *sqlLayout = new QVBoxLayout(pnlSql);
  sqlLayout->setContentsMargins(0, 0, 0, 0);
  sqlLayout->addWidget(synSql);
  pnlSql->hide();

  cbbChangeView = Named(new QComboBox(this), QStringLiteral("cbbChangeView"));
  cbbChangeView->addItems({ViewForm, ViewSql});

  pnlDesign = Named(new QWidget(this), QStringLiteral("pnlDesign"));
  lblSchema = Named(new QLabel(QStringLiteral("Schema"), pnlDesign), QStringLiteral("lblSchema"));
  cbbSchema = Named(new QComboBox(pnlDesign), QStringLiteral("cbbSchema"));
  lblTableName =
      Named(new QLabel(QStringLiteral("Table Name"), pnlDesign), QStringLiteral("lblTableName"));
  edtTableName = Named(new QLineEdit(pnlDesign), QStringLiteral("edtTableName"));
  lblFieldTypeMode = Named(new QLabel(QStringLiteral("Field Type "), pnlDesign),
                           QStringLiteral("lblFieldTypeMode"));
  cbbFieldTypeMode = Named(new QComboBox(pnlDesign), QStringLiteral("cbbFieldTypeMode"));
  cbbSchema->setMinimumWidth(160);
  cbbFieldTypeMode->setMinimumWidth(160);

  pcTable = Named(new QTabWidget(pnlDesign), QStringLiteral("pcTable"));
  // The grids are made without a parent; NewGridPage puts them onto their pages.
  grdColumns = Named(new TStringGrid(FieldColumns()), QStringLiteral("grdColumns"));
  grdIndexes = Named(new TStringGrid(IndexColumns()), QStringLiteral("grdIndexes"));
  // NewGridPage sets the button pointers through its reference parameters, so they exist only from
  // here on and are named just below.
  tsColumns =
      NewGridPage(QStringLiteral("tsColumns"), btnInsertColumn, btnDeleteColumn, grdColumns);
  tsIndexes = NewGridPage(QStringLiteral("tsIndexes"), btnInsertIndex, btnDeleteIndex, grdIndexes);
  btnInsertColumn->setObjectName(QStringLiteral("btnInsertColumn"));
  btnDeleteColumn->setObjectName(QStringLiteral("btnDeleteColumn"));
  btnInsertIndex->setObjectName(QStringLiteral("btnInsertIndex"));
  btnDeleteIndex->setObjectName(QStringLiteral("btnDeleteIndex"));
  pcTable->addTab(tsColumns, QStringLiteral("Columns"));
  pcTable->addTab(tsIndexes, QStringLiteral("Indexes"));

  auto *fields = new QGridLayout;
  fields->addWidget(lblSchema, 0, 0);
  fields->addWidget(cbbSchema, 0, 1);
  fields->addWidget(lblTableName, 0, 2);
  fields->addWidget(edtTableName, 0, 3);
  fields->addWidget(lblFieldTypeMode, 1, 0);
  fields->addWidget(cbbFieldTypeMode, 1, 1);
  fields->setColumnStretch(3, 1);
  auto *designLayout = new QVBoxLayout(pnlDesign);
  designLayout->setContentsMargins(0, 0, 0, 0);
  designLayout->addLayout(fields);
  designLayout->addWidget(pcTable, 1);

  auto *top = new QHBoxLayout;
  top->addStretch();
  top->addWidget(cbbChangeView);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(pnlDesign, 1);
  layout->addWidget(pnlSql, 1);
  layout->addLayout(buttons);
  // The dialog has a fixed size, so the user cannot resize it.
  setFixedSize(720, 480);
}

QWidget *TCreateTableDlg::NewGridPage(const QString &name, QToolButton *&insertButton,
                                      QToolButton *&deleteButton, TStringGrid *grid) {
  // Each page has a button bar above its grid, and the grid takes the remaining height. The new
  // buttons are written to the caller's pointers.
  auto *page = Named(new QWidget, name);
  // Both pages carry the same hints, the index page's included.
  insertButton =
      NewSpeedButton(page, QString(), QStringLiteral("+"), QStringLiteral("Insert Column"));
  deleteButton =
      NewSpeedButton(page, QString(), QStringLiteral("-"), QStringLiteral("Delete Column"));
  grid->setParent(page);
  auto *bar = new QHBoxLayout;
  bar->addWidget(insertButton);
  bar->addWidget(deleteButton);
  bar->addStretch();
  auto *layout = new QVBoxLayout(page);
  layout->addLayout(bar);
  layout->addWidget(grid, 1);
  return page;
}

void TCreateTableDlg::ConnectHandlers() {
  // QComboBox::activated fires only on the user's choice and not on setCurrentIndex, so filling or
  // selecting the combos in code runs none of these handlers.
  connect(OKBtn, &QPushButton::clicked, this, Guarded([this] { OKBtnClick(); }));
  connect(CancelBtn, &QPushButton::clicked, this, Guarded([this] { CancelBtnClick(); }));
  connect(cbbChangeView, &QComboBox::activated, this, Guarded([this] { cbbChangeViewChange(); }));
  connect(cbbFieldTypeMode, &QComboBox::activated, this,
          Guarded([this] { cbbFieldTypeModeChange(); }));
  connect(btnInsertColumn, &QToolButton::clicked, this,
          Guarded([this] { btnInsertColumnClick(); }));
  connect(btnDeleteColumn, &QToolButton::clicked, this,
          Guarded([this] { btnDeleteColumnClick(); }));
  connect(btnInsertIndex, &QToolButton::clicked, this, Guarded([this] { btnInsertIndexClick(); }));
  connect(btnDeleteIndex, &QToolButton::clicked, this, Guarded([this] { btnDeleteIndexClick(); }));
}

TTableCreator &TCreateTableDlg::Creator() const {
  // Every creator call goes through here, so a dialog without a creator raises an error instead of
  // dereferencing a null pointer.
  if (!TableCreator)
    throw EQuenbyError(QStringLiteral("The create-table dialog has no table creator."));
  return *TableCreator;
}

// ---- Preparing ----------------------------------------------------------

void TCreateTableDlg::SetTableCreator(TTableCreator *creator) {
  TableCreator = creator;
  // The creator must not be null, since it is used at once. Columns it cannot use are hidden
  // rather than removed, so the Col* positions stay valid for every creator.
  grdColumns->SetPickList(ColDataType, creator->DataTypes());
  grdColumns->setColumnHidden(ColAutoIncrement, !creator->SupportsAutoIncrement());
  grdColumns->setColumnHidden(ColDefault, !creator->SupportsDefaultValue());
  grdColumns->setColumnHidden(ColNotNull, !creator->SupportsNotNull());
  pcTable->setTabVisible(pcTable->indexOf(tsIndexes), creator->SupportsIndexes());
  {
    // No signal is sent while the mode list is refilled. Auto Detect is always the first item and
    // is selected.
    const QSignalBlocker blocker(cbbFieldTypeMode);
    cbbFieldTypeMode->clear();
    cbbFieldTypeMode->addItem(AutoDetect);
    cbbFieldTypeMode->addItems(creator->FieldTypeModes());
    cbbFieldTypeMode->setCurrentIndex(0);
  }
  ExecuteForm->SetTableCreator(creator);
}

void TCreateTableDlg::ForgetTableCreator() {
  // Clears the borrowed creator from the dialog and its execute form, so neither keeps a pointer
  // to a creator that is about to be deleted.
  TableCreator = nullptr;
  ExecuteForm->SetTableCreator(nullptr);
}

void TCreateTableDlg::SetDictionary(TDBDictionary *dictionary) {
  // Without a dictionary or without schema support, the schema controls are hidden. FillTableInfo
  // then sends an empty schema, because it tests isHidden.
  const bool schemas = dictionary && dictionary->SupportsSchemas();
  lblSchema->setVisible(schemas);
  cbbSchema->setVisible(schemas);
  if (!schemas)
    return;
  const QSignalBlocker blocker(cbbSchema);
  cbbSchema->clear();
  cbbSchema->addItems(dictionary->GetSchemas());
  // The dictionary's chosen schema name is used when set; otherwise the current schema is asked
  // for.
  const QString current = dictionary->CurrentSchemaName().isEmpty()
                              ? dictionary->GetCurrentSchema()
                              : dictionary->CurrentSchemaName();
  SelectSchema(current);
}

void TCreateTableDlg::SelectSchema(const QString &schema) {
  const QSignalBlocker blocker(cbbSchema);
  // The match is exact and case-sensitive. A name not in the list gives findText -1, which clears
  // the selection.
  cbbSchema->setCurrentIndex(
      cbbSchema->findText(schema, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void TCreateTableDlg::SetTableName(const QString &name) {
  // The name goes through the creator's MakeValidTableName, so a creator must be set before this
  // is called.
  edtTableName->setText(Creator().MakeValidTableName(name));
}

void TCreateTableDlg::PrepareColumns() {
  // Both grids start empty, the detected types are forgotten and defaults are treated as plain
  // values. The field list is optional.
  grdColumns->ResetRows();
  grdIndexes->ResetRows();
  DetectedTypes.Clear();
  FDefaultsAreExpressions = false;
  if (FieldList)
    AddColumnRows(FieldList->Names(), nullptr, *FieldList);
}

void TCreateTableDlg::LoadTableInfo(const TTableInfo &info) {
  // Schema and name are set first. A description without columns leaves both grids empty and the
  // type mode unchanged.
  SelectSchema(info.Schema);
  SetTableName(info.TableName);
  grdColumns->ResetRows();
  grdIndexes->ResetRows();
  DetectedTypes.Clear();
  FDefaultsAreExpressions = info.DefaultsAreExpressions;
  if (info.Columns.isEmpty())
    return;
  AddColumnRows(info.Columns, &info, info.ColumnTypes);
  // Auto Detect is selected because the remembered types are the table's own.
  SelectComboItem(cbbFieldTypeMode, AutoDetect);
  for (int i = 0; i < info.IndexColumns.Count(); ++i) {
    const QString &index = info.IndexColumns.Name(i);
    const int row = grdIndexes->RowCount();
    grdIndexes->InsertEmptyRow(row);
    grdIndexes->SetCell(ColIndexName, row, index);
    // The columns text passes through the creator's AdjustNameCase; the index kind is looked up by
    // the index name.
    grdIndexes->SetCell(ColColumns, row,
                        Creator().AdjustNameCase(info.IndexColumns.ValueFromIndex(i)));
    grdIndexes->SetCell(ColIndexType, row, info.IndexKinds.Value(index));
  }
  pcTable->setCurrentWidget(tsIndexes);
  pcTable->setCurrentWidget(tsColumns);
}

// Rows for columns the dialog fills itself: each shown under a usable name,
// unique in the grid, with its type remembered for "Auto Detect". The flags
// and defaults come from the description when there is one.
void TCreateTableDlg::AddColumnRows(const QStringList &names, const TTableInfo *info,
                                    const TNameValueList &types) {
  QStringList shown;
  for (const QString &column : names) {
    // Each name is first made valid by the creator. Below the length limit each collision, letter
    // case ignored, adds one more suffix (name, name_001, name_001_001). At the limit the trailing
    // number is raised instead.
    QString name = Creator().MakeValidFieldName(column);
    while (shown.contains(name, Qt::CaseInsensitive))
      name = NextNumberedName(name, Creator().GetMaxFieldNameLength(), 4);
    shown << name;
    // The type is looked up by the original column name but remembered under the name shown, which
    // is the key ApplyFieldTypeMode uses later. A column without a type gets the creator's
    // default.
    QString type = types.Value(column);
    if (type.isEmpty())
      type = Creator().DefaultFieldType();
    DetectedTypes.SetValue(name, type);

    const int row = grdColumns->RowCount();
    grdColumns->InsertEmptyRow(row);
    grdColumns->SetCell(ColFieldName, row, name);
    grdColumns->SetCell(ColDataType, row, type);
    if (!info)
      continue;
    // The description's flags are Booleans ("-1" from the dictionary); the
    // boxes show them ticked.
    grdColumns->SetCell(ColDefault, row, info->DefaultValues.Value(column));
    grdColumns->SetCell(ColNotNull, row, FlagCell(info->NotNulls.Value(column)));
    grdColumns->SetCell(ColPrimaryKey, row, FlagCell(info->PrimaryKeys.Value(column)));
    grdColumns->SetCell(ColAutoIncrement, row, FlagCell(info->AutoIncrements.Value(column)));
  }
}

void TCreateTableDlg::SetViewOnly() {
  // Only OK stays visible, and OKBtnClick then just closes the dialog. Both grids are read-only.
  FViewOnly = true;
  cbbSchema->setEnabled(false);
  edtTableName->setEnabled(false);
  cbbFieldTypeMode->setEnabled(false);
  for (QWidget *control : std::initializer_list<QWidget *>{
           CancelBtn, btnInsertColumn, btnDeleteColumn, btnInsertIndex, btnDeleteIndex})
    control->hide();
  grdColumns->SetEditable(false);
  grdIndexes->SetEditable(false);
}

void TCreateTableDlg::ShowFormView() {
  // Puts the combo and the panels back to the form view, so the next showing of this reused dialog
  // starts there.
  SelectComboItem(cbbChangeView, ViewForm);
  ShowDesignPanel();
}

void TCreateTableDlg::ShowTableStruct(TDBObjectFactory &factory, const QString &schema,
                                      const QString &table) {
  TDBDictionary *dictionary = factory.GetDictionary();
  // The creator is made for this call and owned here. It is lent to the dialog only until
  // ForgetTableCreator, and deleted when the function ends.
  const std::unique_ptr<TTableCreator> creator =
      TDBObjectFactory::CreateTableCreator(factory.GetDBType());
  // Nothing is shown when the database type has no dictionary or no creator.
  if (!dictionary || !creator)
    throw EQuenbyError(QStringLiteral("Table structures can not be shown for a %1 database.")
                           .arg(factory.GetDBType()));
  const std::unique_ptr<TTableInfo> info = dictionary->GetTableInfo(schema, table);
  SetTableCreator(creator.get());
  SetDictionary(dictionary);
  LoadTableInfo(*info);
  // exec blocks until the user closes the dialog; the steps after it reset the dialog for its next
  // use.
  exec();
  ShowFormView();
  ForgetTableCreator();
}

// ---- Handlers -----------------------------------------------------------

void TCreateTableDlg::OKBtnClick() {
  // A view-only dialog just closes.
  if (FViewOnly) {
    accept();
    return;
  }
  // FCreated is reset first, so a failed check or a failed creation reports false through Created.
  FCreated = false;
  if (!ValidateInput())
    return;
  // Only the outcome "created" closes the dialog. Any other outcome leaves it open for another
  // try.
  if (CreateTable() == QLatin1String("created")) {
    FCreated = true;
    accept();
  }
}

void TCreateTableDlg::CancelBtnClick() {
  FCreated = false;
  reject();
}

void TCreateTableDlg::cbbChangeViewChange() {
  if (cbbChangeView->currentText() == ViewForm)
    ShowDesignPanel();
  else
    ShowSqlPanel();
}

void TCreateTableDlg::cbbFieldTypeModeChange() {
  ApplyFieldTypeMode();
}

void TCreateTableDlg::btnInsertColumnClick() {
  InsertRow(grdColumns);
}

void TCreateTableDlg::btnDeleteColumnClick() {
  DeleteRow(grdColumns, QStringLiteral("Please select the COLUMN you want to delete."));
}

void TCreateTableDlg::btnInsertIndexClick() {
  InsertRow(grdIndexes);
}

void TCreateTableDlg::btnDeleteIndexClick() {
  DeleteRow(grdIndexes, QStringLiteral("Please select the INDEX you want to delete."));
}

// Below the selected row, or below the last one when none is selected, so
// that clicking on and on adds rows in order.
void TCreateTableDlg::InsertRow(TStringGrid *grid) {
  // With 3 rows and none selected, currentRow is -1, so row becomes 2 and the new row goes in at
  // 3. In an empty grid last is -1 and the row goes in at 0.
  const int last = grid->RowCount() - 1;
  int row = grid->currentRow();
  if (row < 0 || row > last)
    row = last;
  grid->InsertEmptyRow(row + 1);
  // The new row's first cell becomes current, so the next click inserts below it.
  grid->setCurrentCell(row + 1, 0);
}

void TCreateTableDlg::DeleteRow(TStringGrid *grid, const QString &message) {
  if (grid->RowCount() == 0)
    return;
  // currentRow is clamped to the last row. -1, meaning nothing is selected, asks the user to
  // select a row first.
  const int row = qMin(grid->currentRow(), grid->RowCount() - 1);
  if (row < 0) {
    TMessages::ShowMessage(message);
    return;
  }
  grid->removeRow(row);
}

// ---- Views --------------------------------------------------------------

void TCreateTableDlg::ShowDesignPanel() {
  pnlSql->hide();
  pnlDesign->show();
}

void TCreateTableDlg::ShowSqlPanel() {
  pnlDesign->hide();
  pnlSql->show();
  // The script is rebuilt each time the SQL view is chosen, so it always reflects the form as it
  // stands.
  ShowScript();
}

// The preview shows whatever has been entered so far; nothing is checked.
void TCreateTableDlg::ShowScript() {
  TTableInfo info;
  FillTableInfo(info);
  // The info lives on this stack frame, so it is detached as soon as the statements are built. The
  // script text is read afterwards.
  Creator().SetTableInfo(&info);
  Creator().BuildStatements();
  Creator().SetTableInfo(nullptr);
  synSql->setText(Creator().GetScriptText());
}

void TCreateTableDlg::ApplyFieldTypeMode() {
  const QString mode = cbbFieldTypeMode->currentText();
  // With Auto Detect each row gets back the type remembered under its current name in
  // DetectedTypes. Any other mode sets that mode as every row's type.
  for (int row = 0; row < grdColumns->RowCount(); ++row)
    grdColumns->SetCell(
        ColDataType, row,
        mode == AutoDetect ? DetectedTypes.Value(grdColumns->Cell(ColFieldName, row)) : mode);
}

void TCreateTableDlg::FillTableInfo(TTableInfo &info) const {
  // isHidden tests only the combo's own flag. isVisible would be false whenever the design panel
  // is hidden, as it is while ShowScript runs for the SQL view.
  info.Schema = cbbSchema->isHidden() ? QString() : cbbSchema->currentText();
  info.TableName = TrimControls(edtTableName->text());
  info.DefaultsAreExpressions = FDefaultsAreExpressions;
  // Entries are keyed by the trimmed field name. The flags are passed on as the grid's "1" or "0"
  // text.
  for (int row = 0; row < grdColumns->RowCount(); ++row) {
    const QString name = TrimControls(grdColumns->Cell(ColFieldName, row));
    info.Columns << name;
    info.ColumnTypes.SetValue(name, TrimControls(grdColumns->Cell(ColDataType, row)));
    info.NotNulls.SetValue(name, grdColumns->Cell(ColNotNull, row));
    info.PrimaryKeys.SetValue(name, grdColumns->Cell(ColPrimaryKey, row));
    info.AutoIncrements.SetValue(name, grdColumns->Cell(ColAutoIncrement, row));
    info.DefaultValues.SetValue(name, TrimControls(grdColumns->Cell(ColDefault, row)));
  }
  for (int row = 0; row < grdIndexes->RowCount(); ++row) {
    const QString name = TrimControls(grdIndexes->Cell(ColIndexName, row));
    info.IndexColumns.SetValue(name, TrimControls(grdIndexes->Cell(ColColumns, row)));
    // Any index type other than UNIQUE, an empty cell included, is sent as NON_UNIQUE.
    info.IndexKinds.SetValue(name, TrimControls(grdIndexes->Cell(ColIndexType, row)) ==
                                           QLatin1String("UNIQUE")
                                       ? QStringLiteral("UNIQUE")
                                       : QStringLiteral("NON_UNIQUE"));
  }
}

// ---- Creating -----------------------------------------------------------

bool TCreateTableDlg::ValidateInput() {
  const std::optional<TInputProblem> problem = FindInputProblem();
  if (problem)
    ShowInputProblem(*problem);
  return !problem;
}

std::optional<TCreateTableDlg::TInputProblem> TCreateTableDlg::FindInputProblem() const {
  // The checks run in order, and only the first problem found is reported: the table name, then at
  // least one column, then the columns row by row, then the indexes.
  const QString tableName = TrimControls(edtTableName->text());
  if (tableName.isEmpty())
    return TInputProblem{QStringLiteral("Please input Table Name"), edtTableName};
  const QString tableNameError = Creator().CheckTableName(tableName);
  if (!tableNameError.isEmpty())
    return TInputProblem{tableNameError, edtTableName};
  if (grdColumns->RowCount() == 0)
    return TInputProblem{QStringLiteral("No Field, Please add"), grdColumns, grdColumns};
  if (std::optional<TInputProblem> problem = FindColumnProblem())
    return problem;
  return FindIndexProblem();
}

std::optional<TCreateTableDlg::TInputProblem> TCreateTableDlg::FindColumnProblem() const {
  // Within a row the checks are the name, the type, a primary key on a type without length, and
  // then duplicates against earlier rows.
  const auto checkName = [this](const QString &name) { return Creator().CheckFieldName(name); };
  for (int row = 0; row < grdColumns->RowCount(); ++row) {
    const auto at = [&](int column, const QString &message) {
      return TInputProblem{message, grdColumns, grdColumns, row, column};
    };
    const QString name = TrimControls(grdColumns->Cell(ColFieldName, row));
    const QString nameProblem = MissingOrInvalidName(name, QStringLiteral("Field"), row, checkName);
    if (!nameProblem.isEmpty())
      return at(ColFieldName, nameProblem);
    const QString type = grdColumns->Cell(ColDataType, row);
    if (TrimControls(type).isEmpty())
      return at(ColDataType, QStringLiteral("Please select Data Type, Row: %1").arg(row + 1));
    // Types the creator lists as having no length cannot be primary keys. The list is matched
    // ignoring case, and the check box counts as ticked when it holds "1".
    if (Creator().NoLengthTypes().contains(type, Qt::CaseInsensitive) &&
        grdColumns->Cell(ColPrimaryKey, row) == QLatin1String("1"))
      return at(ColPrimaryKey, QStringLiteral("can not set primary key to data type ") + type);
    const QString duplicate =
        DuplicateName(*grdColumns, ColFieldName, row, QStringLiteral("column"));
    if (!duplicate.isEmpty())
      return at(ColFieldName, duplicate);
  }
  return std::nullopt;
}

std::optional<TCreateTableDlg::TInputProblem> TCreateTableDlg::FindIndexProblem() const {
  // Index rows are checked the same way: the name, a non-blank column list, then duplicates
  // against earlier rows.
  const auto checkName = [this](const QString &name) { return Creator().CheckIndexName(name); };
  for (int row = 0; row < grdIndexes->RowCount(); ++row) {
    const auto at = [&](int column, const QString &message) {
      return TInputProblem{message, grdIndexes, grdIndexes, row, column};
    };
    const QString name = TrimControls(grdIndexes->Cell(ColIndexName, row));
    const QString nameProblem = MissingOrInvalidName(name, QStringLiteral("Index"), row, checkName);
    if (!nameProblem.isEmpty())
      return at(ColIndexName, nameProblem);
    // Blanks alone name no column either.
    if (TrimControls(grdIndexes->Cell(ColColumns, row)).isEmpty())
      return at(ColColumns, QStringLiteral("Please input Columns, Row: %1").arg(row + 1));
    const QString duplicate =
        DuplicateName(*grdIndexes, ColIndexName, row, QStringLiteral("index"));
    if (!duplicate.isEmpty())
      return at(ColIndexName, duplicate);
  }
  return std::nullopt;
}

void TCreateTableDlg::ShowInputProblem(const TInputProblem &problem) {
  TMessages::ShowMessage(problem.Message);
  // After the message, a problem in a grid switches to that grid's page. Only a problem that
  // carries a row selects its cell. Focus then goes to the problem's control.
  if (problem.Grid) {
    pcTable->setCurrentWidget(problem.Grid == grdIndexes ? tsIndexes : tsColumns);
    if (problem.Row >= 0)
      problem.Grid->setCurrentCell(problem.Row, problem.Column);
  }
  TrySetFocus(problem.Control);
}

QString TCreateTableDlg::CreateTable() {
  TTableInfo info;
  FillTableInfo(info);
  // The info is local, so the creator must be detached on every exit: the catch detaches it and
  // rethrows, and the normal path detaches it once the result has been read.
  Creator().SetTableInfo(&info);
  QString outcome;
  try {
    ExecuteForm->Execute();
    outcome = ExecuteForm->ExecuteResult();
  } catch (...) {
    Creator().SetTableInfo(nullptr);
    throw;
  }
  Creator().SetTableInfo(nullptr);
  const QString name = TrimControls(edtTableName->text());
  // Messages are shown only for "created" and "failed". Any other outcome is returned without one,
  // and OKBtnClick keeps the dialog open.
  if (outcome == QLatin1String("created"))
    TMessages::ShowMessage(QStringLiteral("Table ") + name + QStringLiteral(" created."));
  else if (outcome == QLatin1String("failed"))
    TMessages::ShowMessage(QStringLiteral("Table ") + name + QStringLiteral(" create failed."));
  return outcome;
}
