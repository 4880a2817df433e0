#pragma once
// What the export and merge tests share: a connection of the program's own
// kind to the test server, what a run's status reported, and the files a
// folder holds.

#include "conversion/loop/ConvertStatus.h"
#include "conversion/loop/IterativeConverter.h"
#include "db/DBConnection.h"
#include "platform/core/Exception.h"
#include "support/DbTestConnection.h"
#include "support/MessageOf.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A table (id, data) of the rows 1 to rows, each value 1 MiB of text the
// server keeps compressed: far more in all than a run may hold in memory.
inline void CreateLargeValueTable(const QString &table, int rows) {
  testenv::PgAdmin &admin = testenv::PgSchemaTest::Admin();
  admin.Exec("create table " + table + " (id int, data bytea)");
  admin.Exec(QString("insert into %1 select g, convert_to(repeat(md5(g::text), %2), 'UTF8') "
                     "from generate_series(1, %3) g")
                 .arg(table)
                 .arg(1024 * 1024 / 32)
                 .arg(rows));
}

// The resident memory from the moment of creation to the highest a run's
// progress saw.
class TMemoryPeak {
public:
  void Watch(TRunTrace &trace) {
    trace.OnProgress = [this](TConvertStatus &) { Peak = qMax(Peak, testenv::ResidentBytes()); };
  }
  // The run of the rows of 1 MiB values held only a few of them at a time.
  void ExpectStreamed(int rows) const {
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory in quarantine, so only plain builds measure.
    EXPECT_LT(Peak - Before, 40 * 1024 * 1024) << "for " << rows << " MiB of values";
#else
    (void)rows;
#endif
  }

private:
  const qint64 Before = testenv::ResidentBytes();
  qint64 Peak = Before;
};

using testenv::MessageOf;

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

// A folder that cannot take files, or takes only a few, as a user's disk
// can be: a small tmpfs of its own, mounted read-only or with its size, on a
// fresh folder. Mounting needs root (CI runs the tests as root). Run as
// another user, a read-only folder is one without write permission, and a
// full one cannot be made: that test fails, loudly, rather than pass unseen.
class TTestDisk {
public:
  enum TKind { ReadOnly, Small };
  explicit TTestDisk(TKind kind, const QString &size = QStringLiteral("1m")) {
    const QByteArray path = QFile::encodeName(Dir.Path());
    if (::geteuid() != 0) {
      if (kind == ReadOnly) {
        Mode = ::chmod(path.constData(), 0555) == 0;
        return;
      }
      ADD_FAILURE() << "a full disk needs a small tmpfs, and mounting one needs root";
      return;
    }
    const QByteArray options = "size=" + size.toUtf8() + ",mode=0777";
    Mounted = ::mount("tmpfs", path.constData(), "tmpfs", kind == ReadOnly ? MS_RDONLY : 0,
                      options.constData()) == 0;
    if (!Mounted)
      ADD_FAILURE() << "cannot mount a tmpfs on " << path.constData() << ": "
                    << std::strerror(errno);
  }
  ~TTestDisk() {
    if (Mounted)
      ::umount2(QFile::encodeName(Dir.Path()).constData(), MNT_DETACH);
    if (Mode)
      ::chmod(QFile::encodeName(Dir.Path()).constData(), 0755);
  }
  TTestDisk(const TTestDisk &) = delete;
  TTestDisk &operator=(const TTestDisk &) = delete;

  bool Ready() const { return Mounted || Mode; }
  QString Path() const { return Dir.Path(); }
  QString File(const QString &name) const { return Dir.File(name); }

private:
  testenv::TempDir Dir;
  bool Mounted = false;
  bool Mode = false;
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
