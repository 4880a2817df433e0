#pragma once
// The session object factory of the two task kinds: ".elt" export tasks and
// ".ilt" import tasks. Extensions are matched with their letter case, so
// "job.ELT" is not a task file.

#include "tasks/SessionObjectFactory.h"

class TQuenbySessionObjectFactory : public TSessionObjectFactory {
public:
  bool CanHandle(const QString &fileName) const override;
  // "Export" or "Import".
  QString TaskSection(const QString &fileName) const override;
  // A session of the file's kind, loaded from the file.
  std::unique_ptr<TTaskSession> CreateSession(const QString &fileName) override;
  std::unique_ptr<TSessionExecutor> CreateExecutor(const QString &fileName) override;
  // A run-log outputer writing to the log file; the task file is not used.
  std::unique_ptr<TOutputer> CreateOutputer(const QString &taskFileName,
                                            const QString &logFileName) override;

  // The last "." of the file name and what follows it; empty when the name
  // (without its folder) has no ".".
  static QString FileExtension(const QString &fileName);

private:
  // An empty session of the file's kind.
  static std::unique_ptr<TTaskSession> NewSession(const QString &fileName);
};
