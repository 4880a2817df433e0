#pragma once
// Runs one task: gives the task's session to a converter, binds an outputer to
// the converter's status, runs the conversion, and turns an exception that
// ends the run into an output line and an error-level log line (followed by
// the run's summary when it had started, so the output says how far it came).
// Afterwards the window layer may offer the exception report; in a
// command-line run nothing is registered and nothing happens.

#include <QString>
#include <functional>

class TConvertStatus;
class TIterativeConverter;
class TOutputer;
class TTaskSession;

class TSessionExecutor {
public:
  // What the window layer registers at start-up.
  struct THooks {
    // Offers the exception report with the text when the windowed run's error
    // log holds anything, then clears that log.
    std::function<void(const QString &reportText)> CheckAndReport;
  };
  static THooks &Hooks();

  TSessionExecutor() = default;
  virtual ~TSessionExecutor() = default;
  TSessionExecutor(const TSessionExecutor &) = delete;
  TSessionExecutor &operator=(const TSessionExecutor &) = delete;

  // Both borrowed, never owned.
  TTaskSession *Session() const { return FSession; }
  virtual void SetSession(TTaskSession *session) { FSession = session; }
  TOutputer *Outputer() const { return FOutputer; }
  void SetOutputer(TOutputer *outputer) { FOutputer = outputer; }

  // True when the conversion ran to its end (completed or stopped), false when
  // an exception ended it; that exception does not leave. A session or
  // outputer of the wrong kind raises EQuenbyError before anything runs.
  virtual bool Execute() = 0;
  // Ends the run before its next record.
  virtual void StopExecution() = 0;
  // The counters of the last run.
  virtual const TConvertStatus *Status() const = 0;

protected:
  // Binds the outputer to the converter's status, runs it and reports the
  // outcome as Execute says; executorName names the executor in the log
  // line, reportText is what the exception report is offered with.
  bool RunConverter(TIterativeConverter &converter, const QString &executorName,
                    const QString &reportText);

private:
  TTaskSession *FSession = nullptr;
  TOutputer *FOutputer = nullptr;
};
