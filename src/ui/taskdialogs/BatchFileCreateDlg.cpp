/*
 * Implements the shared part of the batch-file dialogs. Setting a task file fills in log and batch
 * names beside it and then runs the concrete dialog's InitDialog. ApplyOptions copies the three
 * edits into the batch options, creating the options if none were handed in, and generates only
 * when they validate. None of the label or edit pointers is checked for null here, so a concrete
 * dialog must set them before any of these calls.
 */
#include "ui/taskdialogs/BatchFileCreateDlg.h"

#include "ui/toolkit/FileNameEdit.h"
#include "ui/toolkit/MessageService.h"

#include <QFileInfo>
#include <QLabel>

TBatchFileCreateDlg::TBatchFileCreateDlg(QWidget *parent) : QDialog(parent) {}

TBatchFileCreateDlg::~TBatchFileCreateDlg() = default;

void TBatchFileCreateDlg::SetBatchOptions(std::unique_ptr<TBatchOptions> options) {
  FBatchOptions = std::move(options);
}

void TBatchFileCreateDlg::SetParamName(const QString &name) {
  // The comparison ignores case, so any casing of "task" relabels the edit. Any other name leaves
  // both the label and the options unchanged.
  if (name.toLower() != QLatin1String("task"))
    return;
  SessionFileLabel->setText(QStringLiteral("Task File"));
  // The param name is stored only in options that already exist; options handed in later by
  // SetBatchOptions replace the object and do not carry it.
  if (FBatchOptions)
    FBatchOptions->ParamName = QStringLiteral("task");
}

void TBatchFileCreateDlg::SetSessionFile(const QString &fileName) {
  SessionFileEdit->SetText(fileName);
  // The defaults are set before InitDialog, so it already sees the derived log and batch names.
  SetDefaultFileNames();
  InitDialog();
}

void TBatchFileCreateDlg::SetDefaultFileNames() {
  const QString task = SessionFileEdit->Text();
  // Example: /data/run.task gives /data/run.log and /data/run.sh.
  LogFileEdit->SetText(ChangeFileExt(task, QStringLiteral(".log")));
  BatchFileEdit->SetText(ChangeFileExt(task, QStringLiteral(".sh")));
}

bool TBatchFileCreateDlg::ApplyOptions() {
  if (!FBatchOptions)
    FBatchOptions = std::make_unique<TBatchOptions>();
  FBatchOptions->SessionFile = SessionFileEdit->Text();
  FBatchOptions->LogFile = LogFileEdit->Text();
  FBatchOptions->BatchFile = BatchFileEdit->Text();
  if (!FBatchOptions->Validate()) {
    TMessages::ShowMessage(FBatchOptions->ErrorMessage);
    return false;
  }
  FBatchOptions->Generate();
  return true;
}

QString ChangeFileExt(const QString &fileName, const QString &ext) {
  if (fileName.isEmpty())
    return fileName;
  const QFileInfo info(fileName);
  const QString name = info.fileName();
  // Only the name part is searched, so a dot in a folder is never taken for an extension: /a.b/run
  // gives /a.b/run.log.
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // This is where the name starts inside the full path, so the dot's index can be mapped back onto
  // it. For /a/x.y, nameStart is 3 and dot is 1, and left(4) gives /a/x.
  const qsizetype nameStart = fileName.size() - name.size();
  return fileName.left(dot < 0 ? fileName.size() : nameStart + dot) + ext;
}
