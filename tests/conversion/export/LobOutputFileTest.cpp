// One exported value into its own file: the bytes, a file of that name
// replaced with its mode kept, and the failures, after which nothing is left
// behind and an earlier file of that name is still whole.

#include "conversion/export/LobOutputFile.h"
#include "platform/core/Exception.h"
#include "support/QtPrint.h"
#include "support/TestEnv.h"

#include "LobRunFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace testenv;
using lobtest::TFileSizeLimit;

namespace {

// Every entry of the folder, hidden ones and links included.
QStringList Entries(const QString &folder) {
  return QDir(folder).entryList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString MessageOf(const QString &path, const QByteArray &bytes) {
  try {
    SaveLobFile(path, bytes);
  } catch (const EQuenbyError &e) {
    return e.Message();
  }
  return QStringLiteral("no exception");
}

TEST(LobOutputFile, WritesEveryByteAndReplacesAFileOfThatName) {
  TempDir dir;
  const QString path = dir.File("v.bin");
  for (const QByteArray &bytes :
       {QByteArray(), QByteArray("\0\r\n", 3), RandomBytes(3 * 1024 * 1024 + 1, 7)}) {
    SaveLobFile(path, bytes);
    EXPECT_EQ(Sha256Hex(ReadAll(path)), Sha256Hex(bytes)) << bytes.size() << " bytes";
    EXPECT_EQ(Entries(dir.Path()), QStringList{"v.bin"});
  }

  // A file being replaced keeps its mode, as if it were rewritten in place.
  ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
  SaveLobFile(path, "new");
  EXPECT_EQ(ReadAll(path), "new");
  EXPECT_EQ(QFileInfo(path).permissions() & QFile::Permissions(0x7077),
            QFile::ReadOwner | QFile::WriteOwner);

  // A link of that name is replaced by the file; what it pointed to stays.
  WriteAll(dir.File("elsewhere"), "kept");
  ASSERT_TRUE(QFile::link(dir.File("elsewhere"), dir.File("l.bin")));
  SaveLobFile(dir.File("l.bin"), "value");
  EXPECT_FALSE(QFileInfo(dir.File("l.bin")).isSymLink());
  EXPECT_EQ(ReadAll(dir.File("l.bin")), "value");
  EXPECT_EQ(ReadAll(dir.File("elsewhere")), "kept");
  EXPECT_EQ(Entries(dir.Path()), (QStringList{"elsewhere", "l.bin", "v.bin"}));
}

TEST(LobOutputFile, AFailedWriteLeavesNothingAndTheEarlierFileWhole) {
  const QByteArray value = RandomBytes(1024 * 1024, 3);
  TempDir dir;
  const QString fresh = dir.File("fresh.bin"), earlier = dir.File("earlier.bin");
  WriteAll(earlier, "earlier value");
  QString freshError, earlierError;
  {
    const TFileSizeLimit limit(100000);
    freshError = MessageOf(fresh, value);
    earlierError = MessageOf(earlier, value);
  }
  EXPECT_EQ(freshError, "Cannot write to file \"" + fresh + "\": File too large");
  EXPECT_EQ(earlierError, "Cannot write to file \"" + earlier + "\": File too large");
  EXPECT_EQ(ReadAll(earlier), "earlier value");
  EXPECT_EQ(Entries(dir.Path()), QStringList{"earlier.bin"});
}

TEST(LobOutputFile, AFileThatCannotBeCreatedSaysWhy) {
  TempDir dir;
  ASSERT_TRUE(QDir().mkpath(dir.File("folder.bin")));
  WriteAll(dir.File("plain"), "keep");
  const struct {
    QString path;
    const char *reason;
  } cases[] = {
      {dir.File("folder.bin"), "Is a directory"},
      {dir.File("missing/v.bin"), "No such file or directory"},
      {dir.File("plain/v.bin"), "Not a directory"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(MessageOf(c.path, "x"), "Cannot create file \"" + c.path + "\": " + c.reason);
  EXPECT_EQ(Entries(dir.Path()), (QStringList{"folder.bin", "plain"}));
  EXPECT_TRUE(Entries(dir.File("folder.bin")).isEmpty());
  EXPECT_EQ(ReadAll(dir.File("plain")), "keep");
}

} // namespace
