/*
 * Forwards each dialog request to the function registered in the program-wide Dialogs() table and
 * does nothing while that slot is empty; the log viewer is made and shown here directly, and
 * OpenFile picks the task kind from the file's extension.
 */
#include "ui/frame/QuenbyFormManager.h"

#include "ui/frame/LogViewerForm.h"

// A function-local static: one table for the program, built on first use, so registration works
// whatever order the callers run in.
TQuenbyFormManager::TDialogs &TQuenbyFormManager::Dialogs() {
  static TDialogs dialogs;
  return dialogs;
}

void TQuenbyFormManager::NewExportForm(const QString &schema, const QString &table) {
  if (Dialogs().NewExportForm)
    Dialogs().NewExportForm(schema, table);
}

void TQuenbyFormManager::NewImportForm(const QString &schema, const QString &table) {
  if (Dialogs().NewImportForm)
    Dialogs().NewImportForm(schema, table);
}

void TQuenbyFormManager::NewMergeForm() {
  if (Dialogs().NewMergeForm)
    Dialogs().NewMergeForm();
}

void TQuenbyFormManager::OpenExportTask(const QString &taskFile) {
  if (Dialogs().OpenExportTask)
    Dialogs().OpenExportTask(taskFile);
}

void TQuenbyFormManager::OpenImportTask(const QString &taskFile) {
  if (Dialogs().OpenImportTask)
    Dialogs().OpenImportTask(taskFile);
}

// The viewer lives on the stack, loads the log before exec, runs modally, and is freed when the
// call returns.
void TQuenbyFormManager::ShowLogViewer() {
  TLogViewerForm viewer;
  viewer.LoadLog();
  viewer.exec();
}

void TQuenbyFormManager::OpenFile(const QString &fileName) {
  if (fileName.endsWith(QLatin1String(".ilt")))
    OpenImportTask(fileName);
  else if (fileName.endsWith(QLatin1String(".elt")))
    OpenExportTask(fileName);
}
