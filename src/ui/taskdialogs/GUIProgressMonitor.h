#pragma once
// The progress display of the export, import and merge dialogs: a bar, a
// status line with counts and times, a percentage and an error line. The run
// holds the window thread and lets events through only about once a second,
// so every change is repainted at once.
//
// Totals are 64-bit while a progress bar counts in int: a total beyond its
// range is shown scaled down. An unknown total (-1) shows a bar that grows
// with the position; the bar's maximum never becomes 0, which would turn it
// into a busy indicator that hides the count.

#include "conversion/loop/ProgressMonitor.h"

#include <QPointer>
#include <functional>

class QLabel;
class QProgressBar;

class TGUIProgressMonitor : public TProgressMonitor {
public:
  using TClock = std::function<double()>;

  TGUIProgressMonitor();

  // Borrowed controls; the error label turns blue, the unit becomes "records",
  // and the display is reset.
  void Setup(QProgressBar *progressBar, QLabel *statusLabel, QLabel *errorLabel,
             QLabel *percentLabel);
  // The millisecond clock StartTick and the elapsed time are read from;
  // empty: TickCount.
  void SetClock(TClock clock);
  double Now() const { return FClock(); }

  void SetMax(qint64 total) override;
  // Refreshes only at multiples of Step.
  void Progress(qint64 position) override;
  void Finish(qint64 position) override;
  // Bar at 0, the three labels emptied; the total stays.
  void Reset() override;
  void ShowError(const QString &text) override;
  void ShowStatus(const QString &text) override;

  qint64 Max() const { return FMax; }
  bool TotalUnknown() const { return FTotalUnknown; }

private:
  void SetPosition(qint64 position);
  void SetBarMaximum(qint64 value);
  void ShowPercent(qint64 position);

  QPointer<QProgressBar> ProgressBar;
  QPointer<QLabel> StatusLabel;
  QPointer<QLabel> ErrorLabel;
  QPointer<QLabel> PercentLabel;
  qint64 FMax = -1;
  bool FTotalUnknown = false;
  // Bar values are 64-bit values divided by this.
  qint64 Scale = 1;
  TClock FClock;
};
