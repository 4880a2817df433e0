#pragma once
// The record-by-record loop every bulk conversion runs: open the source,
// count, convert one record at a time, close. A record that fails is counted
// and the loop goes on; anything else that fails ends the run. Long runs let
// pending events through about once a second, which is where a Stop button
// acts (as it does while a statement of a windowed run waits, which the Stop
// cancels); the stop takes effect between two records.
//
// The count is for the progress display only: the loop reads until the
// source ends (or a stop), so rows that arrive after the count are converted
// too.
//
// Subclasses fill in the source (HasNext, Next, CountTotal) and the work
// (ConvertOneRecord, which catches its own failures and reports them through
// RecordFailure). A failure that no later record can escape (the connection
// lost, a folder or disk that takes no more files) is not a record's failure:
// RecordFailure lets it through and it ends the run. A subclass that stores
// records in groups keeps a record pending until its group is stored; a
// pending record counts as neither done nor failed, so Done never counts a
// record that could still fail.

#include "conversion/loop/ConvertStatus.h"

#include <QString>
#include <exception>
#include <functional>
#include <memory>

class TIterativeConverter {
public:
  TIterativeConverter();
  virtual ~TIterativeConverter();
  TIterativeConverter(const TIterativeConverter &) = delete;
  TIterativeConverter &operator=(const TIterativeConverter &) = delete;

  // One whole run; returns true. Close runs whatever happened, and an
  // exception that ended the run then reaches the caller. A Run started from
  // an event dispatched inside this converter's own run is refused.
  bool Run();
  // Asks the run to end before its next record; harmless at any time, also
  // from a callback or an event dispatched during the run. The request holds
  // from whatever step the run is at (opening, counting, reading its first
  // record) until the run ends; a subclass whose source waits for a server
  // also cancels that wait. A run stopped before its start ends with nothing
  // converted, started and finished as any stopped run.
  virtual void Stop() { FStopped = true; }
  bool Stopped() const { return FStopped || StopAllRequested(); }
  // Asks every run of the process to end before its next record, as Stop
  // does (a command-line run that received a signal to end). Safe to call
  // from a signal handler; it holds until ClearStopAll.
  static void RequestStopAll() noexcept;
  static void ClearStopAll() noexcept;
  static bool StopAllRequested() noexcept;
  // Whether the run got as far as its start (counted and marked), so that its
  // counters tell how far it came even when a failure ended it.
  bool Begun() const { return FBegun; }
  // Whether a failure ends the whole run instead of one record.
  static bool EndsRun(const std::exception_ptr &failure);
  // Whether the failure is a statement the server cancelled on request: once
  // the run was stopped, that is how a wait for its source ended, no failure.
  static bool IsCancelled(const std::exception_ptr &failure);
  bool Running() const { return FRunning; }
  // Bind an outputer to it before Run.
  TConvertStatus &Status() const { return *FStatus; }

protected:
  virtual void Open() {}
  // Clears the logged-error count, counts, marks the start.
  virtual void BeginConvert();
  virtual void AfterConvertLoop() {}
  // Corrects the total unless stopped, then marks the finish.
  virtual void EndConvert();
  virtual void Close() {}
  virtual bool SkipConvert() { return false; }
  virtual bool HasNext() = 0;
  virtual void Next() = 0;
  virtual void ConvertOneRecord() = 0;
  // -1 is the unknown total; any other negative count is no count either.
  virtual bool IsTotalUnknown() const { return FStatus->Total < 0; }
  // Stores the expected number of records, or -1, in the status's Total.
  virtual void CountTotal() = 0;
  // Records handled but not settled yet.
  virtual qint64 PendingRecords() const { return 0; }
  // Brings every pending record to its end, stored or failed through
  // RecordFailure. The loop calls it before it lets events through (where a
  // stop or another use of the source can come) and when it ends, stopped or not.
  virtual void SettlePending() {}
  // Settles the pending records and counts them in Done; for a Close that
  // follows a run ended by an exception.
  void SettleAndCount();

  // The record being handled, counted from 0.
  qint64 Counter() const { return FCounter; }

  // For work that holds the thread outside the records (an import's folder
  // scan): lets pending events through when they are due, as the loop does
  // between records, and says whether to go on (false once stopped).
  bool KeepGoing();

  // For a failed record: the context and message become the status's
  // ErrorText (replacing the previous one), OnError fires, and the first five
  // messages of the run reach the global log. The caller has counted the
  // failure in Failed already.
  void RecordError(const QString &context, const QString &message);
  // From inside a catch block of ConvertOneRecord: counts the failure and
  // records the exception being handled with the context. A failure that
  // ends the run (EndsRun) is thrown on instead, uncounted.
  void RecordFailure(const QString &context);

private:
  // Resets the running flag however Run ends.
  class TRunGuard;

  bool UnlessStopped(const std::function<void()> &step);
  bool OpenUnlessStopped();
  void FinishStoppedBeforeStart();
  void MarkStart();
  void ConvertLoop();
  bool SourceHasNext();
  bool SourceNext();
  bool StoppedByCancel() const;
  bool ShouldStop() const { return Stopped(); }
  void DoAfterConvertSome();
  void UpdateDoneCount();
  bool PumpDue() const;
  void PumpMessages();
  void LogFirstErrors(const QString &message);
  void CloseAfterFailure() noexcept;

  static constexpr int MaxLoggedErrors = 5;
  static constexpr double PumpIntervalMs = 1000.0;

  double LastTick = 0;
  double RunStartTick = 0;
  bool FStopped = false;
  std::unique_ptr<TConvertStatus> FStatus;
  int LoggedErrors = 0;
  qint64 FCounter = 0;
  // Records whose ConvertOneRecord has run.
  qint64 Handled = 0;
  bool FRunning = false;
  bool FBegun = false;
};
