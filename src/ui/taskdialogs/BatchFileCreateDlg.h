#pragma once
// The base of the batch-file dialogs: three file names (task, log, batch
// file) handed to the batch options, which write the task's logon and the
// batch file. A concrete dialog builds the controls, points the references
// here at them and decides how it is shown.

#include "tasks/BatchFileCreateDlgIntf.h"
#include "tasks/BatchOptions.h"

#include <QDialog>
#include <memory>

class QLabel;
class TFileNameEdit;

class TBatchFileCreateDlg : public QDialog, public IBatchFileCreateDlg {
  Q_OBJECT
public:
  explicit TBatchFileCreateDlg(QWidget *parent = nullptr);
  ~TBatchFileCreateDlg() override;

  void SetBatchOptions(std::unique_ptr<TBatchOptions> options) override;
  void SetParamName(const QString &name) override;
  void SetSessionFile(const QString &fileName) override;
  // The log and batch file beside the task file, named after it.
  void SetDefaultFileNames();
  // Prepares the edits once a task file is set.
  virtual void InitDialog() = 0;

  TBatchOptions *BatchOptions() const { return FBatchOptions.get(); }
  bool Confirmed() const { return FConfirmed; }

protected:
  // The three names into the options; shows what is wrong and returns false
  // when they do not validate, otherwise writes the files and returns true.
  bool ApplyOptions();

  QLabel *SessionFileLabel = nullptr;
  TFileNameEdit *SessionFileEdit = nullptr;
  TFileNameEdit *LogFileEdit = nullptr;
  TFileNameEdit *BatchFileEdit = nullptr;
  bool FConfirmed = false;

private:
  std::unique_ptr<TBatchOptions> FBatchOptions;
};

// The file name with its extension (from the last "." of the name on)
// replaced by ext, which starts with ".".
QString ChangeFileExt(const QString &fileName, const QString &ext);
