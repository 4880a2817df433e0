#pragma once
// Makes what runs one task file from the command line: the session loaded from
// the file, its executor and the outputer of the run log, chosen by the file's
// extension. The caller owns everything made.

#include <QString>
#include <memory>

class TOutputer;
class TSessionExecutor;
class TTaskSession;

class TSessionObjectFactory {
public:
  virtual ~TSessionObjectFactory() = default;

  // Whether the file's extension names a task kind this factory knows.
  virtual bool CanHandle(const QString &fileName) const = 0;
  // Only for a name CanHandle accepted: the section that holds the settings
  // of the file's kind of task.
  virtual QString TaskSection(const QString &fileName) const = 0;
  // Only for a name CanHandle accepted.
  virtual std::unique_ptr<TTaskSession> CreateSession(const QString &fileName) = 0;
  virtual std::unique_ptr<TSessionExecutor> CreateExecutor(const QString &fileName) = 0;
  virtual std::unique_ptr<TOutputer> CreateOutputer(const QString &taskFileName,
                                                    const QString &logFileName) = 0;
};
