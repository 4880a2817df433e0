#pragma once
// The counters, start time and last error of one conversion run, and the
// callbacks through which an outputer follows the run. One per converter,
// reused by each of its runs; the values stay readable after a run ends.

#include <QString>
#include <functional>

class TConvertStatus {
public:
  // Receives the status that fired. An unset callback is skipped.
  using TNotify = std::function<void(TConvertStatus &status)>;
  // The millisecond tick the status measures with (TickCount unless set).
  using TClock = std::function<double()>;

  TConvertStatus();

  TNotify OnStart;
  TNotify OnFinish;
  TNotify OnError;
  TNotify OnProgress;

  // Records expected; -1 when unknown.
  qint64 Total = 0;
  qint64 Done = 0;
  qint64 Failed = 0;
  double StartTick = 0;
  // The context and message of the run's last record error.
  QString ErrorText;

  double Now() const { return FClock(); }
  // Milliseconds since the start MarkStart noted.
  double Elapsed() const { return Now() - StartTick; }
  // Lets a test drive time; an empty clock restores the real one.
  void SetClock(TClock clock);

  // Clears the counters and the error text, notes the start (now, or the
  // tick given: when the run began) and fires OnStart.
  void MarkStart() { MarkStart(Now()); }
  void MarkStart(double startTick);
  void MarkFinish() { Fire(OnFinish); }
  void FireError() { Fire(OnError); }
  void FireProgress() { Fire(OnProgress); }
  // After a run without failures the total is what was converted; a run
  // with failures keeps the counted total unless more records were read.
  void FixTotal();

private:
  void Fire(const TNotify &notify);

  TClock FClock;
};
