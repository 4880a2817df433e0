/*
 * Drives a borrowed Qt progress bar and labels from 64-bit counts. SetMax fixes the total and the
 * bar scale. Progress updates the bar, the percentage and a status line with elapsed and remaining
 * time. Finish sets the final position. Every access to the bar and labels goes through a QPointer
 * and is checked, so any of them may be absent. Scale is chosen by SetBarMaximum and then divided
 * into every position by SetPosition.
 */
#include "ui/taskdialogs/GUIProgressMonitor.h"

#include "conversion/loop/TimeFormats.h"

#include <QLabel>
#include <QProgressBar>
#include <limits>

namespace {

// Kept as qint64 so that comparisons with 64-bit totals are not truncated.
constexpr qint64 BarLimit = std::numeric_limits<int>::max();

void ShowText(QLabel *label, const QString &text) {
  if (!label)
    return;
  label->setText(text);
  // The tooltip gets the same text, so clearing the label also clears its tooltip.
  label->setToolTip(text);
  label->repaint();
}

} // namespace

TGUIProgressMonitor::TGUIProgressMonitor() {
  // A null clock selects the TickCount default, so Now can be called before any explicit SetClock.
  SetClock(nullptr);
}

void TGUIProgressMonitor::Setup(QProgressBar *progressBar, QLabel *statusLabel, QLabel *errorLabel,
                                QLabel *percentLabel) {
  ProgressBar = progressBar;
  StatusLabel = statusLabel;
  ErrorLabel = errorLabel;
  PercentLabel = percentLabel;
  if (ErrorLabel) {
    QPalette palette = ErrorLabel->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    ErrorLabel->setPalette(palette);
  }
  if (ProgressBar) {
    ProgressBar->setMinimum(0);
    // A maximum of 1 rather than 0 keeps the bar a plain bar until SetMax is called.
    ProgressBar->setMaximum(1);
    ProgressBar->setTextVisible(false);
  }
  SetUnitName(QStringLiteral("records"));
  Reset();
}

void TGUIProgressMonitor::SetClock(TClock clock) {
  FClock = clock ? std::move(clock) : TClock([] { return TickCount(); });
}

void TGUIProgressMonitor::SetMax(qint64 total) {
  // Any negative total counts as unknown and is stored as -1. A known total becomes the bar's
  // maximum; an unknown one passes 0, which SetBarMaximum raises to 1.
  FTotalUnknown = total < 0;
  FMax = FTotalUnknown ? -1 : total;
  SetBarMaximum(FTotalUnknown ? 0 : total);
}

// The scale is chosen for the largest value the bar will hold, so positions
// up to it keep their proportion.
void TGUIProgressMonitor::SetBarMaximum(qint64 value) {
  if (!ProgressBar)
    return;
  // This is a rounded-up division. A value of 2*BarLimit+1 gives Scale 3, and (2*BarLimit+1)/3
  // fits in an int. Values up to BarLimit keep Scale 1.
  Scale = value > BarLimit ? (value + BarLimit - 1) / BarLimit : 1;
  ProgressBar->setMaximum(static_cast<int>(std::max<qint64>(value / Scale, 1)));
}

void TGUIProgressMonitor::Progress(qint64 position) {
  if (position % Step() != 0)
    return;
  SetPosition(position);
  QString totalText;
  // An FMax of 0 also takes the else branch, which keeps ShowPercent from dividing by zero and
  // shows the total as "> position".
  if (FMax > 0) {
    ShowPercent(position);
    totalText = QString::number(FMax);
  } else {
    totalText = QStringLiteral("> ") + QString::number(position);
  }
  const double now = Now();
  QString text = QString::number(position) + QLatin1Char(' ') + UnitName() + QStringLiteral(" / ") +
                 totalText + QLatin1Char(' ') + UnitName() + QStringLiteral("    Elapsed: ") +
                 FormatDuration(now - RunStartTick(), false);
  // Without a total there is nothing to estimate from. The opening and the
  // count took their time once: only the reading goes on at its rate.
  if (!FTotalUnknown)
    text += QStringLiteral("    Remaining: ") +
            FormatDuration(EstimateRemaining(now - StartTick(), position, FMax), false);
  ShowStatus(text);
}

void TGUIProgressMonitor::Finish(qint64 position) {
  SetPosition(position);
  // With an unknown total the bar ends full: the maximum becomes the final position, while during
  // the run it stayed one above it.
  if (FTotalUnknown)
    SetBarMaximum(position);
  if (FMax > 0)
    ShowPercent(position);
}

void TGUIProgressMonitor::SetPosition(qint64 position) {
  if (!ProgressBar)
    return;
  // During the run the maximum stays one above the position, so the bar is not yet full, and at
  // position 0 the maximum is 1, not 0.
  if (FTotalUnknown)
    SetBarMaximum(position + 1);
  const qint64 bar = position < 0 ? 0 : position / Scale;
  // A QProgressBar ignores values outside its range, so the scaled value is clamped and a position
  // past the total still shows as full.
  ProgressBar->setValue(static_cast<int>(std::min<qint64>(bar, ProgressBar->maximum())));
  ProgressBar->repaint();
}

void TGUIProgressMonitor::ShowPercent(qint64 position) {
  // Example: position 250 of FMax 1000 shows "25 %"; %.0f rounds to a whole percent.
  const double percent = static_cast<double>(position) * 100.0 / static_cast<double>(FMax);
  ShowText(PercentLabel, QString::asprintf("%.0f %%", percent));
}

void TGUIProgressMonitor::Reset() {
  if (ProgressBar) {
    ProgressBar->setValue(0);
    ProgressBar->repaint();
  }
  ShowText(StatusLabel, QString());
  ShowText(PercentLabel, QString());
  ShowText(ErrorLabel, QString());
}

void TGUIProgressMonitor::ShowError(const QString &text) {
  ShowText(ErrorLabel, text);
}

void TGUIProgressMonitor::ShowStatus(const QString &text) {
  ShowText(StatusLabel, text);
}
