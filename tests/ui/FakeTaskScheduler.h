#pragma once
// Stand-ins for the outside "TaskScheduler" program on the search path, for
// the scope of a test.

#include "ScopedEnv.h"

#include "support/TestEnv.h"

#include <QFile>
#include <QString>

// A script that records its arguments, one a line, and ends with the status.
class FakeTaskScheduler {
public:
  FakeTaskScheduler(const QString &folder, int status)
      : FPath("PATH", folder.toUtf8() + ":" + qgetenv("PATH")) {
    Record = folder + "/args.txt";
    const QString script = folder + "/TaskScheduler";
    testenv::WriteAll(
        script, QString("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.tmp'\n"
                        "mv '%1.tmp' '%1'\necho noise\nexit %2\n")
                    .arg(Record)
                    .arg(status)
                    .toUtf8());
    QFile(script).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                 QFileDevice::ExeOwner);
  }
  QString Record;

private:
  ScopedEnv FPath;
};

// A search path that holds no such program.
class NoTaskScheduler {
public:
  explicit NoTaskScheduler(const QString &emptyFolder) : FPath("PATH", emptyFolder.toUtf8()) {}

private:
  ScopedEnv FPath;
};
