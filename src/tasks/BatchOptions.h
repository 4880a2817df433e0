#pragma once
// What a batch file is made from: the task file, the log file the run writes
// and the batch file itself. On Linux the batch file is a POSIX shell script
// that changes to the program's folder and starts it with the task and log
// arguments; every value is single-quoted for the shell, so no path can split
// into several arguments or run a command.

#include <QString>
#include <QStringList>

class TBatchOptions {
public:
  TBatchOptions() = default;
  virtual ~TBatchOptions() = default;
  TBatchOptions(const TBatchOptions &) = delete;
  TBatchOptions &operator=(const TBatchOptions &) = delete;

  // The argument that carries the task file.
  QString ParamName = QStringLiteral("session");
  QString SessionFile;
  QString LogFile;
  QString BatchFile;
  // The reason of the last failed Validate; a later success keeps it.
  QString ErrorMessage;
  // The executable the batch file starts; empty: this program's own.
  QString ProgramFile;

  // True when the batch file can be written; otherwise false with the reason
  // in ErrorMessage. The task file must exist: a batch file for a missing task
  // would only fail when it runs, unattended.
  virtual bool Validate();
  // Writes the batch file, replacing one that exists, owner-only and
  // executable (0700). Only after a successful Validate. Raises EQuenbyError
  // when the file cannot be written.
  virtual void Generate();
  // What the user should know about the files just written; one line each.
  virtual QStringList Notes() const { return {}; }

  // The batch file's text for the given executable.
  QString BatchText(const QString &programFile) const;
};

// The text as one single-quoted shell word: every "'" becomes '\''.
QString ShellQuote(const QString &text);
