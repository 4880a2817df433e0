/*
 * Builds the merge dialog: a settings grid of schema, table, LOB field, where clause and target
 * file, a Save/Stop row, and the base's output pages. Save checks the options, then runs a merge
 * through RunWith, which disables the settings and Save and enables Stop. Each run makes a fresh
 * merger from the controls, points the outputer at its status, runs it, and frees it when the run
 * body leaves, normally or by a throw. StopRun reaches the merger only while FMerger is set. The
 * LOB field list is reloaded when a table is picked, or when typing ends on a name other than
 * LoadedTable.
 */
#include "ui/taskdialogs/LobMergeForm.h"

#include "app/App.h"
#include "conversion/export/LobMerger.h"
#include "db/DBDictionary.h"
#include "db/TableFieldTypesInfo.h"
#include "ui/taskdialogs/ProgressConvertOutputer.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/FileNameEdit.h"
#include "ui/toolkit/SlotGuard.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString WhereHint =
    QStringLiteral("For example: where rownum<=100, \r\nor: where filetype='pdf'");

} // namespace

TLobMergeForm::TLobMergeForm(QWidget *parent) : TLobRunForm(parent) {
  setObjectName(QStringLiteral("LobMergeForm"));
  setWindowTitle(QStringLiteral("Merge LOBs to a file"));
  QWidget *settings = CreateSettings();
  auto *buttons = new QWidget(this);
  auto *buttonLayout = new QHBoxLayout(buttons);
  buttonLayout->setContentsMargins(0, 0, 0, 0);
  btnSave = Named(new QPushButton(QStringLiteral("Save"), buttons), "btnSave");
  btnStop = Named(new QPushButton(QStringLiteral("Stop"), buttons), "btnStop");
  for (QPushButton *button : {btnSave, btnStop}) {
    button->setAutoDefault(false);
    buttonLayout->addWidget(button);
  }
  buttonLayout->addStretch();
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(settings);
  layout->addWidget(buttons);
  layout->addWidget(CreateOutputPages(QStringLiteral("Output")), 1);
  // Stop is disabled here and stays disabled until a run starts.
  SetRunControls({settings, btnSave}, btnStop);

  // A failing check shows its message and moves the focus to its control, and no merge starts.
  connect(btnSave, &QPushButton::clicked, this, Guarded([this] {
            if (ValidateOptions())
              RunMerge();
          }));
  connect(btnStop, &QPushButton::clicked, this, Guarded([this] { StopRun(); }));
  // The dialog opens at 464x342, or larger when the layout asks for more.
  resize(QSize(464, 342).expandedTo(sizeHint()));
}

TLobMergeForm::~TLobMergeForm() = default;

QWidget *TLobMergeForm::CreateSettings() {
  QGridLayout *grid = NewSettingsGrid();
  QWidget *panel = grid->parentWidget();
  int row = 0;
  // Labels are aligned to the top so that they line up with the first line of the taller where
  // box; column 1, which holds the controls, takes the spare width.
  auto addRow = [&](const QString &labelName, const QString &caption, QWidget *control) {
    grid->addWidget(Named(new QLabel(caption, panel), labelName), row, 0, Qt::AlignTop);
    grid->addWidget(control, row, 1);
    ++row;
  };
  cbbSchema = Named(new QComboBox(panel), "cbbSchema");
  addRow("lbl1", "Schema", cbbSchema);
  cbTable = Named(new QComboBox(panel), "cbTable");
  cbTable->setEditable(true);
  // A typed table name is never added to the list; it is only read from the edit text.
  cbTable->setInsertPolicy(QComboBox::NoInsert);
  addRow("Label5", "Table: ", cbTable);
  cbLobField = Named(new QComboBox(panel), "cbLobField");
  cbLobField->setEditable(true);
  cbLobField->setInsertPolicy(QComboBox::NoInsert);
  addRow("Label1", "Lob Field: ", cbLobField);
  memWhere = Named(new QPlainTextEdit(panel), "memWhere");
  memWhere->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memWhere->setToolTip(WhereHint);
  memWhere->setMaximumHeight(60);
  // A where clause needs no tab character; Tab moves on as in every other box.
  memWhere->setTabChangesFocus(true);
  addRow("lblWhere", "Where clause:", memWhere);
  edtSaveFile = Named(new TFileNameEdit(TFileDialogKind::Save, panel), "edtSaveFile");
  addRow("lbl2", "Save to file: ", edtSaveFile);
  grid->setColumnStretch(1, 1);

  connect(cbbSchema, &QComboBox::activated, this, Guarded([this] { cbbSchemaChange(); }));
  // The field list follows a picked table, or a typed name once typing ends:
  // a half-typed name names no table.
  connect(cbTable, &QComboBox::activated, this, Guarded([this] { cbTableChange(); }));
  connect(cbTable->lineEdit(), &QLineEdit::editingFinished, this,
          Guarded([this] { cbTableEditingFinished(); }));
  return panel;
}

void TLobMergeForm::Execute() {
  // The form lives on the stack and is freed when Execute returns; it is not shown when a Stop
  // cancelled a statement InitForm waited on.
  TLobMergeForm form(QApplication::activeWindow());
  if (PrepareUnlessStopped([&form] { form.InitForm(); }))
    form.exec();
}

void TLobMergeForm::cbTableEditingFinished() {
  // editingFinished also fires when the focus leaves without a change; with LoadedTable "ORDERS"
  // and the text still "ORDERS", the field list is not loaded again.
  if (cbTable->currentText() != LoadedTable)
    cbTableChange();
}

void TLobMergeForm::cbTableChange() {
  const QString table = cbTable->currentText();
  // Empty text leaves both the field list and LoadedTable as they were.
  if (table.isEmpty())
    return;
  // LoadedTable is set before the existence check, so an unknown name is not checked again at the
  // next editingFinished.
  LoadedTable = table;
  // A typed name that names no table has no fields to offer; that is no
  // failure of the program.
  const QString schema = cbbSchema->currentText();
  if (!Dictionary().GetTables(schema).contains(table) &&
      !Dictionary().GetViews(schema).contains(table)) {
    SetComboItems(cbLobField, {}, false);
    return;
  }
  TTableFieldTypesInfo info;
  info.SetDBObjectFactory(&DBObjectFactory());
  info.LoadTable(schema, table);
  // The first LOB field is selected, and the list is empty for a table that has none.
  SetComboItems(cbLobField, info.LobFields, true);
}

bool TLobMergeForm::ValidateOptions() {
  // The where clause has no check: its text, even an empty one, goes to the merger as it stands.
  return RunChecks({
      {[this] { return cbTable->currentText().isEmpty(); }, "select a table", cbTable},
      {[this] { return cbLobField->currentText().isEmpty(); }, "select a lob field", cbLobField},
      {[this] { return edtSaveFile->Text().isEmpty(); }, "select a file", edtSaveFile->Edit()},
  });
}

void TLobMergeForm::RunMerge() {
  RunWith([this] {
    // FMerger is set before Run so that a Stop clicked while the run lets events through reaches
    // this merger.
    FMerger = std::make_unique<TLobMerger>();
    // The release object is destroyed only after the catch below has rethrown, so FMerger->Begun()
    // there still reads a live merger; after the body leaves, Merger() returns null and StopRun
    // does nothing.
    struct TRelease {
      std::unique_ptr<TLobMerger> &Merger;
      ~TRelease() { Merger.reset(); }
    } release{FMerger};
    FMerger->SetSchema(cbbSchema->currentText());
    FMerger->SetTable(cbTable->currentText());
    FMerger->SetWhere(memWhere->toPlainText());
    FMerger->SetLobField(cbLobField->currentText());
    FMerger->SetFileName(edtSaveFile->Text());
    // The status pointer belongs to the merger, so it stays valid only for this run.
    Outputer().SetStatus(&FMerger->Status());
    Outputer().Prepare();
    try {
      FMerger->Run();
    } catch (...) {
      // The Output page tells what ended the run, and how far it came, as
      // the export and import dialogs do; the failure then goes on to be
      // handled as any other.
      Outputer().OutputRunFailure(TApp::CurrentExceptionMessage(), FMerger->Begun());
      throw;
    }
  });
}

// Outside a run there is no merger, and Stop does nothing.
void TLobMergeForm::StopRun() {
  if (FMerger)
    FMerger->Stop();
}
