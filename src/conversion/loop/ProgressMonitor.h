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

  // The TickCount when the run started; set by whoever drives the monitor.
  double StartTick() const { return FStartTick; }
  void SetStartTick(double tick) { FStartTick = tick; }
  // The display refreshes only at positions that are multiples of Step, so
  // Step is never below 1.
  int Step() const { return FStep; }
  void SetStep(int step) { FStep = step < 1 ? 1 : step; }
  // The counted unit, shown after the numbers.
  const QString &UnitName() const { return FUnitName; }
  void SetUnitName(const QString &unitName) { FUnitName = unitName; }

private:
  double FStartTick = 0;
  int FStep = 1;
  QString FUnitName;
};
