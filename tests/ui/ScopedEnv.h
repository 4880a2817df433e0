#pragma once
// An environment variable set for the scope of a test and put back after it.

#include <QByteArray>
#include <QtGlobal>

class ScopedEnv {
public:
  ScopedEnv(const char *name, const QByteArray &value)
      : FName(name), FWasSet(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name)) {
    qputenv(name, value);
  }
  ~ScopedEnv() {
    if (FWasSet)
      qputenv(FName, FOld);
    else
      qunsetenv(FName);
  }
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
  const char *FName;
  bool FWasSet;
  QByteArray FOld;
};
