#pragma once
// The outputer of the export, import and merge dialogs: it follows a run's
// status on the dialog's progress page (through a TGUIProgressMonitor) and
// lists each failed record and the summary in the dialog's log memo. It
// writes no log file.

#include "conversion/loop/ConvertOutputer.h"

#include <QPointer>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class TGUIProgressMonitor;

class TProgressConvertOutputer : public TConvertOutputer {
public:
  TProgressConvertOutputer();
  ~TProgressConvertOutputer() override;

  // Borrowed controls; memo may be null.
  void Setup(QProgressBar *progressBar, QLabel *statusLabel, QLabel *errorLabel,
             QLabel *percentLabel, QPlainTextEdit *memo);
  TGUIProgressMonitor &Monitor() const { return *FMonitor; }

  // The refresh step for a total: 1 below 100, 10 below 1000, 100 below
  // 10000, else a hundredth of the total (half to even), at most
  // MaxProgressStep.
  static qint64 ComputeStep(qint64 total);
  // "<Done> records,    Elapsed: hh:mm:ss.zzz.    " and, when records failed,
  // "<Failed> rows can not convert.".
  static QString Summary(const TConvertStatus &status, const QString &unitName);

  // Empties the memo and resets the display.
  void Clear() override;
  // Adds the text as a line of the memo.
  void Output(const QString &text) override;
  // The error line of the progress page: "Error, please see log.", as after
  // a run with failed records or one that a failure ended.
  void ShowErrorLine();

protected:
  void DoError() override;
  void DoStart() override;
  void DoFinish() override;
  void DoProgress() override;

private:
  std::unique_ptr<TGUIProgressMonitor> FMonitor;
  QPointer<QPlainTextEdit> LogMemo;
};
