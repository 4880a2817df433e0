/*
 * Links a conversion's status to the GUI: the start, progress, finish and error callbacks of
 * TConvertOutputer drive a TGUIProgressMonitor (bar and labels) and the log memo. Start gives the
 * monitor the status's clock, the start ticks, the maximum and a step; progress passes Done;
 * finish writes one summary line to both the status label and the log, and shows the error line
 * when the status holds error text. Setup must be called before a run; without a memo, Output only
 * forwards to the base.
 */
#include "ui/taskdialogs/ProgressConvertOutputer.h"

#include "app/DataApp.h"
#include "conversion/loop/ConvertStatus.h"
#include "conversion/loop/TimeFormats.h"
#include "ui/taskdialogs/GUIProgressMonitor.h"

#include <QPlainTextEdit>
#include <cmath>

TProgressConvertOutputer::TProgressConvertOutputer()
    : FMonitor(std::make_unique<TGUIProgressMonitor>()) {}

TProgressConvertOutputer::~TProgressConvertOutputer() = default;

void TProgressConvertOutputer::Setup(QProgressBar *progressBar, QLabel *statusLabel,
                                     QLabel *errorLabel, QLabel *percentLabel,
                                     QPlainTextEdit *memo) {
  FMonitor->Setup(progressBar, statusLabel, errorLabel, percentLabel);
  LogMemo = memo;
}

qint64 TProgressConvertOutputer::ComputeStep(qint64 total) {
  qint64 step;
  // Examples: 50 gives 1, 500 gives 10, 5000 gives 100, and 12345 gives 123 (12345/100 rounded),
  // each capped at MaxProgressStep.
  if (total < 100)
    step = 1;
  else if (total < 1000)
    step = 10;
  else if (total < 10000)
    step = 100;
  else
    step = static_cast<qint64>(std::nearbyint(static_cast<double>(total) / 100.0));
  return std::min<qint64>(step, MaxProgressStep);
}

QString TProgressConvertOutputer::Summary(const TConvertStatus &status, const QString &unitName) {
  // Example: Done 120 with unit "rows" gives "120 rows,    Elapsed: " plus the duration; the
  // failed count is appended only when above zero.
  QString text = QString::number(status.Done) + QLatin1Char(' ') + unitName +
                 QStringLiteral(",    Elapsed: ") + FormatDuration(status.Elapsed(), true) +
                 QStringLiteral(".    ");
  if (status.Failed > 0)
    text += QString::number(status.Failed) + QStringLiteral(" rows can not convert.");
  return text;
}

void TProgressConvertOutputer::Clear() {
  if (LogMemo)
    LogMemo->clear();
  FMonitor->Reset();
}

void TProgressConvertOutputer::Output(const QString &text) {
  if (LogMemo)
    LogMemo->appendPlainText(text);
  // Text also goes to the base outputer, not only to the memo.
  TConvertOutputer::Output(text);
}

void TProgressConvertOutputer::DoError() {
  Output(Status()->ErrorText);
}

void TProgressConvertOutputer::DoStart() {
  TConvertStatus *status = Status();
  // The elapsed time shown is the run's own, on the status's clock; the
  // estimate starts now, when the records begin.
  FMonitor->SetClock([status] { return status->Now(); });
  FMonitor->SetRunStartTick(status->StartTick);
  FMonitor->SetStartTick(status->Now());
  FMonitor->SetMax(status->Total);
  FMonitor->SetStep(static_cast<int>(ComputeStep(status->Total)));
  FMonitor->Progress(0);
}

void TProgressConvertOutputer::DoProgress() {
  FMonitor->Progress(Status()->Done);
}

void TProgressConvertOutputer::DoFinish() {
  const TConvertStatus &status = *Status();
  // The maximum is set again from the final Total before Finish.
  FMonitor->SetMax(status.Total);
  FMonitor->Finish(status.Done);
  const QString summary = Summary(status, FMonitor->UnitName());
  FMonitor->ShowStatus(summary);
  Output(summary);
  // Error text on the status adds the error line under the summary, even when the run reached its
  // end.
  if (!status.ErrorText.isEmpty())
    ShowErrorLine();
}

void TProgressConvertOutputer::ShowErrorLine() {
  FMonitor->ShowError(QStringLiteral("Error, please see log.    "));
}
