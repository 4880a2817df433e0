/*
 * Builds the batch-file dialog on top of TBatchFileCreateDlg: three browse-only file edits for the
 * task, log and batch file, handed to the base dialog's fields so its shared code works with them.
 * InitDialog narrows the task filter to the loaded task's extension and points each chooser at its
 * current file's folder. Both confirming buttons first call ApplyOptions and leave the dialog open
 * when it fails; OK then reports and shows the script, while the schedule button passes it to
 * ScheduleBatchFile. FConfirmed, set by the buttons, is what Execute returns, and the register
 * functions install or remove this dialog as the creator's factory and the saver's batch hook.
 */
#include "ui/taskdialogs/SimpleBatchFileCreateDlg.h"

#include "app/AppEnvironment.h"
#include "app/Quenby.h"
#include "tasks/BatchFileCreator.h"
#include "tasks/SessionSaver.h"
#include "ui/frame/TextViewerForm.h"
#include "ui/taskdialogs/TaskScheduler.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/FileNameEdit.h"
#include "ui/toolkit/MessageService.h"
#include "ui/toolkit/SlotGuard.h"

#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Kept with its dot for the filter patterns; the default extension drops it, giving "sh".
const QString BatchExt = QStringLiteral(".sh");

QString BatchFilter() {
  // Description and pattern separated by a bar: "Shell Script File (*.sh)|*.sh".
  return QStringLiteral("%1 File (*%2)|*%3")
      .arg(QStringLiteral("Shell Script"), BatchExt, BatchExt);
}

QString FolderOf(const QString &fileName) {
  // An empty name gives an empty folder instead of one derived by QFileInfo.
  return fileName.isEmpty() ? QString() : QFileInfo(fileName).absolutePath();
}

} // namespace

TSimpleBatchFileCreateDlg::TSimpleBatchFileCreateDlg(QWidget *parent)
    : TBatchFileCreateDlg(parent) {
  setObjectName(QStringLiteral("SimpleBatchFileCreateDlg"));
  setWindowTitle(QStringLiteral("Create Batch File"));
  auto *bevel = Named(new QFrame(this), "bvlBatch");
  bevel->setFrameShape(QFrame::StyledPanel);
  lblSessionFile = Named(new QLabel(QStringLiteral("Session File"), bevel), "lblSessionFile");
  // The task file must exist: it is opened, never replaced.
  edtSessionFile = Named(new TFileNameEdit(TFileDialogKind::Open, bevel), "edtSessionFile");
  // Accepts both task kinds until InitDialog narrows it to the loaded task's extension.
  edtSessionFile->SetFilter(QStringLiteral("Task Files (*.elt;*.ilt)|*.elt;*.ilt"));
  lblLogFile = Named(new QLabel(QStringLiteral("Log File"), bevel), "lblLogFile");
  edtLogFile = Named(new TFileNameEdit(TFileDialogKind::Save, bevel), "edtLogFile");
  edtLogFile->SetFilter(QStringLiteral("Log Files (*.log)|*.log"));
  edtLogFile->SetDefaultExt(QStringLiteral("log"));
  LblBatchFile = Named(new QLabel(QStringLiteral("Batch File"), bevel), "LblBatchFile");
  edtBatchFile = Named(new TFileNameEdit(TFileDialogKind::Save, bevel), "edtBatchFile");
  edtBatchFile->SetFilter(BatchFilter());
  edtBatchFile->SetDefaultExt(BatchExt.mid(1));
  const QString documents = GetDocumentsFolder();
  // Names come only through the browse buttons; the documents folder is the starting place until
  // InitDialog replaces it.
  for (TFileNameEdit *edit : {edtSessionFile, edtLogFile, edtBatchFile}) {
    edit->SetTypingEnabled(false);
    edit->SetInitialDir(documents);
    edit->setMinimumWidth(420);
  }
  auto *grid = new QGridLayout(bevel);
  int row = 0;
  // Each label sits above its edit in one column, so the three pairs fill rows 0 to 5.
  for (auto [label, edit] :
       {std::pair{lblSessionFile, edtSessionFile}, std::pair{lblLogFile, edtLogFile},
        std::pair{LblBatchFile, edtBatchFile}}) {
    grid->addWidget(label, row++, 0);
    grid->addWidget(edit, row++, 0);
  }

  BtnOK = Named(new QPushButton(QStringLiteral("OK"), this), "BtnOK");
  BtnOK->setDefault(true);
  BtnScheduleTask =
      Named(new QPushButton(QStringLiteral("Create && Schedule Task"), this), "BtnScheduleTask");
  BtnScheduleTask->setAutoDefault(false);
  BtnCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "BtnCancel");
  BtnCancel->setAutoDefault(false);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtnOK);
  buttons->addWidget(BtnScheduleTask);
  buttons->addWidget(BtnCancel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(bevel);
  layout->addLayout(buttons);

  // The base dialog's fields point at these controls so its shared code reads and fills them.
  SessionFileLabel = lblSessionFile;
  SessionFileEdit = edtSessionFile;
  LogFileEdit = edtLogFile;
  BatchFileEdit = edtBatchFile;

  connect(BtnOK, &QPushButton::clicked, this, Guarded([this] { BtnOKClick(); }));
  connect(BtnScheduleTask, &QPushButton::clicked, this,
          Guarded([this] { BtnScheduleTaskClick(); }));
  connect(BtnCancel, &QPushButton::clicked, this, Guarded([this] {
            FConfirmed = false;
            reject();
          }));
}

void TSimpleBatchFileCreateDlg::InitDialog() {
  // Example: "/x/job.ilt" gives "Session File (*.ilt)|*.ilt"; a task name with no suffix gives the
  // pattern "*", which matches any file.
  const QString ext = QFileInfo(edtSessionFile->Text()).suffix();
  const QString dotted = ext.isEmpty() ? QString() : QLatin1Char('.') + ext;
  edtSessionFile->SetFilter(QStringLiteral("Session File (*%1)|*%2").arg(dotted, dotted));
  edtBatchFile->SetFilter(BatchFilter());
  for (TFileNameEdit *edit : {edtSessionFile, edtLogFile, edtBatchFile})
    edit->SetInitialDir(FolderOf(edit->Text()));
}

bool TSimpleBatchFileCreateDlg::Execute() {
  exec();
  return FConfirmed;
}

void TSimpleBatchFileCreateDlg::ReportCreated() {
  QStringList lines{QStringLiteral("File ") + edtBatchFile->Text() + QStringLiteral(" Created.")};
  // Notes are added only when the base dialog has options; the parts are separated by a blank
  // line.
  if (BatchOptions())
    lines << BatchOptions()->Notes();
  TMessages::ShowMessage(lines.join(QStringLiteral("\n\n")));
}

void TSimpleBatchFileCreateDlg::BtnOKClick() {
  // A failed ApplyOptions keeps the dialog open and nothing is reported.
  if (!ApplyOptions())
    return;
  ReportCreated();
  FConfirmed = true;
  const QString batchFile = edtBatchFile->Text();
  // accept hides the dialog before the script viewer opens.
  accept();
  ShowTextFile(batchFile, 0);
}

void TSimpleBatchFileCreateDlg::BtnScheduleTaskClick() {
  // No notice of the new file here: the user goes straight on to the scheduler.
  if (!ApplyOptions())
    return;
  // The dialog closes whether or not scheduling succeeded; FConfirmed reports only the scheduler's
  // result.
  FConfirmed = ScheduleBatchFile(edtBatchFile->Text());
  accept();
}

void RegisterBatchFileDialog() {
  // The creator builds a new dialog from this factory whenever it needs one.
  TLogonBatchFileCreator::RegisterDialog(
      [] { return std::make_unique<TSimpleBatchFileCreateDlg>(); });
  // "Save && Make Batch File" of the save-task dialog ends here.
  TSessionSaver::Hooks().ShowBatchFileDialog = [](const QString &taskFile) {
    // Without a batch-file creator, the batch choice of the save dialog does nothing.
    if (TLogonBatchFileCreator *creator = TQuenby::Instance().BatchFileCreator())
      creator->ShowDialogForSession(taskFile);
  };
}

void UnregisterBatchFileDialog() {
  // Clears both hooks set by RegisterBatchFileDialog.
  TLogonBatchFileCreator::RegisterDialog(nullptr);
  TSessionSaver::Hooks().ShowBatchFileDialog = nullptr;
}
