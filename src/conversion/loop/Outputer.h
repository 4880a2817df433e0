#pragma once
// The base of everything a run reports to: it can add time-stamped lines to a
// log file. Writing the log never ends a run: a file that cannot be written is
// reported once on the global log and its lines are lost.

#include <QString>

class TOutputer {
public:
  TOutputer() = default;
  virtual ~TOutputer() = default;
  TOutputer(const TOutputer &) = delete;
  TOutputer &operator=(const TOutputer &) = delete;

  virtual void Prepare() = 0;
  virtual void Clear() {}
  // Appends "[yyyy-MM-dd HH.mm.ss.zzz] " and the text, unchanged (line
  // breaks included), as one line of LogFile; nothing without a LogFile.
  virtual void Output(const QString &text);

  const QString &LogFile() const { return FLogFile; }
  void SetLogFile(const QString &logFile);
  // True once a line could not be written to the present LogFile.
  bool LogFileFailed() const { return FLogFileFailed; }

private:
  QString FLogFile;
  bool FLogFileFailed = false;
};
