#pragma once
// Builds and shows the batch-file dialog, from the main window's "Create Batch
// File" with empty names, or for a task file just saved with "Save && Make
// Batch File". The application object owns one for the whole run.
// TLogonBatchFileCreator gives the dialog options that also store the current
// logon in the task file.

#include "tasks/BatchFileCreateDlgIntf.h"

#include <functional>
#include <memory>

class TBatchFileCreator {
public:
  virtual ~TBatchFileCreator() = default;

  virtual std::unique_ptr<IBatchFileCreateDlg> CreateDialog() = 0;

  // The dialog with three empty names.
  void ShowDialog();
  // The dialog for the task file, with the log and batch file proposed.
  void ShowDialogForSession(const QString &sessionFile);
};

class TLogonBatchFileCreator : public TBatchFileCreator {
public:
  using TDialogMaker = std::function<std::unique_ptr<IBatchFileCreateDlg>()>;
  // What the window layer registers at start-up; an empty maker unregisters.
  static void RegisterDialog(TDialogMaker maker);

  QString ParamName;

  // The registered dialog with logon batch options for the application's
  // logon. Raises EQuenbyError when no dialog is registered (no windows).
  std::unique_ptr<IBatchFileCreateDlg> CreateDialog() override;
};
