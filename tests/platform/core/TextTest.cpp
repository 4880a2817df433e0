/*
 * Tests text helpers that count UTF-8 bytes. CutUtf8 keeps the longest leading part that fits a
 * byte budget, Utf8Tail keeps the longest trailing part of the encoded bytes, and DropUtf8 removes
 * the fewest whole characters from the end that cover the given byte count. TrimControls strips
 * blanks and control characters at both ends.
 */
#include "platform/core/Text.h"

#include <gtest/gtest.h>

// "aé中😀": 1 + 2 + 3 + 4 bytes; every cut must land between characters.
TEST(Utf8Budget, CutsNeverSplitACharacter) {
  const QString text = QString::fromUtf8("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8Length(text), 10);
  struct Case {
    qint64 budget;
    const char *cut;
    const char *tail;
  } cases[] = {
      {0, "", ""},
      {1, "a", ""},
      {2, "a", ""},
      {3, "a\xC3\xA9", ""},
      {4, "a\xC3\xA9", "\xF0\x9F\x98\x80"},
      {6, "a\xC3\xA9\xE4\xB8\xAD", "\xF0\x9F\x98\x80"},
      {7, "a\xC3\xA9\xE4\xB8\xAD", "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {10, "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {99, "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(CutUtf8(text, c.budget), QString::fromUtf8(c.cut)) << c.budget;
    EXPECT_EQ(Utf8Tail(text.toUtf8(), c.budget), QByteArray(c.tail)) << c.budget;
  }
  // Dropping 4 bytes removes just the four-byte last character; dropping 5 must also take the
  // three-byte one before it, leaving "a" and the two-byte character.
  EXPECT_EQ(DropUtf8(text, 4), QString::fromUtf8("a\xC3\xA9\xE4\xB8\xAD"));
  EXPECT_EQ(DropUtf8(text, 5), QString::fromUtf8("a\xC3\xA9"));
}

TEST(TrimControls, TrimsUpToTheBlankAndKeepsNoBreakSpace) {
  // Leading controls, tab and blank and the trailing CR LF go; the inner blank stays.
  EXPECT_EQ(TrimControls(QString::fromUtf8("\x01\t a b \r\n")), QStringLiteral("a b"));
  EXPECT_EQ(TrimControls(QString::fromUtf8("x\xC2\xA0")), QString::fromUtf8("x\xC2\xA0"));
}
