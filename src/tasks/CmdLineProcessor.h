#pragma once
// The unattended run's front end: it takes the program's arguments (each one
// name=value), opens the run log named by "logfile" on the "cmdline" logger,
// and hands the work to a subclass. The result is the process's exit status.

#include "app/App.h"

#include <QString>
#include <QStringList>
#include <memory>

class TFileLogAppender;
class TLogger;
class TSessionObjectFactory;

class TCmdLineProcessor {
public:
  // arguments: the program's arguments without its own path.
  explicit TCmdLineProcessor(QStringList arguments);
  virtual ~TCmdLineProcessor();
  TCmdLineProcessor(const TCmdLineProcessor &) = delete;
  TCmdLineProcessor &operator=(const TCmdLineProcessor &) = delete;

  // Borrowed; makes the session, executor and outputer of a task file.
  void SetSessionObjectFactory(TSessionObjectFactory *factory) { FSessionObjectFactory = factory; }

  // ParseParams, then DoProcess. Never throws: an exception that escapes is
  // written to the run log and fails the run.
  TExitStatus Process();

  // Every argument unchanged, in order; filled by ParseParams.
  const QStringList &Params() const { return FParams; }
  const QString &LogFile() const { return FLogFile; }

  // The value of the first argument with that name (matched without regard to
  // case), trimmed of blanks and control characters; empty when absent.
  QString ParamValue(const QString &name) const;
  // The text before the first "=" of an argument; empty when it has none.
  static QString ParamName(const QString &argument);
  // The text after the first "=" of an argument; empty when it has none.
  static QString ParamText(const QString &argument);

protected:
  // False when there are no arguments. Otherwise keeps them, reads "logfile"
  // and adds its file appender (level info) to the "cmdline" logger; then
  // false, with the reason logged, when an argument is not one the run knows.
  bool ParseParams();
  // The work of the run; this base has none and fails.
  virtual TExitStatus DoProcess();
  // The names of the arguments the run reads.
  virtual QStringList AcceptedParams() const;

  TLogger &Logger() const;
  TSessionObjectFactory *SessionObjectFactory() const { return FSessionObjectFactory; }

private:
  bool CheckParamNames();

  QStringList Arguments;
  QStringList FParams;
  QString FLogFile;
  TSessionObjectFactory *FSessionObjectFactory = nullptr;
  TLogger *FLogger = nullptr;
  std::unique_ptr<TFileLogAppender> Appender;
};
