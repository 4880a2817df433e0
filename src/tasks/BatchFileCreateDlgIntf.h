#pragma once
// The batch-file dialog as the batch-file creator sees it. The dialog is a
// window, so the window layer implements this and registers its maker with
// TLogonBatchFileCreator::RegisterDialog at start-up; a run without windows
// registers none.

#include <QString>
#include <memory>

class TBatchOptions;

class IBatchFileCreateDlg {
public:
  virtual ~IBatchFileCreateDlg() = default;

  // The dialog owns the options from then on.
  virtual void SetBatchOptions(std::unique_ptr<TBatchOptions> options) = 0;
  // "task" (any letter case) labels the task-file edit "Task File" and makes
  // it the argument name of the batch file; any other name changes nothing.
  virtual void SetParamName(const QString &name) = 0;
  // Fills the task-file edit and proposes the log and batch file names.
  virtual void SetSessionFile(const QString &fileName) = 0;
  // Shows the dialog modally; true when a batch file was made.
  virtual bool Execute() = 0;
};
