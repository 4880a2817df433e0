#pragma once
// The batch-file dialog: the task file, the log file and the batch file,
// each chosen through its browse button; OK writes the task's logon and the
// batch file and shows the script, "Create && Schedule Task" hands the script
// to the "TaskScheduler" program. RegisterBatchFileDialog makes it the dialog
// of the application's batch-file creator.

#include "ui/taskdialogs/BatchFileCreateDlg.h"

class QPushButton;

class TSimpleBatchFileCreateDlg : public TBatchFileCreateDlg {
  Q_OBJECT
public:
  explicit TSimpleBatchFileCreateDlg(QWidget *parent = nullptr);

  void InitDialog() override;
  bool Execute() override;

private:
  void BtnOKClick();
  void BtnScheduleTaskClick();
  // "File <batch file> Created." and what the user should know about it.
  void ReportCreated();

  QLabel *lblSessionFile;
  TFileNameEdit *edtSessionFile;
  QLabel *lblLogFile;
  TFileNameEdit *edtLogFile;
  QLabel *LblBatchFile;
  TFileNameEdit *edtBatchFile;
  QPushButton *BtnOK;
  QPushButton *BtnScheduleTask;
  QPushButton *BtnCancel;
};

// Makes this the dialog of the application's batch-file creator and of the
// save-task dialog's "Save && Make Batch File"; the windowed program calls it
// at start-up, UnregisterBatchFileDialog undoes it.
void RegisterBatchFileDialog();
void UnregisterBatchFileDialog();
