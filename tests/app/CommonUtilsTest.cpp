/*
 * Checks the text helpers against tables of cases: splitting, substring counts and searches, UTF-8
 * byte positions and byte-counted cuts, text around separators, padding and conversion to bytes.
 * Several cases use two-byte letters, so counts are in UTF-8 bytes, not characters.
 */
#include "app/CommonUtils.h"

#include <gtest/gtest.h>

// Whitespace, including tab, CR and LF, is trimmed from the whole text but not from the pieces.
// Empty or blank text gives one empty piece, and a delimiter at either end gives an empty piece
// there.
TEST(CommonUtils, SplitText) {
  const struct {
    QString text;
    QChar delimiter;
    QStringList pieces;
  } cases[] = {
      {"  a||b  ", '|', {"a", "", "b"}},
      {"", '|', {""}},
      {"   ", '|', {""}},
      {"abc", '|', {"abc"}},
      {"a| b |c", '|', {"a", " b ", "c"}},
      {"|a|", '|', {"", "a", ""}},
      {"\t\r\nx.y\n", '.', {"x", "y"}},
      {"dir\\sub\\file", '\\', {"dir", "sub", "file"}},
      {QStringLiteral("é,ü,"), ',', {QStringLiteral("é"), QStringLiteral("ü"), ""}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(SplitText(c.text, c.delimiter), c.pieces);
  }
}

// Matches are counted without overlap and case-sensitively: "aa" occurs twice in "aaaa" and once
// in "aaa". An empty substring counts 0 and is not contained.
TEST(CommonUtils, Searches) {
  const struct {
    QString sub, text;
    int count;
    bool contains;
  } cases[] = {
      {"ab", "abab", 2, true}, {"aa", "aaaa", 2, true}, {"aa", "aaa", 1, true},
      {"", "abc", 0, false},   {"x", "", 0, false},     {"AB", "abab", 0, false},
      {"a", "a.a.a", 3, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE((c.sub + " in " + c.text).toStdString());
    EXPECT_EQ(CountText(c.sub, c.text), c.count);
    EXPECT_EQ(TextContains(c.text, c.sub), c.contains);
  }
}

// The position is in UTF-8 bytes from 1, or -1 when the character is absent: in "ä.b" the two-byte
// ä puts the dot at 3.
TEST(CommonUtils, LastCharPosCountsBytesFromOne) {
  const struct {
    QChar character;
    QString text;
    int position;
  } cases[] = {
      {'.', "a.b.c", 4},
      {'.', "abc", -1},
      {'.', "", -1},
      {'.', ".", 1},
      {'.', QStringLiteral("ä.b"), 3},
      {QChar(0xE4), QStringLiteral("xä"), 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(LastCharPos(c.character, c.text), c.position);
  }
}

// Both functions split at the first occurrence, case-sensitively, and give empty text when the
// separator is absent. TextBetween needs the opening text before the closing one.
TEST(CommonUtils, TextAroundSeparators) {
  const struct {
    QString text, separator, after, before;
  } cases[] = {
      {"key=value=more", "=", "value=more", "key"},
      {"no separator", "=", "", ""},
      {"=lead", "=", "lead", ""},
      {"trail=", "=", "", "trail"},
      {"a::b::c", "::", "b::c", "a"},
      {"CASESEP", "s", "", ""},
      {QStringLiteral("ä→ö"), QStringLiteral("→"), QStringLiteral("ö"), QStringLiteral("ä")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(TextAfter(c.text, c.separator), c.after);
    EXPECT_EQ(TextBefore(c.text, c.separator), c.before);
  }
  EXPECT_EQ(TextBetween("varchar(255) not null", "(", ")"), "255");
  EXPECT_EQ(TextBetween("varchar(255", "(", ")"), "");
  EXPECT_EQ(TextBetween("varchar)255(", "(", ")"), "");
  EXPECT_EQ(TextAfterLastChar("file.tar.gz", '.'), "gz");
  // When the character is absent, the whole text comes back.
  EXPECT_EQ(TextAfterLastChar("noext", '.'), "noext");
  EXPECT_EQ(TextAfterLastChar("", '.'), "");
  EXPECT_EQ(TextAfterLastChar("dot.", '.'), "");
}

TEST(CommonUtils, ByteCountedCuts) {
  // "ä" and "é" are two bytes each: a cut never splits them.
  const struct {
    QString text;
    int count;
    QString right, dropped;
  } cases[] = {
      {"abcdef", 2, "ef", "abcd"},
      {"abc", 3, "abc", ""},
      {"abc", 10, "abc", ""},
      {"abc", 0, "", "abc"},
      {"", 1, "", ""},
      {QStringLiteral("aä"), 2, QStringLiteral("ä"), "a"},
      {QStringLiteral("aä"), 1, "", "a"},
      {QStringLiteral("äé"), 3, QStringLiteral("é"), ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE((c.text + "/" + QString::number(c.count)).toStdString());
    EXPECT_EQ(RightText(c.text, c.count), c.right);
    EXPECT_EQ(DropRightText(c.text, c.count), c.dropped);
  }
}

TEST(CommonUtils, PadRemoveAndBytes) {
  // The width is in bytes, so the two-byte ä needs only two zeros to reach 4; longer text is never
  // cut.
  EXPECT_EQ(PadLeftText("7", 3, '0'), "007");
  EXPECT_EQ(PadLeftText("123", 3, '0'), "123");
  EXPECT_EQ(PadLeftText("1234", 3, '0'), "1234");
  EXPECT_EQ(PadLeftText(QStringLiteral("ä"), 4, '0'), QStringLiteral("00ä"));
  EXPECT_EQ(PadLeftText("", 2, ' '), "  ");

  // Only one trailing character is removed.
  EXPECT_EQ(RemoveTrailingChar("name::", ':'), "name:");
  EXPECT_EQ(RemoveTrailingChar("name", ':'), "name");
  EXPECT_EQ(RemoveTrailingChar("", ':'), "");

  EXPECT_EQ(TextToBytes(QStringLiteral("ä{\\rtf}")), QByteArray("\xC3\xA4{\\rtf}"));
  EXPECT_EQ(TextToBytes("").size(), 0);
}
