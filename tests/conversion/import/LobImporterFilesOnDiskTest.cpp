// Every file of the folder counts: one whose name is no UTF-8 is imported
// under its name as shown, one too large for a value fails alone before it is
// read, and a Stop while the run opens (its folder scan, its first statement)
// ends it with nothing stored.

#include "LobImporterFixture.h"

#include "conversion/import/LobImportRules.h"
#include "support/TestEnv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <fcntl.h>
#include <unistd.h>

namespace importtest {
namespace {

// Writes bytes to the file the raw path names (a name Qt cannot spell).
void PutRaw(const QByteArray &path, const QByteArray &bytes) {
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << path.toStdString();
  ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
  ::close(fd);
}

TEST_F(LobImporterTest, NamesThatAreNoUtf8AreImportedAsShown) {
  const QString table = Table("latin_names", "id text, data bytea, dir text");
  const QString folder = Dir.File("in");
  const QByteArray local = QFile::encodeName(folder);
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_EQ(::mkdir((local + "/d\xfcr").constData(), 0700), 0);
  PutRaw(local + "/caf\xe9.txt", "Latin-1 name");
  PutRaw(local + "/d\xfcr/x.txt", "in a Latin-1 folder");
  Put(folder, "plain.txt", "plain name");
  TLobImportSession task = Task(table, folder);
  task.IncludeNameExt = true;
  task.IncludeSubFolder = true;
  task.UseMoreOptions = true;
  task.FolderField = "dir";
  task.AfterLoadFolder = true;

  const TRunResult r = Run(task);

  EXPECT_EQ(r.Total, 3);
  EXPECT_EQ(r.Done, 3);
  EXPECT_EQ(r.Failed, 0) << r.ErrorText.toStdString();
  // As "ls -b" shows them: each byte that is no UTF-8 as \ and three octal digits.
  EXPECT_EQ(Column("SELECT id || '|' || convert_from(data, 'UTF8') || '|' || dir FROM " +
                   Quoted(table) + " ORDER BY id COLLATE \"C\""),
            QStringList({"caf\\351.txt|Latin-1 name|in", "plain.txt|plain name|in",
                         "x.txt|in a Latin-1 folder|d\\374r"}));
}

// A Latin-1 name and a name that spells its escape with a backslash of its
// own are two keys, so an update by name reaches each file's own row.
TEST_F(LobImporterTest, ANameSpellingAnEscapeIsNotTheNameItSpells) {
  const QString table = Table("escape_twins", "id text, data bytea");
  const QString folder = Dir.File("in");
  const QByteArray local = QFile::encodeName(folder);
  ASSERT_TRUE(QDir().mkpath(folder));
  const auto putBoth = [&](const QByteArray &latin1, const QByteArray &backslash) {
    PutRaw(local + "/caf\xe9.txt", latin1);
    PutRaw(local + "/caf\\351.txt", backslash);
  };
  TLobImportSession task = Task(table, folder);
  task.IncludeNameExt = true;
  const QStringList keys = {"caf\\351.txt", "caf\\\\351.txt"};

  putBoth("Latin-1 name", "backslash name");
  EXPECT_EQ(Run(task).Done, 2);
  EXPECT_EQ(Hashes(table),
            QStringList({Entry(keys[0], "Latin-1 name"), Entry(keys[1], "backslash name")}));

  putBoth("Latin-1 again", "backslash again");
  task.ImportType = TImportType::Update;
  const TRunResult r = Run(task);
  EXPECT_EQ(r.Done, 2);
  EXPECT_EQ(r.Failed, 0) << r.ErrorText.toStdString();
  EXPECT_EQ(Hashes(table),
            QStringList({Entry(keys[0], "Latin-1 again"), Entry(keys[1], "backslash again")}));
}

TEST_F(LobImporterTest, AFileTooLargeForAValueFailsAloneBeforeItIsRead) {
  const QString table = Table("too_large", "id text, data bytea");
  const QString folder = Dir.File("in");
  Put(folder, "a.bin", "first");
  const QString big = Put(folder, "big.bin", {});
  // Sparse: it takes no room on the disk, and reading it would take 1.1 GB of memory.
  const qint64 bigSize = 1100LL * 1024 * 1024;
  ASSERT_TRUE(QFile::resize(big, bigSize));
  Put(folder, "c.bin", "last");
  TLobImportSession task = Task(table, folder);
  const qint64 before = ResidentBytes();
  ResetPeakResidentBytes();

  const TRunResult r = Run(task);

  const qint64 growth = PeakResidentBytes() - before;
  EXPECT_EQ(r.Total, 3);
  EXPECT_EQ(r.Done, 2);
  EXPECT_EQ(r.Failed, 1);
  ASSERT_EQ(r.Errors.size(), 1);
  EXPECT_EQ(r.Errors.first(),
            big + "\r\nThe file is too large to import: " + QString::number(bigSize) +
                " bytes, more than the " + QString::number(MaxImportValueBytes) +
                " bytes one value of the database can hold.");
  EXPECT_EQ(Hashes(table), QStringList({Entry("a", "first"), Entry("c", "last")}));
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(growth, 64 * 1024 * 1024) << "the large file was read";
#else
  (void)growth;
#endif
}

// The folder scan is part of the run's time: beside files the mask skips,
// which only the scan reads, the same import takes longer on the status's
// clock, which moves one millisecond each time it is read.
TEST_F(LobImporterTest, TheFolderScanIsPartOfTheRunsTime) {
  const QString table = Table("timed_scan", "id int, data bytea");
  double elapsed[2] = {};
  for (const int skipped : {0, 60}) {
    SCOPED_TRACE(skipped);
    Admin().Exec("DELETE FROM " + Quoted(table));
    const QString folder = Dir.File(QString("in%1").arg(skipped));
    Put(folder, "1.bin", "one");
    for (int i = 0; i < skipped; ++i)
      Put(folder, QString("skip%1.txt").arg(i), "x");
    TLobImportSession task = Task(table, folder);
    task.Ext = "bin";
    double &time = elapsed[skipped ? 1 : 0];
    const TRunResult r = Run(task, [&time](TLobImporter &importer) {
      auto tick = std::make_shared<double>(0);
      importer.Status().SetClock([tick] { return *tick += 1; });
      importer.Status().OnFinish = [&time](TConvertStatus &s) { time = s.Elapsed(); };
    });
    EXPECT_EQ(r.Done, 1);
  }
  EXPECT_GE(elapsed[1] - elapsed[0], 60) << elapsed[0] << " " << elapsed[1];
}

// Each check of the folder scan lets events through, as a second's pause
// does; the Stop waiting among them ends the scan and the run.
TEST_F(LobImporterTest, AStopDuringTheFolderScanStoresNothing) {
  const QString table = Table("stopped_scan", "id int, data bytea");
  const QString folder = Dir.File("in");
  for (int i = 1; i <= 20; ++i)
    Put(folder, QString("%1.bin").arg(i), "x");
  TLobImportSession task = Task(table, folder);

  const TRunResult r = Run(task, [](TLobImporter &importer) {
    auto tick = std::make_shared<double>(0);
    importer.Status().SetClock([tick] { return *tick += 2000; });
    QTimer::singleShot(0, [&importer] { importer.Stop(); });
  });

  EXPECT_LT(r.Total, 20) << "the scan went on";
  EXPECT_EQ(r.Done, 0);
  EXPECT_EQ(r.Failed, 0);
  EXPECT_EQ(Admin().Value("SELECT count(*) FROM " + Quoted(table)), "0");
}

// The run's first statement waits for a lock another session holds; a Stop
// cancels it and ends the run.
TEST_F(LobImporterTest, AStopWhileTheFirstStatementWaitsEndsTheRun) {
  const QString table = Table("locked", "id int, data bytea");
  Put(Dir.File("in"), "1.bin", "one");
  TLobImportSession task = Task(table, Dir.File("in"));
  const std::unique_ptr<TDBConnection> locker = ConnectToTestServer();
  locker->Pg().Exec("BEGIN");
  locker->Pg().Exec("LOCK TABLE " + Quoted(table) + " IN ACCESS EXCLUSIVE MODE");
  Connection->Pg().SetResponsive(true);
  // Without the cancel the run would wait for the lock, which this test holds.
  Connection->Pg().Exec("SET lock_timeout = '5s'");
  QElapsedTimer timer;
  timer.start();

  const TRunResult r = Run(task, [](TLobImporter &importer) {
    QTimer::singleShot(300, [&importer] { importer.Stop(); });
  });

  EXPECT_LT(timer.elapsed(), 5000);
  locker->Pg().Exec("ROLLBACK");
  EXPECT_EQ(r.Done, 0);
  EXPECT_EQ(r.Failed, 0);
  EXPECT_EQ(Admin().Value("SELECT count(*) FROM " + Quoted(table)), "0");
  EXPECT_EQ(Connection->Pg().FirstValue("select 42"), QString("42"));
}

} // namespace
} // namespace importtest
