#include "conversion/import/FolderScanner.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using testenv::TempDir;
using testenv::WriteAll;

namespace {

TEST(FolderScanner, NameMatchesMask) {
  const struct {
    const char *name;
    const char *mask;
    bool matches;
  } cases[] = {
      {"a.txt", "*.txt", true},
      {"b.TXT", "*.txt", false}, // the wildcard ignores case, the extension does not
      {"c.txt~", "*.txt", false},
      {"d.text", "*.txt", false},
      {"a.b.txt", "*.txt", true},
      {"a.txt", "*.TXT", false},
      {"noext", "*.*", true},
      {".hidden", "*.*", true},
      {".DS_Store", "*.*", false},
      {"x.DS_Store.txt", "*.txt", false},
      {"Report.DS_Storey", "*.*", false},
      {"ds_store.txt", "*.txt", true}, // only the exact case is skipped
      {"data1.csv", "data?.csv", true},
      {"DATA1.csv", "data?.csv", true},
      {"data12.csv", "data?.csv", false},
      {"[a].txt", "[a].txt", true}, // no character classes: never a glob
      {"b.txt", "[ab].txt", false},
      {"x.tar.gz", "*.tar.gz", true},
      {"x.gz", "*.tar.gz", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TFolderScanner::NameMatches(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)),
              c.matches)
        << c.name << " with " << c.mask;
}

// root/
//   .DS_Store  .hidden.txt  a.txt  b.TXT  C.txt  c.txt~  d.text  x.DS_Store.txt
//   link.txt -> ../outside/target.txt     broken.txt -> nowhere     fifo.txt (a pipe)
//   folder.txt/inner.txt                  (a folder whose name matches the mask)
//   loop -> .                             (a link back to root)
//   sub/y.txt  sub/z.dat  sub/up -> ..  sub/deeper/w.txt
//   ext -> ../outside                     (a link to a folder outside the tree)
// outside/target.txt
class FolderScannerTree : public ::testing::Test {
protected:
  void SetUp() override {
    Root = Dir.Path() + "/root";
    const QString outside = Dir.Path() + "/outside";
    for (const QString &d : {Root + "/folder.txt", Root + "/sub/deeper", outside})
      ASSERT_TRUE(QDir().mkpath(d));
    for (const char *f :
         {".DS_Store", ".hidden.txt", "a.txt", "b.TXT", "C.txt", "c.txt~", "d.text",
          "x.DS_Store.txt", "folder.txt/inner.txt", "sub/y.txt", "sub/z.dat", "sub/deeper/w.txt"})
      WriteAll(Root + "/" + QString::fromUtf8(f), "x");
    WriteAll(outside + "/target.txt", "t");
    ASSERT_TRUE(QFile::link(outside + "/target.txt", Root + "/link.txt"));
    ASSERT_TRUE(QFile::link(Root + "/nowhere", Root + "/broken.txt"));
    ASSERT_TRUE(QFile::link(Root, Root + "/loop"));
    ASSERT_TRUE(QFile::link(Root, Root + "/sub/up"));
    ASSERT_TRUE(QFile::link(outside, Root + "/ext"));
    ASSERT_EQ(mkfifo(QFile::encodeName(Root + "/fifo.txt").constData(), 0600), 0);
  }

  QStringList Scan(const QString &mask, bool recursive, const QString &folder = QString()) {
    TFolderScanner scanner;
    scanner.ClearFiles();
    scanner.SetFolder(folder.isEmpty() ? Root + "/" : folder);
    scanner.SetMask(mask);
    scanner.SetRecursive(recursive);
    scanner.Scan();
    EXPECT_EQ(scanner.FileCount(), scanner.Files().size());
    QStringList relative;
    for (const QString &f : scanner.Files())
      relative.append(f.mid(Root.size() + 1));
    return relative;
  }

  TempDir Dir;
  QString Root;
};

TEST_F(FolderScannerTree, OneFolderByMaskInNameOrder) {
  EXPECT_EQ(Scan("*.txt", false), QStringList({".hidden.txt", "a.txt", "C.txt", "link.txt"}));
  EXPECT_EQ(Scan("*.*", false), QStringList({".hidden.txt", "a.txt", "b.TXT", "C.txt", "c.txt~",
                                             "d.text", "link.txt"}));
  EXPECT_EQ(Scan("*.dat", false), QStringList());
  // The folder may be given without its trailing separator.
  EXPECT_EQ(Scan("*.txt", false, Root), QStringList({".hidden.txt", "a.txt", "C.txt", "link.txt"}));
}

TEST_F(FolderScannerTree, RecursiveIsDepthFirstAndEntersNoFolderTwice) {
  EXPECT_EQ(Scan("*.txt", true),
            QStringList({".hidden.txt", "a.txt", "C.txt", "link.txt", "ext/target.txt",
                         "folder.txt/inner.txt", "sub/y.txt", "sub/deeper/w.txt"}));
  EXPECT_EQ(Scan("*.dat", true), QStringList({"sub/z.dat"}));
}

TEST_F(FolderScannerTree, ScanAddsUntilCleared) {
  TFolderScanner scanner;
  scanner.SetFolder(Root + "/sub/");
  scanner.SetMask("*.txt");
  scanner.Scan();
  scanner.Scan();
  EXPECT_EQ(scanner.FileCount(), 2);
  EXPECT_EQ(scanner.Files(), QStringList({Root + "/sub/y.txt", Root + "/sub/y.txt"}));
  scanner.ClearFiles();
  EXPECT_EQ(scanner.FileCount(), 0);
  EXPECT_TRUE(scanner.Files().isEmpty());
}

TEST_F(FolderScannerTree, MissingEmptyOrUnreadableFolderGivesNothing) {
  const QString empty = Dir.Path() + "/empty";
  ASSERT_TRUE(QDir().mkpath(empty));
  EXPECT_TRUE(Scan("*.*", true, empty + "/").isEmpty());
  EXPECT_TRUE(Scan("*.*", true, Dir.Path() + "/missing/").isEmpty());

  const QString locked = Root + "/sub/deeper";
  ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
  const QStringList found = Scan("*.txt", true);
  QFile::setPermissions(locked,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  if (::geteuid() != 0) { // root reads every folder anyway
    EXPECT_FALSE(found.contains("sub/deeper/w.txt"));
  }
  EXPECT_TRUE(found.contains("sub/y.txt"));
}

// Names are bytes: one that is no UTF-8 (a Latin-1 name of an old archive) is
// listed like any other, shown with its odd bytes escaped and opened by its
// own bytes, in a sub-folder of such a name too.
TEST(FolderScanner, ListsNamesThatAreNoUtf8ByTheirOwnBytes) {
  TempDir dir;
  const QByteArray root = QFile::encodeName(dir.Path());
  ASSERT_EQ(::mkdir((root + "/d\xfcr").constData(), 0700), 0);
  for (const QByteArray &name : {QByteArray("plain.txt"), QByteArray("caf\xe9.txt"),
                                 QByteArray("d\xfcr/x.txt"), QByteArray("\xff.dat")}) {
    const int fd = ::open((root + "/" + name).constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0) << name.toStdString();
    ::close(fd);
  }
  TFolderScanner scanner;
  scanner.SetFolder(dir.Path());
  scanner.SetMask("*.txt");
  scanner.SetRecursive(true);
  scanner.Scan();

  const QString shown = dir.Path() + "/";
  EXPECT_EQ(scanner.FileCount(), 3);
  EXPECT_EQ(scanner.Files(),
            QStringList({shown + "caf\\351.txt", shown + "plain.txt", shown + "d\\374r/x.txt"}));
  EXPECT_EQ(scanner.LocalPaths(), QList<QByteArray>({root + "/caf\xe9.txt", root + "/plain.txt",
                                                     root + "/d\xfcr/x.txt"}));
  for (const QByteArray &path : scanner.LocalPaths())
    EXPECT_EQ(::access(path.constData(), R_OK), 0) << path.toStdString();
}

// A file whose name spells another's escape in plain characters keeps a name
// of its own: its backslash is doubled, as "ls -b" shows it.
TEST(FolderScanner, ANameSpellingAnEscapeIsShownApartFromTheNameItSpells) {
  TempDir dir;
  const QByteArray root = QFile::encodeName(dir.Path());
  for (const QByteArray &name : {QByteArray("caf\xe9.txt"), QByteArray("caf\\351.txt")}) {
    const int fd = ::open((root + "/" + name).constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0) << name.toStdString();
    ::close(fd);
  }
  TFolderScanner scanner;
  scanner.SetFolder(dir.Path());
  scanner.Scan();

  const QString shown = dir.Path() + "/";
  EXPECT_EQ(scanner.Files(), QStringList({shown + "caf\\351.txt", shown + "caf\\\\351.txt"}));
  EXPECT_EQ(scanner.LocalPaths(),
            QList<QByteArray>({root + "/caf\xe9.txt", root + "/caf\\351.txt"}));
}

// A check asked now and then: false ends the scan with what it found so far.
TEST_F(FolderScannerTree, KeepScanningFalseEndsTheScan) {
  TFolderScanner scanner;
  scanner.SetFolder(Root + "/");
  scanner.SetMask("*.*");
  scanner.SetRecursive(true);
  int asked = 0;
  scanner.KeepScanning = [&asked] { return ++asked < 3; };
  scanner.Scan();
  EXPECT_TRUE(scanner.Files().isEmpty()) << "the first folder's files come after its names";
  EXPECT_LE(asked, 4) << "asked on after it said no";
}

} // namespace
