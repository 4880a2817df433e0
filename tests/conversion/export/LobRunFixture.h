#pragma once
// What the export and merge tests share: a connection of the program's own
// kind to the test server, what a run's status reported, and the files a
// folder holds.

#include "conversion/loop/ConvertStatus.h"
#include "conversion/loop/IterativeConverter.h"
#include "db/DBConnection.h"
#include "platform/core/Exception.h"
#include "support/DbTestConnection.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QStringList>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>

namespace lobtest {

// The status callbacks of one run, as an outputer would see them.
struct TRunTrace {
  qint64 TotalAtStart = -2;
  int Starts = 0;
  int Finishes = 0;
  int Progresses = 0;
  QStringList Errors;
  // Called after each record's progress, e.g. to stop or measure.
  std::function<void(TConvertStatus &)> OnProgress;

  void Bind(TConvertStatus &status) {
    status.OnStart = [this](TConvertStatus &s) {
      ++Starts;
      TotalAtStart = s.Total;
    };
    status.OnFinish = [this](TConvertStatus &) { ++Finishes; };
    status.OnError = [this](TConvertStatus &s) { Errors << s.ErrorText; };
    status.OnProgress = [this](TConvertStatus &s) {
      ++Progresses;
      if (OnProgress)
        OnProgress(s);
    };
  }
};

// The message of the EQuenbyError that call raises; "no exception" otherwise.
inline QString MessageOf(const std::function<void()> &call) {
  try {
    call();
  } catch (const EQuenbyError &e) {
    return e.Message();
  }
  return QStringLiteral("no exception");
}

// Files of this process cannot grow past limit bytes while it lives: a write
// across the limit fails part way with "File too large", as on a full disk.
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t limit) {
    OldHandler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &Old);
    rlimit lowered = Old;
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &Old);
    std::signal(SIGXFSZ, OldHandler);
  }
  TFileSizeLimit(const TFileSizeLimit &) = delete;
  TFileSizeLimit &operator=(const TFileSizeLimit &) = delete;

private:
  rlimit Old{};
  void (*OldHandler)(int) = nullptr;
};

// Every regular file below root, as paths relative to it, sorted.
inline QStringList FilesBelow(const QString &root) {
  QStringList files;
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext())
    files << QDir(root).relativeFilePath(it.next());
  files.sort();
  return files;
}

} // namespace lobtest
