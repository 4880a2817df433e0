/*
 * Tests for reading RTF into a QTextDocument and writing it back. They cover plain text from many
 * kinds of input, character and paragraph formats, the time taken by long runs of format changes,
 * and a round trip whose output must read back to the same text, formats and RTF bytes. RawText
 * and Runs turn a loaded document into what the checks compare: its text with one line per
 * paragraph, and its fragments with their formats.
 */
#include "platform/widgets/RtfReader.h"
#include "platform/widgets/RtfWriter.h"
#include "support/Growth.h"
#include "support/QtPrint.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <gtest/gtest.h>

namespace {

QString RawText(const QByteArray &rtf) {
  QTextDocument document;
  LoadRichText(document, rtf);
  // toRawText separates blocks with U+2029, the paragraph separator; replacing it gives the '\n'
  // that the expected texts use.
  return document.toRawText().replace(QChar::ParagraphSeparator, '\n');
}

// The look of the text at each character that starts a fragment.
struct TRun {
  QString Text;
  QTextCharFormat Format;
};

// Walks every block and every fragment in document order. Each fragment is a stretch of text with
// one format inside one block, so the count of runs also checks where formats change.
std::vector<TRun> Runs(const QTextDocument &document) {
  std::vector<TRun> runs;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      runs.push_back({it.fragment().text(), it.fragment().charFormat()});
  return runs;
}

QString Family(const QTextCharFormat &format) {
  // Only the first family counts, and value(0) gives an empty string when no family is set.
  return format.fontFamilies().toStringList().value(0);
}

} // namespace

TEST(RtfReaderTest, TextOfRtfInputs) {
  const struct {
    const char *Name;
    QByteArray Rtf;
    QString Text;
  } cases[] = {
      {"paragraphs", "{\\rtf1\\ansi Hello\\par World}", "Hello\nWorld"},
      {"newlines in the source are no text", "{\\rtf1 Hel\r\nlo}", "Hello"},
      {"backslash newline is a paragraph", "{\\rtf1 a\\\nb}", "a\nb"},
      {"groups", "{\\rtf1 a{\\b b}c}", "abc"},
      {"code page 1252", "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9}", QString::fromUtf8("caf\xC3\xA9")},
      {"code page 1251", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}",
       QString::fromUtf8("\xD0\x9F\xD1\x80\xD0\xB8")},
      {"code page of the font's character set",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Arial Cyr;}}"
       "\\f1 \\'cf\\f0 \\'e9}",
       QString::fromUtf8("\xD0\x9F\xC3\xA9")},
      {"Macintosh character set", "{\\rtf1\\mac caf\\'8e}", QString::fromUtf8("caf\xC3\xA9")},
      {"unknown code page reads as 1252", "{\\rtf1\\ansicpg99999 caf\\'e9}",
       QString::fromUtf8("caf\xC3\xA9")},
      {"two-byte code page", "{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0}",
       QString::fromUtf8("\xE3\x81\x82")},
      {"byte a code page lacks", "{\\rtf1\\ansi\\ansicpg1252 a\\'81b}",
       QString::fromUtf8("a\xEF\xBF\xBD"
                         "b")},
      {"unicode with fallback", "{\\rtf1\\uc1 \\u8364?x}", QString::fromUtf8("\xE2\x82\xACx")},
      {"unicode surrogate pair", "{\\rtf1 \\u-10179?\\u-8704?}",
       QString::fromUtf8("\xF0\x9F\x98\x80")},
      {"fallback of two characters", "{\\rtf1\\uc2\\u8364 EUx}",
       QString::fromUtf8("\xE2\x82\xACx")},
      {"fallback given as an escape", "{\\rtf1\\u233\\'e9x}", QString::fromUtf8("\xC3\xA9x")},
      {"no fallback", "{\\rtf1\\uc0\\u8364 x}", QString::fromUtf8("\xE2\x82\xAC x").remove(' ')},
      {"unknown control words", "{\\rtf1 a\\foo b\\bar12 c\\baz-3 d}", "abcd"},
      {"unknown destination", "{\\rtf1 a{\\*\\unknown hidden {nested} text}b}", "ab"},
      {"document information and style sheet",
       "{\\rtf1{\\info{\\title T}{\\author A}}{\\stylesheet{\\s0 Normal;}}x}", "x"},
      {"picture with binary data", "{\\rtf1 a{\\pict\\bin4 {}\\}}b}", "ab"},
      {"field result shown, instruction not",
       "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}}", "link"},
      {"escaped symbols", "{\\rtf1 \\{x\\}\\\\\\~\\tab y\\line z}",
       QString::fromUtf8("{x}\\\xC2\xA0\ty\xE2\x80\xA8z")},
      {"typographic words", "{\\rtf1 \\lquote a\\rquote  \\emdash}",
       QString::fromUtf8("\xE2\x80\x98"
                         "a\xE2\x80\x99 \xE2\x80\x94")},
      {"hex escape that is none", "{\\rtf1 a\\'zzb}", "ab"},
      {"missing closing braces", "{\\rtf1 abc{\\b def", "abcdef"},
      {"text after the document", "{\\rtf1 a}}}b", "a"},
      {"word processor output",
       "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033{\\fonttbl{\\f0\\fnil"
       "\\fcharset0 Calibri;}}\r\n{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
       "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang9 Hello \\b World\\b0\\par\r\n}\r\n",
       "Hello World\n"},
      {"pictures in hexadecimal",
       "{\\rtf1 a{\\*\\shppict{\\pict\\pngblip 89504e470d0a}}{\\nonshppict{\\pict\\wmetafile8 "
       "0100}}b}",
       "ab"},
      {"no RTF at all", "plain text \xC3\xA9", QString::fromUtf8("plain text \xC3\xA9")},
      {"empty", "", ""},
  };
  // In the \\bin case, the parameter 4 makes the reader take the next four bytes (a brace pair, a
  // backslash and a closing brace) as raw data, so only the brace after them closes the picture
  // group.
  for (const auto &c : cases)
    EXPECT_EQ(RawText(c.Rtf), c.Text) << c.Name;
}

TEST(RtfReaderTest, DeepNestingAndHugeParametersAreHarmless) {
  const QByteArray deep =
      "{\\rtf1 " + QByteArray(200000, '{') + "x" + QByteArray(200000, '}') + "}";
  // 200,000 nested groups around one character must still yield that character, without the depth
  // exhausting the stack or memory.
  EXPECT_EQ(RawText(deep), "x");
  // A \\bin length far larger than the rest of the input swallows everything after it, so only the
  // a before it remains.
  EXPECT_EQ(RawText("{\\rtf1 a\\bin99999999999999999999 bcd}"), "a");
  EXPECT_EQ(RawText("{\\rtf1\\uc99999999999 \\u99999999999 abc}"), "");
  // An out-of-range font size and a backslash at the very end of the input must still leave the
  // text.
  EXPECT_EQ(RawText("{\\rtf1\\fs-99999999999999 x\\"), "x");
}

// A value whose first bytes say "rtf" opens on the rich-text page by itself:
// a paragraph of many format changes must not take the window thread for
// minutes. This times the reader alone, into an editor never shown; the Rich
// page's own test times the shown page with its layout.
TEST(RtfReaderTest, TimeGrowsLinearlyWithTheFormatChangesOfAParagraph) {
  const struct {
    const char *Name;
    QByteArray Run;
  } cases[] = {
      {"switches", "\\b x\\b0 y"},
      {"groups", "{\\b\\i\\fs30\\cf1 x}"},
  };
  for (const auto &c : cases) {
    // Each call builds a fresh editor, so nothing from an earlier load stays in the document being
    // measured.
    auto load = [&](int runs) {
      QTextEdit editor;
      // The colour table gives the \\cf1 of the groups run an entry to look up.
      LoadRichText(*editor.document(),
                   "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}" + c.Run.repeated(runs) + "}");
      // characterCount includes the document's final paragraph separator. Each switches run adds x
      // and y, so 10 runs give 21; each groups run adds only x, so 10 runs give 11.
      ASSERT_EQ(editor.document()->characterCount(), 2 * runs + 1 - (c.Run[0] == '{' ? runs : 0));
    };
    SCOPED_TRACE(c.Name);
    testenv::ExpectLinearGrowth(load, 2500);
  }
}

TEST(RtfReaderTest, CharacterFormats) {
  QTextDocument document;
  LoadRichText(
      document,
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fcharset204 "
      "\\'c0\\'f0\\'e8\\'e0\\'eb;}}{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}"
      "plain {\\b bold}{\\i italic}{\\ul under\\ulnone line}{\\strike gone}"
      "{\\fs40\\cf1 big red}{\\f1\\cf2 navy}\\b\\i\\ul all\\plain  reset}");
  const std::vector<TRun> runs = Runs(document);
  ASSERT_EQ(runs.size(), 10u);
  EXPECT_EQ(runs[0].Text, "plain ");
  // \\deff0 makes font 0, Arial, the font of text that has no \\f.
  EXPECT_EQ(Family(runs[0].Format), "Arial") << "the default font";
  // RTF sizes are in half points: text with no \\fs is 12 points, and the \\fs40 below gives 20.
  EXPECT_EQ(runs[0].Format.fontPointSize(), 12.0);
  EXPECT_EQ(runs[0].Format.fontWeight(), QFont::Normal);
  EXPECT_EQ(runs[1].Format.fontWeight(), QFont::Bold);
  EXPECT_TRUE(runs[2].Format.fontItalic());
  EXPECT_FALSE(runs[2].Format.fontUnderline());
  EXPECT_TRUE(runs[3].Format.fontUnderline());
  EXPECT_EQ(runs[4].Text, "line");
  EXPECT_FALSE(runs[4].Format.fontUnderline());
  EXPECT_TRUE(runs[5].Format.fontStrikeOut());
  EXPECT_EQ(runs[6].Format.fontPointSize(), 20.0);
  // The colour table starts with an empty entry, so \\cf1 is the first listed colour and \\cf2 is
  // the second, 0,0,128.
  EXPECT_EQ(runs[6].Format.foreground().color(), QColor(255, 0, 0));
  // The name of font 1 is written in \\' escapes and read in the code page of its \\fcharset204,
  // as in the text cases above.
  EXPECT_EQ(Family(runs[7].Format), QString::fromUtf8("\xD0\x90\xD1\x80\xD0\xB8\xD0\xB0\xD0\xBB"));
  EXPECT_EQ(runs[7].Format.foreground().color(), QColor(0, 0, 128));
  EXPECT_EQ(runs[8].Text, "all");
  EXPECT_TRUE(runs[8].Format.fontWeight() == QFont::Bold && runs[8].Format.fontItalic() &&
              runs[8].Format.fontUnderline());
  // \\plain clears bold, italic and underline. Of the two blanks after it, the first ends the
  // control word and the second is text.
  EXPECT_EQ(runs[9].Text, " reset");
  EXPECT_FALSE(runs[9].Format.fontWeight() == QFont::Bold || runs[9].Format.fontItalic() ||
               runs[9].Format.fontUnderline());
}

TEST(RtfReaderTest, ParagraphAlignment) {
  QTextDocument document;
  // \\pard returns a paragraph to the default left alignment, while \\qc, \\qr and \\qj set
  // centred, right and justified.
  LoadRichText(document, "{\\rtf1\\qc centred\\par\\pard left\\par\\qr right\\par\\pard\\qj just}");
  ASSERT_EQ(document.blockCount(), 4);
  EXPECT_EQ(document.findBlockByNumber(0).blockFormat().alignment(), Qt::AlignHCenter);
  EXPECT_EQ(document.findBlockByNumber(1).blockFormat().alignment(), Qt::AlignLeft);
  EXPECT_EQ(document.findBlockByNumber(2).blockFormat().alignment(), Qt::AlignRight);
  EXPECT_EQ(document.findBlockByNumber(3).blockFormat().alignment(), Qt::AlignJustify);
}

TEST(RtfRoundTripTest, WrittenDocumentReadsBackTheSame) {
  QTextDocument original;
  QTextCursor cursor(&original);
  QTextCharFormat plain;
  plain.setFontFamilies(QStringList{"DejaVu Sans"});
  plain.setFontPointSize(11);
  QTextCharFormat bold = plain;
  bold.setFontWeight(QFont::Bold);
  QTextCharFormat fancy = plain;
  fancy.setFontFamilies(QStringList{QString::fromUtf8("Caf\xC3\xA9 Serif")});
  fancy.setFontItalic(true);
  fancy.setFontUnderline(true);
  fancy.setFontStrikeOut(true);
  // 17.5 points is 35 half points, so this size fits RTF's half-point unit exactly.
  fancy.setFontPointSize(17.5);
  fancy.setForeground(QColor(10, 200, 30));
  // Braces and backslashes must be escaped on writing, or the reader would take them as groups and
  // control words.
  cursor.insertText("Plain {braces} and \\backslash\\ ", plain);
  cursor.insertText("bold", bold);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  cursor.insertBlock(centred);
  // Text outside 7-bit ASCII, along with a tab and a line separator, must be written as escapes
  // that read back unchanged.
  cursor.insertText(QString::fromUtf8("\xC3\xA9t\xC3\xA9 \xD0\x9F\xD1\x80\xD0\xB8 \xE2\x82\xAC "
                                      "\xF0\x9F\x98\x80\ttab") +
                        QChar(QChar::LineSeparator) + "next line",
                    fancy);
  QTextBlockFormat left;
  left.setAlignment(Qt::AlignLeft);
  cursor.insertBlock(left);
  // This second block, with no text in it, makes an empty paragraph between the centred one and
  // the last one.
  cursor.insertBlock(left);
  cursor.insertText("after an empty paragraph", plain);

  const QByteArray rtf = SaveRichText(original);
  EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
  // RTF output must be 7-bit, so every character outside ASCII has to be escaped.
  for (char c : rtf)
    ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "RTF is 7-bit text";

  QTextDocument copy;
  LoadRichText(copy, rtf);
  EXPECT_EQ(copy.toRawText(), original.toRawText());
  ASSERT_EQ(copy.blockCount(), original.blockCount());
  for (int i = 0; i < original.blockCount(); ++i)
    EXPECT_EQ(copy.findBlockByNumber(i).blockFormat().alignment(),
              original.findBlockByNumber(i).blockFormat().alignment())
        << "block " << i;
  const std::vector<TRun> want = Runs(original);
  const std::vector<TRun> got = Runs(copy);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].Text, want[i].Text);
    EXPECT_EQ(Family(got[i].Format), Family(want[i].Format)) << i;
    EXPECT_EQ(got[i].Format.fontPointSize(), want[i].Format.fontPointSize()) << i;
    EXPECT_EQ(got[i].Format.fontWeight(), want[i].Format.fontWeight()) << i;
    EXPECT_EQ(got[i].Format.fontItalic(), want[i].Format.fontItalic()) << i;
    EXPECT_EQ(got[i].Format.fontUnderline(), want[i].Format.fontUnderline()) << i;
    EXPECT_EQ(got[i].Format.fontStrikeOut(), want[i].Format.fontStrikeOut()) << i;
    EXPECT_EQ(got[i].Format.foreground().color(), want[i].Format.foreground().color()) << i;
  }
  // The output depends only on content, so the document read back writes the same bytes as the one
  // built by hand.
  EXPECT_EQ(SaveRichText(copy), rtf) << "writing what was read gives the same RTF";
}

TEST(RtfRoundTripTest, EmptyDocument) {
  QTextDocument empty;
  QTextDocument copy;
  copy.setPlainText("old");
  // Loading replaces the earlier text, so the RTF of an empty document yields an empty document.
  LoadRichText(copy, SaveRichText(empty));
  EXPECT_TRUE(copy.isEmpty());
}
