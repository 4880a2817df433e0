// How export files and folders are named from field values: no separator in a
// name or extension, sub-folders of blocks and values, and joined paths.

#include "conversion/export/LobFileNames.h"
#include "support/QtPrint.h"

#include "LobRunFixture.h"

#include <gtest/gtest.h>

using lobtest::MessageOf;

namespace {

// Each value is cleaned twice. As a name, ":", "/", "\", "?" and the quote become "_" and CR LF is
// dropped. As an extension, "\" and CR LF are dropped, "/" becomes "." and one leading dot goes:
// ".txt" gives "txt", "..txt" gives ".txt". "*<>|" and spaces stay in both.
TEST(LobFileNames, NamesAndExtensionsHoldNoSeparator) {
  const struct {
    const char *value;
    const char *name;
    const char *ext;
  } cases[] = {
      {R"(a:b/c?"d)", "a_b_c_d", "a:b.c?\"d"},
      {"line\r\nbreak", "linebreak", "line\r\nbreak"},
      {R"(back\slash)", "back_slash", "backslash"},
      {".txt", ".txt", "txt"},
      {"..txt", "..txt", ".txt"},
      {"tar/gz", "tar_gz", "tar.gz"},
      {R"(..\..\x)", ".._.._x", "...x"},
      {"*<>| kept", "*<>| kept", "*<>| kept"},
      {"", "", ""},
  };
  for (const auto &c : cases) {
    const QString value = QString::fromUtf8(c.value);
    EXPECT_EQ(CleanLobFileName(value), QString::fromUtf8(c.name)) << c.value;
    EXPECT_EQ(CleanLobFileExt(value), QString::fromUtf8(c.ext)) << c.value;
  }
}

// A block folder is named first-last for the block holding the row: row 101 at 100 per block is in
// block (101-1)/100 = 1, which is "101-200".
TEST(LobFileNames, SubFoldersOfBlocksAndFieldValues) {
  const struct {
    qint64 row;
    qint64 perBlock;
    const char *folder;
  } blocks[] = {
      {1, 100, "1-100"},
      {100, 100, "1-100"},
      {101, 100, "101-200"},
      {5, 2, "5-6"},
      {1, 1, "1-1"},
      {7, 1, "7-7"},
      {4000000000, 2147483647, "2147483648-4294967294"},
  };
  // The last row case ends past the 32-bit range: block 1 of 2147483647 runs from 2147483648 to
  // 4294967294, so the bounds must be worked out in 64 bits.
  for (const auto &b : blocks)
    EXPECT_EQ(BlockSubFolder(b.row, b.perBlock), b.folder) << b.row << " per " << b.perBlock;
  // A block size of zero or less throws, and the message names the size given.
  for (qint64 perBlock : {0, -1})
    EXPECT_EQ(
        MessageOf([&] { BlockSubFolder(1, perBlock); }),
        QString("The number of rows per sub-folder is %1; it must be at least 1.").arg(perBlock));

  // A "\" in a field value nests one folder deeper, while "/" becomes "_". A "." or ".." component
  // becomes "_", empty components are dropped, and "..." is kept. "../.." stays one component,
  // ".._..", because its "/" is replaced first.
  const struct {
    const char *value;
    const char *folder;
  } fields[] = {
      {"2020/01", "2020_01"},
      {R"(..\..\x)", "_/_/x"},
      {R"(a\b)", "a/b"},
      {R"(\\a\\)", "a"},
      {".", "_"},
      {"..", "_"},
      {"...", "..."},
      {"../..", ".._.."},
      {R"(\)", ""},
      {"", ""},
      {R"(.\a\.)", "_/a/_"},
  };
  for (const auto &f : fields)
    EXPECT_EQ(FieldSubFolder(QString::fromUtf8(f.value)), f.folder) << f.value;
}

// One "/" joins folder and file even when the folder already ends in one. An empty extension adds
// no dot, and an empty name with an extension is allowed. An empty sub-folder leaves the folder as
// it is, and "/" as root is not doubled.
TEST(LobFileNames, PathsJoinWithOneSeparatorAndNoTrailingDot) {
  EXPECT_EQ(LobFilePath("out", "a", "txt"), "out/a.txt");
  EXPECT_EQ(LobFilePath("out", "a", ""), "out/a");
  EXPECT_EQ(LobFilePath("out/", "a", "b"), "out/a.b");
  EXPECT_EQ(LobFilePath("out", "", "txt"), "out/.txt");
  EXPECT_EQ(MessageOf([] { LobFilePath("out", "", ""); }), "The file name is empty");
  EXPECT_EQ(JoinLobFolder("out", ""), "out");
  EXPECT_EQ(JoinLobFolder("out", "1-2"), "out/1-2");
  EXPECT_EQ(JoinLobFolder("/", "x"), "/x");
}

} // namespace
