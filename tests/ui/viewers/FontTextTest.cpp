/*
 * Checks the text form that FontToString writes and StringToFont reads back: a leading number, the
 * quoted family, the point size, a bracketed list of styles joined by "|" and, unless the third
 * argument is false, a bracketed colour. A colour is written as a cl name or as "$00" followed by
 * blue, green and red in hex, and an invalid QColor is written as clWindowText. Reading applies
 * the fields left to right and stops at the first one it cannot parse, leaving the font and colour
 * as they were from there on.
 */
#include "ui/viewers/FontText.h"

#include <gtest/gtest.h>

namespace {

// Builds a font with every style flag set explicitly, so each case states all four flags.
QFont MakeFont(const QString &family, int size, bool bold, bool italic, bool underline,
               bool strikeOut) {
  QFont font(family, size);
  font.setBold(bold);
  font.setItalic(italic);
  font.setUnderline(underline);
  font.setStrikeOut(strikeOut);
  return font;
}

} // namespace

TEST(FontTextTest, WritesTheStoredLayout) {
  EXPECT_EQ(FontToString(MakeFont("Courier New", 10, false, false, false, false), QColor()),
            "1, \"Courier New\", 10, [], [clWindowText]");
  EXPECT_EQ(FontToString(MakeFont("DejaVu Sans Mono", 12, true, false, true, false), Qt::red),
            "1, \"DejaVu Sans Mono\", 12, [Bold|Underline], [clRed]");
  // Worked example: red 0x12, green 0x34, blue 0x56 is written in reverse order as $00563412.
  EXPECT_EQ(FontToString(MakeFont("Mono", 9, true, true, true, true), QColor(0x12, 0x34, 0x56)),
            "1, \"Mono\", 9, [Bold|Italic|Underline|Strikeout], [$00563412]");
  EXPECT_EQ(FontToString(MakeFont("Mono", 9, false, true, false, false), QColor(), false),
            "1, \"Mono\", 9, [Italic]");
}

TEST(FontTextTest, RoundTrip) {
  const struct {
    QFont Font;
    QColor Color;
  } cases[] = {
      {MakeFont("Courier New", 10, false, false, false, false), QColor()},
      {MakeFont("Liberation Serif", 14, true, true, false, false), QColor(Qt::blue)},
      {MakeFont("Some Font Name", 7, false, false, true, true), QColor(1, 2, 3)},
      {MakeFont("X", 72, true, false, false, true), QColor(0xA0, 0xA0, 0xA4)},
  };
  for (const auto &c : cases) {
    const QString text = FontToString(c.Font, c.Color);
    // The target starts with another family, size, bold and colour, so each checked field must
    // really have been set by StringToFont.
    QFont font("Other", 30);
    font.setBold(!c.Font.bold());
    QColor color(Qt::green);
    StringToFont(text, font, color);
    EXPECT_EQ(font.family(), c.Font.family()) << text.toStdString();
    EXPECT_EQ(font.pointSize(), c.Font.pointSize()) << text.toStdString();
    EXPECT_EQ(font.bold(), c.Font.bold()) << text.toStdString();
    EXPECT_EQ(font.italic(), c.Font.italic()) << text.toStdString();
    EXPECT_EQ(font.underline(), c.Font.underline()) << text.toStdString();
    EXPECT_EQ(font.strikeOut(), c.Font.strikeOut()) << text.toStdString();
    EXPECT_EQ(color, c.Color) << text.toStdString();
    // Writing the parsed font again must give the same text.
    EXPECT_EQ(FontToString(font, color), text);
  }
}

TEST(FontTextTest, ReadsTextsOfEarlierVersions) {
  QFont font("Other", 30);
  QColor color(Qt::green);
  StringToFont("0, \"Tahoma\", 8, [Bold], [$000000FF]", font, color);
  EXPECT_EQ(font.family(), "Tahoma");
  EXPECT_EQ(font.pointSize(), 8);
  EXPECT_TRUE(font.bold());
  EXPECT_EQ(color, QColor(255, 0, 0));
  // A size of 0 keeps the size read before (8), an empty style list clears bold, and clDefault
  // gives an invalid colour.
  StringToFont("1, \"Tahoma\", 0, [], [clDefault]", font, color);
  EXPECT_EQ(font.pointSize(), 8) << "size 0 keeps the size";
  EXPECT_FALSE(font.bold());
  EXPECT_FALSE(color.isValid());
}

TEST(FontTextTest, MalformedTextAppliesWhatWasReadAndRaisesNothing) {
  const struct {
    const char *Text;
    const char *Family;
    int Size;
    bool Bold;
  } cases[] = {
      {"", "Other", 30, true},
      {"x, \"Tahoma\", 8, [], [clRed]", "Other", 30, true},
      {"1, \"Tahoma\"", "Tahoma", 30, true},
      {"1, \"Tahoma\", big, [], [clRed]", "Tahoma", 30, true},
      {"1, \"Tahoma\", 11", "Tahoma", 11, true},
      {"1, \"Tahoma\", 11, [], [nonsense]", "Tahoma", 11, false},
  };
  // In every case the colour stays green, because no text here reaches a valid colour field. "x"
  // as the leading field applies nothing, "big" stops after the family, and "[nonsense]" stops
  // after the styles, which have already cleared bold.
  for (const auto &c : cases) {
    QFont font("Other", 30);
    font.setBold(true);
    QColor color(Qt::green);
    StringToFont(c.Text, font, color);
    EXPECT_EQ(font.family(), c.Family) << c.Text;
    EXPECT_EQ(font.pointSize(), c.Size) << c.Text;
    EXPECT_EQ(font.bold(), c.Bold) << c.Text;
    EXPECT_EQ(color, QColor(Qt::green)) << c.Text;
  }
}
