/*
 * Builds the LOB import dialog's settings grid and moves its choices between the controls and the
 * import session. Choosing a table fills the LOB and filename boxes and the two optional field
 * boxes from the table's column types. The optional extension and folder fields sit in a panel
 * that is visible only while More Options is checked. SessionToForm restores schema, then table,
 * then the field choices, because each choice needs the boxes the step before filled.
 * ValidateOptions also checks that no two chosen fields are the same.
 */
#include "ui/taskdialogs/LobImportForm.h"

#include "conversion/sessions/LobImportSession.h"
#include "db/TableFieldTypesInfo.h"
#include "tasks/LobImportSessionExecutor.h"
#include "ui/taskdialogs/LobSessionForm.h"
#include "ui/taskdialogs/ProgressConvertOutputer.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/FolderEdit.h"
#include "ui/toolkit/RadioGroup.h"
#include "ui/toolkit/SlotGuard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

const QString ExtraFieldHint = QStringLiteral("Enable it will save the folder location to a field");

} // namespace

TLobImportForm::TLobImportForm(QWidget *parent)
    : TLobSessionForm(parent, {"LobImportForm", "Import Lob", "btnImport", "Import",
                               "/blob/import.html", QSize(464, 584)}) {
  BuildTaskLayout(CreateSettings());
}

TLobImportForm::~TLobImportForm() = default;

QWidget *TLobImportForm::CreateSettings() {
  QGridLayout *grid = NewSettingsGrid();
  QWidget *panel = grid->parentWidget();
  int row = 0;
  // Adds a caption and control on the current row and advances the row. With an extra widget, the
  // control takes column 1 and the extra takes column 2; otherwise the control spans both.
  auto addRow = [&](const QString &labelName, const QString &caption, QWidget *control,
                    QWidget *extra = nullptr) {
    grid->addWidget(Named(new QLabel(caption, panel), labelName), row, 0, Qt::AlignTop);
    grid->addWidget(control, row, 1, 1, extra ? 1 : 2);
    if (extra)
      grid->addWidget(extra, row, 2);
    ++row;
  };

  cbbSchema = Named(new QComboBox(panel), "cbbSchema");
  addRow("lblSchema", "Schema", cbbSchema);
  cbTable = Named(new QComboBox(panel), "cbTable");
  addRow("lblTable", "Table", cbTable);
  cbLobField = Named(new QComboBox(panel), "cbLobField");
  addRow("lblLobField", "LOB Field ", cbLobField);
  edtLoadFolder = Named(new TFolderEdit(panel), "edtLoadFolder");
  chkIncludeSubFolder =
      Named(new QCheckBox(QStringLiteral("Recursive Folders"), panel), "chkIncludeSubFolder");
  addRow("lblLoadFolder", "Load From", edtLoadFolder, chkIncludeSubFolder);
  cbNameField = Named(new QComboBox(panel), "cbNameField");
  chkIncludeNameExt =
      Named(new QCheckBox(QStringLiteral("Include File Extension"), panel), "chkIncludeNameExt");
  addRow("lblFilenameField", "Filename Field", cbNameField, chkIncludeNameExt);
  rgExt = Named(new TRadioGroup(QString(), {"All", "Custom"}, panel), "rgExt");
  // All is preselected, so the extension edit starts disabled, as rgExtClick would set it.
  rgExt->SetItemIndex(0);
  edtExt = Named(new QLineEdit(QStringLiteral("dat"), panel), "edtExt");
  edtExt->setEnabled(false);
  addRow("lblFileExt", "File Extension", rgExt, edtExt);
  rgImportType = Named(new TRadioGroup(QString(), {"Insert", "Update"}, panel), "rgImportType");
  rgImportType->SetColumns(2);
  rgImportType->SetItemIndex(0);
  addRow("lblImortType", "Import Type", rgImportType);

  chkMoreOptions = Named(new QCheckBox(QStringLiteral("More Options"), panel), "chkMoreOptions");
  // The checkbox takes this row and the panel the next, across all three columns.
  grid->addWidget(chkMoreOptions, row++, 0, 1, 3);
  pnlMoreOptions = Named(new QWidget(panel), "pnlMoreOptions");
  auto *more = new QGridLayout(pnlMoreOptions);
  more->setContentsMargins(0, 0, 0, 0);
  cbbFileExtensionField = Named(new QComboBox(pnlMoreOptions), "cbbFileExtensionField");
  cbbFolderField = Named(new QComboBox(pnlMoreOptions), "cbbFolderField");
  chkAfterLoadFrom = Named(new QCheckBox(QStringLiteral("After \"Load From\""), pnlMoreOptions),
                           "chkAfterLoadFrom");
  for (QComboBox *box : {cbbFileExtensionField, cbbFolderField})
    box->setToolTip(ExtraFieldHint);
  more->addWidget(
      Named(new QLabel(QStringLiteral("File Extentsion Field"), pnlMoreOptions), "Label2"), 0, 0);
  more->addWidget(cbbFileExtensionField, 0, 1);
  more->addWidget(Named(new QLabel(QStringLiteral("Folder Field"), pnlMoreOptions), "Label1"), 1,
                  0);
  more->addWidget(cbbFolderField, 1, 1);
  more->addWidget(chkAfterLoadFrom, 1, 2);
  // Hidden at first to match the unchecked More Options box; chkMoreOptionsChange keeps it in step
  // from then on.
  pnlMoreOptions->hide();
  grid->addWidget(pnlMoreOptions, row++, 0, 1, 3);
  grid->setColumnStretch(1, 1);

  connect(cbbSchema, &QComboBox::activated, this, Guarded([this] { cbbSchemaChange(); }));
  // activated fires only on a user's choice, so SessionToForm calls cbbSchemaChange and
  // cbTableChange itself.
  connect(cbTable, &QComboBox::activated, this, Guarded([this] { cbTableChange(); }));
  connect(rgExt, &TRadioGroup::Clicked, this, Guarded([this] { rgExtClick(); }));
  // Also when code sets the box: the panel follows it either way.
  connect(chkMoreOptions, &QCheckBox::toggled, this, Guarded([this] { chkMoreOptionsChange(); }));
  return panel;
}

bool TLobImportForm::MoreOptions() const {
  return chkMoreOptions->isChecked();
}

void TLobImportForm::rgExtClick() {
  edtExt->setEnabled(rgExt->ItemIndex() == 1);
}

void TLobImportForm::chkMoreOptionsChange() {
  pnlMoreOptions->setVisible(MoreOptions());
}

void TLobImportForm::cbTableChange() {
  if (cbTable->currentText().trimmed().isEmpty())
    return;
  TTableFieldTypesInfo info;
  info.SetDBObjectFactory(&DBObjectFactory());
  info.LoadTable(cbbSchema->currentText(), cbTable->currentText());
  // Only non-binary columns are offered as filename, extension or folder fields.
  SetComboItems(cbLobField, info.LobFields, true);
  SetComboItems(cbNameField, info.NonBinaryFields, true);
  SetComboItems(cbbFileExtensionField, info.NonBinaryFields, false);
  SetComboItems(cbbFolderField, info.NonBinaryFields, false);
}

void TLobImportForm::FormToSession() {
  TLobImportSession &s = Session();
  s.Schema = cbbSchema->currentText();
  s.Table = cbTable->currentText();
  s.LobField = cbLobField->currentText();
  // Blanks around a typed folder would name another folder.
  s.LoadFolder = edtLoadFolder->Text().trimmed();
  s.IncludeSubFolder = chkIncludeSubFolder->isChecked();
  s.NameField = cbNameField->currentText();
  s.IncludeNameExt = chkIncludeNameExt->isChecked();
  s.UseMoreOptions = MoreOptions();
  // Without More Options, the two extra fields are cleared so the session does not keep stale
  // names. AfterLoadFolder is left as it was.
  if (s.UseMoreOptions) {
    s.FolderField = cbbFolderField->currentText();
    s.ExtensionField = cbbFileExtensionField->currentText();
    s.AfterLoadFolder = chkAfterLoadFrom->isChecked();
  } else {
    s.FolderField.clear();
    s.ExtensionField.clear();
  }
  // Radio indexes are cast straight to the session enums, so the option order in CreateSettings
  // must match the enum order.
  s.ImportType = TImportType(rgImportType->ItemIndex());
  s.ExtType = TImportExtType(rgExt->ItemIndex());
  s.Ext = edtExt->text();
  // Choosing "All" stores no extension, even if the edit still holds text. The test compares the
  // option's caption, not its index.
  if (rgExt->ItemText() == QLatin1String("All"))
    s.Ext.clear();
}

void TLobImportForm::SessionToForm() {
  const TLobImportSession &s = Session();
  SelectComboItem(cbbSchema, s.Schema);
  // Choosing the schema fills the table box, and choosing the table fills the field boxes, so each
  // step must run before the following SelectComboItem.
  if (!cbbSchema->currentText().isEmpty())
    cbbSchemaChange();
  SelectComboItem(cbTable, s.Table);
  if (!cbTable->currentText().isEmpty())
    cbTableChange();
  SelectComboItem(cbLobField, s.LobField);
  SelectComboItem(cbNameField, s.NameField);
  edtLoadFolder->SetText(s.LoadFolder);
  rgExt->SetItemIndex(int(s.ExtType));
  rgExtClick();
  edtExt->setText(s.Ext);
  rgImportType->SetItemIndex(int(s.ImportType));
  chkIncludeSubFolder->setChecked(s.IncludeSubFolder);
  chkIncludeNameExt->setChecked(s.IncludeNameExt);
  // Setting the box emits toggled, so the panel shows or hides through the connection made in
  // CreateSettings.
  chkMoreOptions->setChecked(s.UseMoreOptions);
  // The extra fields are restored only when they were in use; otherwise those boxes keep what the
  // table load put in them.
  if (s.UseMoreOptions) {
    SelectComboItem(cbbFileExtensionField, s.ExtensionField);
    SelectComboItem(cbbFolderField, s.FolderField);
    chkAfterLoadFrom->setChecked(s.AfterLoadFolder);
  }
}

bool TLobImportForm::ValidateOptions() {
  auto text = [](const QComboBox *box) { return box->currentText(); };
  // The filename field must differ from the LOB field. With More Options, the extension and folder
  // fields must also differ from those two and from each other. Two optional boxes both left empty
  // compare equal, so they fail the last check.
  return RunChecks({
      {[&] { return text(cbTable).isEmpty(); }, "select a table", cbTable},
      {[&] { return text(cbLobField).isEmpty(); }, "Please select a LOB field", cbLobField},
      {[&] { return text(cbNameField).isEmpty(); }, "Please select a filename field", cbNameField},
      {[&] { return text(cbNameField) == text(cbLobField); },
       "The filename field cannot be same to the lob field", cbNameField},
      {[&] { return rgExt->ItemIndex() == 1 && edtExt->text().isEmpty(); },
       "Please input file extension", edtExt},
      {[&] { return edtLoadFolder->Text().isEmpty(); }, "Please select a directory",
       edtLoadFolder->Edit()},
      // A folder that is not there would import nothing and report it as a
      // successful run of 0 records.
      {[&] { return !QFileInfo(edtLoadFolder->Text().trimmed()).isDir(); },
       "The \"Load From\" folder is not exists.", edtLoadFolder->Edit()},
      {[&] { return MoreOptions() && text(cbbFileExtensionField) == text(cbLobField); },
       "The file extension field cannot be same to the lob field", cbbFileExtensionField},
      {[&] { return MoreOptions() && text(cbbFileExtensionField) == text(cbNameField); },
       "The file extension field cannot be same to the filename field", cbbFileExtensionField},
      {[&] { return MoreOptions() && text(cbbFolderField) == text(cbLobField); },
       "The folder field cannot same to lob field", cbbFolderField},
      {[&] { return MoreOptions() && text(cbbFolderField) == text(cbNameField); },
       "The folder field cannot same to filename field", cbbFolderField},
      {[&] { return MoreOptions() && text(cbbFolderField) == text(cbbFileExtensionField); },
       "The folder field cannot same to file extension field", cbbFolderField},
  });
}

// Instantiates the shared form template for import in this file, as the export form does for its
// own types.
template class TLobSessionForm<TLobImportForm, TLobImportSession, TLobImportSessionExecutor>;
