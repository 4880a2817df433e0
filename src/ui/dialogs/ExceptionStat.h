#pragma once
// The error log of a windowed run: every message logged at error level on
// "Global" while the windows are up. After a task run it decides whether the
// exception report is offered; after each report it is emptied, so that the
// same error is never offered twice.

#include <QString>

class TMemoryLogAppender;

class TExceptionStat {
public:
  TExceptionStat() = delete;

  // Starts a fresh error log (1024 bytes at most) on "Global".
  static void Start();
  // Detaches the error log from its logger and frees it.
  static void Stop();
  static bool HasErrors();
  static void Clear();
  // When the error log holds anything: the exception report with the text,
  // then the log is emptied. Does nothing without an error log (a run
  // without windows).
  static void CheckAndReport(const QString &reportText);
  // The error log; null outside a windowed run.
  static TMemoryLogAppender *Log();

  static constexpr int MaxLength = 1024;
};
