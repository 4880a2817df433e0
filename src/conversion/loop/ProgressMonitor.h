#pragma once
// The progress display a run drives: total, position, elapsed and remaining
// time. Only the window layer implements it.

#include <QString>

class TProgressMonitor {
public:
  TProgressMonitor() = default;
  virtual ~TProgressMonitor() = default;
  TProgressMonitor(const TProgressMonitor &) = delete;
  TProgressMonitor &operator=(const TProgressMonitor &) = delete;

  // total is -1 when unknown.
  virtual void SetMax(qint64 total) = 0;
  virtual void Progress(qint64 position) = 0;
  virtual void Finish(qint64 position) = 0;
  virtual void Reset() = 0;
  virtual void ShowError(const QString &text) = 0;
  virtual void ShowStatus(const QString &text) = 0;

  // The TickCount when the monitor started: the run's records begin there,
  // after its opening and its count, so the remaining time extrapolates the
  // reading alone. Set by whoever drives the monitor.
  double StartTick() const { return FStartTick; }
  void SetStartTick(double tick) { FStartTick = tick; }
  // The TickCount when the run began, its opening and count included: the
  // elapsed time shown counts from there, as the run's summary does.
  double RunStartTick() const { return FRunStartTick; }
  void SetRunStartTick(double tick) { FRunStartTick = tick; }
  // The display refreshes only at positions that are multiples of Step, so
  // Step is never below 1.
  int Step() const { return FStep; }
  void SetStep(int step) { FStep = step < 1 ? 1 : step; }
  // The counted unit, shown after the numbers.
  const QString &UnitName() const { return FUnitName; }
  void SetUnitName(const QString &unitName) { FUnitName = unitName; }

private:
  double FStartTick = 0;
  double FRunStartTick = 0;
  int FStep = 1;
  QString FUnitName;
};
