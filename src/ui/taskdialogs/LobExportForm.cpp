/*
 * Builds the LOB export dialog's settings grid and moves its choices between the controls and the
 * export session. The source is either a schema and table with a where clause, or a free query.
 * Switching between them swaps the visible controls and refills or empties the field boxes. The
 * LOB, name, extension and sub folder boxes are filled from the column types of the table or
 * query. SessionToForm replays the handlers in dependency order: source, then schema, then table,
 * then the field choices.
 */
#include "ui/taskdialogs/LobExportForm.h"

#include "app/QuenbySettings.h"
#include "conversion/sessions/LobExportSession.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "db/QueryFieldTypesInfo.h"
#include "db/TableFieldTypesInfo.h"
#include "tasks/LobExportSessionExecutor.h"
#include "ui/taskdialogs/FormText.h"
#include "ui/taskdialogs/LobSessionForm.h"
#include "ui/taskdialogs/ProgressConvertOutputer.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/FolderEdit.h"
#include "ui/toolkit/RadioGroup.h"
#include "ui/toolkit/SlotGuard.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

namespace {

const QString WhereHint =
    QStringLiteral("For example: where rownum<=100, \r\nor: where filetype='pdf'");
// An empty folder and this placeholder text both count as no folder chosen in ValidateOptions.
const QString NoFolderChosen = QStringLiteral("select a directory");

// A label and its control across the grid's row; the row after it.
int AddRow(QGridLayout *grid, int row, QWidget *label, QWidget *control) {
  grid->addWidget(label, row, 0, Qt::AlignTop);
  // The control spans columns 1 to 3, the full width beside its label.
  grid->addWidget(control, row, 1, 1, 3);
  return row + 1;
}

// The query box: SQL colouring in the fixed font, line numbers.
QsciScintilla *NewQueryEditor(QWidget *parent) {
  auto *editor = Named(new QsciScintilla(parent), "edtQuery");
  auto *lexer = new QsciLexerSQL(editor);
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  lexer->setDefaultFont(fixed);
  lexer->setFont(fixed);
  editor->setLexer(lexer);
  editor->setMarginType(0, QsciScintilla::NumberMargin);
  // A margin four digits wide fits line numbers up to 9999.
  editor->setMarginWidth(0, QStringLiteral("0000"));
  editor->setMinimumHeight(120);
  return editor;
}

} // namespace

TLobExportForm::TLobExportForm(QWidget *parent)
    : TLobSessionForm(parent, {"LobExportForm", "Export Lob", "btnExport", "Export",
                               "/blob/export.html", QSize(474, 592)}) {
  // The whole grid is built in the constructor, so every control pointer is set before any handler
  // or SessionToForm can use it.
  BuildTaskLayout(CreateSettings());
}

TLobExportForm::~TLobExportForm() = default;

QWidget *TLobExportForm::CreateSettings() {
  QGridLayout *grid = NewSettingsGrid();
  QWidget *panel = grid->parentWidget();
  // Each group starts at the row the previous one returned, so the groups stack without fixed row
  // numbers.
  int row = AddSourceRows(grid, 0);
  row = AddFileRows(grid, row);
  AddFolderRows(grid, row);
  // Column 2 holds the field boxes and the extension edit, so it takes the spare width.
  grid->setColumnStretch(2, 1);

  // The handlers are connected only after all groups exist, because rgFromTypeClick touches
  // controls from every group.
  connect(rgFromType, &TRadioGroup::Clicked, this, Guarded([this] { rgFromTypeClick(); }));
  // QComboBox::activated fires only on a user's choice, not when code selects an item.
  // SessionToForm therefore calls cbbSchemaChange and cbTableChange itself.
  connect(cbbSchema, &QComboBox::activated, this, Guarded([this] { cbbSchemaChange(); }));
  connect(cbTable, &QComboBox::activated, this, Guarded([this] { cbTableChange(); }));
  connect(rgExt, &TRadioGroup::Clicked, this, Guarded([this] { rgExtClick(); }));
  return panel;
}

int TLobExportForm::AddSourceRows(QGridLayout *grid, int row) {
  QWidget *panel = grid->parentWidget();
  rgFromType = Named(new TRadioGroup(QString(), {"Table", "Query"}, panel), "rgFromType");
  rgFromType->SetColumns(2);
  // Table is the default source, which is why the query label and editor below start hidden.
  rgFromType->SetItemIndex(0);
  row = AddRow(grid, row, Named(new QLabel(QStringLiteral("From"), panel), "lblFromType"),
               rgFromType);

  lblSchema = Named(new QLabel(QStringLiteral("Schema"), panel), "lblSchema");
  cbbSchema = Named(new QComboBox(panel), "cbbSchema");
  row = AddRow(grid, row, lblSchema, cbbSchema);

  lblQuery = Named(new QLabel(QStringLiteral("Query"), panel), "lblQuery");
  edtQuery = NewQueryEditor(panel);
  lblQuery->hide();
  edtQuery->hide();
  row = AddRow(grid, row, lblQuery, edtQuery);

  lblTable = Named(new QLabel(QStringLiteral("Table: "), panel), "lblTable");
  cbTable = Named(new QComboBox(panel), "cbTable");
  row = AddRow(grid, row, lblTable, cbTable);

  lblWhere = Named(new QLabel(QStringLiteral("Where clause:"), panel), "lblWhere");
  memWhere = Named(new QPlainTextEdit(panel), "memWhere");
  memWhere->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memWhere->setToolTip(WhereHint);
  memWhere->setMaximumHeight(60);
  // A where clause needs no tab character; Tab moves on as in every other box.
  memWhere->setTabChangesFocus(true);
  return AddRow(grid, row, lblWhere, memWhere);
}

int TLobExportForm::AddFileRows(QGridLayout *grid, int row) {
  QWidget *panel = grid->parentWidget();
  cbLobField = Named(new QComboBox(panel), "cbLobField");
  auto *btnShowLob = Named(new QPushButton(QStringLiteral("Show Lob Field"), panel), "btnShowLob");
  // Not auto-default, so pressing Enter in the dialog does not trigger this button when it has
  // focus.
  btnShowLob->setAutoDefault(false);
  grid->addWidget(Named(new QLabel(QStringLiteral("LOB Field: "), panel), "Label1"), row, 0);
  grid->addWidget(cbLobField, row, 1, 1, 2);
  grid->addWidget(btnShowLob, row, 3);
  ++row;
  connect(btnShowLob, &QPushButton::clicked, this, Guarded([this] { btnShowLobClick(); }));

  rgName = Named(new TRadioGroup(QString(), {"By Field", "By Serial"}, panel), "rgName");
  // By Serial is the default, and it needs no name field.
  rgName->SetItemIndex(1);
  cbNameField = Named(new QComboBox(panel), "cbNameField");
  grid->addWidget(Named(new QLabel(QStringLiteral("File Name:"), panel), "Label6"), row, 0,
                  Qt::AlignTop);
  // The radio group spans two rows, so the name box sits beside By Field and the serial hint
  // beside By Serial.
  grid->addWidget(rgName, row, 1, 2, 1);
  grid->addWidget(cbNameField, row, 2, 1, 2);
  grid->addWidget(Named(new QLabel(QStringLiteral("1, 2, 3 ..."), panel), "Label7"), row + 1, 2);
  row += 2;

  rgExt = Named(new TRadioGroup(QString(), {"By Field", "Custom"}, panel), "rgExt");
  // Custom is preselected with "dat", matching the edit's starting enabled state.
  rgExt->SetItemIndex(1);
  cbExtField = Named(new QComboBox(panel), "cbExtField");
  edtExt = Named(new QLineEdit(QStringLiteral("dat"), panel), "edtExt");
  grid->addWidget(Named(new QLabel(QStringLiteral("File Extension:"), panel), "Label2"), row, 0,
                  Qt::AlignTop);
  grid->addWidget(rgExt, row, 1, 2, 1);
  grid->addWidget(cbExtField, row, 2, 1, 2);
  grid->addWidget(edtExt, row + 1, 2, 1, 2);
  return row + 2;
}

void TLobExportForm::AddFolderRows(QGridLayout *grid, int row) {
  QWidget *panel = grid->parentWidget();
  deSaveTo = Named(new TFolderEdit(panel), "deSaveTo");
  row =
      AddRow(grid, row, Named(new QLabel(QStringLiteral("Save To: "), panel), "Label3"), deSaveTo);

  rgSubFolders =
      Named(new TRadioGroup(QString(), {"Do Not Create", "Create Per", "Create By Field"}, panel),
            "rgSubFolders");
  rgSubFolders->SetItemIndex(0);
  seSubCount = Named(new QSpinBox(panel), "seSubCount");
  // Each sub folder holds at least one file; 100 is the starting count until a session sets
  // another.
  seSubCount->setRange(1, 10000);
  seSubCount->setValue(100);
  cbSubFolderField = Named(new QComboBox(panel), "cbSubFolderField");
  grid->addWidget(Named(new QLabel(QStringLiteral("Sub Folders:"), panel), "Label5"), row, 0,
                  Qt::AlignTop);
  // The three options span three rows: the count and "Files" sit beside Create Per, and the field
  // box beside Create By Field.
  grid->addWidget(rgSubFolders, row, 1, 3, 1);
  grid->addWidget(seSubCount, row + 1, 2);
  grid->addWidget(Named(new QLabel(QStringLiteral("Files"), panel), "Label4"), row + 1, 3);
  grid->addWidget(cbSubFolderField, row + 2, 2, 1, 2);
}

bool TLobExportForm::QueryMode() const {
  // Index 1 is Query and index 0 is Table, in the order AddSourceRows builds them.
  return rgFromType->ItemIndex() == 1;
}

QString TLobExportForm::QueryText() const {
  QString query = edtQuery->text().trimmed();
  // Example: "select * from t;  " becomes "select * from t". Only one semicolon is removed, so
  // ";;" leaves one.
  if (query.endsWith(QLatin1Char(';')))
    query.chop(1);
  return query;
}

void TLobExportForm::rgFromTypeClick() {
  const bool query = QueryMode();
  for (QWidget *control : std::initializer_list<QWidget *>{lblSchema, lblTable, lblWhere, cbbSchema,
                                                           cbTable, memWhere})
    control->setVisible(!query);
  lblQuery->setVisible(query);
  edtQuery->setVisible(query);
  if (query) {
    // The table's columns no longer apply in query mode, so all four boxes are emptied until the
    // query's fields are loaded.
    for (QComboBox *box : {cbLobField, cbNameField, cbExtField, cbSubFolderField})
      SetComboItems(box, {}, false);
  } else {
    // Back in table mode, the boxes are refilled from the table currently selected; with none
    // selected, cbTableChange returns without change.
    cbTableChange();
  }
}

void TLobExportForm::rgExtClick() {
  // The edit is enabled only for Custom (index 1); By Field takes the extension from cbExtField
  // instead.
  edtExt->setEnabled(rgExt->ItemIndex() == 1);
}

void TLobExportForm::btnShowLobClick() {
  // In table mode this reloads the table's columns. In query mode the query's columns are loaded
  // only when there is query text.
  if (!QueryMode())
    cbTableChange();
  else if (!QueryText().isEmpty())
    LoadQueryFields();
}

void TLobExportForm::FillFieldBoxes(const TFieldTypesInfo &info) {
  SetComboItems(cbLobField, info.LobFields, true);
  // The setting decides whether binary columns may also name files, extensions and sub folders.
  // The LOB box gets only LOB columns either way.
  const QStringList names =
      TQuenbySettings::UseLobValueAsName ? info.AllFields : info.NonBinaryFields;
  for (QComboBox *box : {cbExtField, cbNameField, cbSubFolderField})
    SetComboItems(box, names, true);
}

void TLobExportForm::cbTableChange() {
  if (cbTable->currentText().trimmed().isEmpty())
    return;
  TTableFieldTypesInfo info;
  info.SetDBObjectFactory(&DBObjectFactory());
  info.LoadTable(cbbSchema->currentText(), cbTable->currentText());
  FillFieldBoxes(info);
  // If the table's type info leaves the name box empty, the columns are read again from a
  // select-all query on the same table.
  if (cbNameField->count() == 0) {
    TQueryFieldTypesInfo queryInfo;
    queryInfo.SetConnection(&DBObjectFactory().GetConnection());
    queryInfo.LoadFromSql(
        Dictionary().GetSelectAllSql(cbbSchema->currentText(), cbTable->currentText()));
    FillFieldBoxes(queryInfo);
  }
}

void TLobExportForm::LoadQueryFields() {
  for (QComboBox *box : {cbLobField, cbNameField, cbExtField})
    SetComboItems(box, {}, false);
  TQueryFieldTypesInfo info;
  info.SetConnection(&DBObjectFactory().GetConnection());
  info.LoadFromSql(QueryText());
  FillFieldBoxes(info);
}

void TLobExportForm::FormToSession() {
  TLobExportSession &s = Session();
  // Radio indexes are cast straight to the session enums, so the order of the options built above
  // must match the enum order. The same holds for rgName, rgExt and rgSubFolders.
  s.FromType = TFromType(rgFromType->ItemIndex());
  s.Schema = cbbSchema->currentText();
  s.Table = cbTable->currentText();
  // The where clause and the query are stored as single lines. The query is additionally trimmed
  // and has its trailing semicolon removed by QueryText.
  s.Where = OneLine(memWhere->toPlainText());
  s.Query = OneLine(QueryText());
  s.LobField = cbLobField->currentText();
  s.NameType = TNameType(rgName->ItemIndex());
  s.NameField = cbNameField->currentText();
  s.ExtType = TExtType(rgExt->ItemIndex());
  s.ExtField = cbExtField->currentText();
  s.Ext = edtExt->text();
  // The folder that was checked is the one the files go to.
  s.UnloadFolder = deSaveTo->Text().trimmed();
  s.SetSubFolderCreateType(TSubFolderCreateType(rgSubFolders->ItemIndex()));
  s.SubCount = seSubCount->value();
  s.SubField = cbSubFolderField->currentText();
}

void TLobExportForm::SessionToForm() {
  const TLobExportSession &s = Session();
  rgFromType->SetItemIndex(int(s.FromType));
  // The handler is called directly so that the visible controls and the field boxes match the
  // restored mode before any selection is made.
  rgFromTypeClick();
  if (!QueryMode()) {
    SelectComboItem(cbbSchema, s.Schema);
    // Choosing the schema fills the table box, and choosing the table fills the field boxes. Each
    // step must run before the next SelectComboItem can find its item.
    if (!cbbSchema->currentText().isEmpty())
      cbbSchemaChange();
    SelectComboItem(cbTable, s.Table);
    if (!cbTable->currentText().isEmpty())
      cbTableChange();
    memWhere->setPlainText(s.Where);
  } else {
    edtQuery->setText(s.Query);
    if (!s.Query.trimmed().isEmpty())
      LoadQueryFields();
  }
  // These selections come after the loads above, which are what put the columns into these boxes.
  SelectComboItem(cbLobField, s.LobField);
  rgName->SetItemIndex(int(s.NameType));
  SelectComboItem(cbNameField, s.NameField);
  rgExt->SetItemIndex(int(s.ExtType));
  SelectComboItem(cbExtField, s.ExtField);
  // Enables or disables the extension edit to match the restored choice.
  rgExtClick();
  edtExt->setText(s.Ext);
  deSaveTo->SetText(s.UnloadFolder);
  rgSubFolders->SetItemIndex(int(s.SubFolderCreateType()));
  seSubCount->setValue(s.SubCount);
  SelectComboItem(cbSubFolderField, s.SubField);
}

bool TLobExportForm::ValidateOptions() {
  // The text is read once. The empty check uses it as typed, while the existence check trims it
  // first, so blanks alone fail as a missing folder.
  const QString folder = deSaveTo->Text();
  return RunChecks({
      {[this] { return !QueryMode() && cbTable->currentText().isEmpty(); }, "select a table",
       cbTable},
      {[this] { return QueryMode() && edtQuery->text().trimmed().isEmpty(); }, "input a query",
       edtQuery},
      {[this] { return cbLobField->currentText().isEmpty(); }, "select a lob field", cbLobField},
      {[this] { return rgName->ItemIndex() == 0 && cbNameField->currentText().isEmpty(); },
       "select a field as name", cbNameField},
      {[this] { return rgExt->ItemIndex() == 0 && cbExtField->currentText().isEmpty(); },
       "select a field as file extension", cbExtField},
      {[folder] { return folder.isEmpty() || folder == NoFolderChosen; }, "select a directory",
       deSaveTo->Edit()},
      {[folder] { return !QFileInfo(folder.trimmed()).isDir(); },
       "The \"Save To\" folder is not exists.", deSaveTo->Edit()},
      {[this] {
         // Only Create By Field (index 2) needs a sub folder field.
         return rgSubFolders->ItemIndex() == 2 && cbSubFolderField->currentText().isEmpty();
       },
       "select a field as sub folder", cbSubFolderField},
  });
}

// Instantiates the shared form template for export in this file, matching the extern declaration
// in the header.
template class TLobSessionForm<TLobExportForm, TLobExportSession, TLobExportSessionExecutor>;
