/*
 * Reads the steady clock and splits durations into hours, minutes, seconds and milliseconds for
 * display and the remaining-time estimate.
 */
#include "conversion/loop/TimeFormats.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr qint64 MsPerHour = 3600000;
constexpr qint64 MsPerMinute = 60000;
constexpr qint64 MsPerSecond = 1000;

QString Padded(qint64 value, int width) {
  return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

} // namespace

double TickCount() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

QString FormatDuration(double milliseconds, bool withMilliseconds) {
  // Far beyond any real run, and still inside what qint64 holds.
  constexpr double Longest = 9.0e18;
  // Clamping before the cast keeps the conversion in range: 1e20 ms becomes 9e18, while NaN and -5
  // become 0.
  qint64 rest =
      std::isfinite(milliseconds) && milliseconds > 0 ? qint64(std::min(milliseconds, Longest)) : 0;
  // Example: 3725042 ms gives 1 hour with 125042 left, 2 minutes with 5042 left, 5 seconds and 42
  // ms, so "01:02:05.042".
  const qint64 hours = rest / MsPerHour;
  rest -= hours * MsPerHour;
  const qint64 minutes = rest / MsPerMinute;
  rest -= minutes * MsPerMinute;
  const qint64 seconds = rest / MsPerSecond;
  QString text = Padded(hours, 2) + QLatin1Char(':') + Padded(minutes, 2) + QLatin1Char(':') +
                 Padded(seconds, 2);
  if (withMilliseconds)
    text += QLatin1Char('.') + Padded(rest - seconds * MsPerSecond, 3);
  return text;
}

double EstimateRemaining(double elapsedMilliseconds, qint64 done, qint64 total) {
  if (done <= 0 || total <= 0 || !std::isfinite(elapsedMilliseconds))
    return 0;
  // Elapsed time over the finished fraction is the whole run's time; 250 of 1000 done in 10000 ms
  // projects 40000, which leaves 30000.
  const double remaining =
      elapsedMilliseconds / (double(done) / double(total)) - elapsedMilliseconds;
  return remaining > 0 ? remaining : 0;
}
