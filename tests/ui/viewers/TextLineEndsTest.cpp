// The text page's way from a value to its editor and back: every value that
// is UTF-8 text comes back byte for byte, other bytes are told, and an edit
// changes only the line ends the user typed.

#include "ui/viewers/TextLineEnds.h"

#include <QPlainTextEdit>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Spaced hex, so a failing comparison shows each byte.
std::string Hex(const QByteArray &bytes) {
  return bytes.toHex(' ').toStdString();
}

TEST(TextLineEndsTest, UTF8TextComesBackByteForByte) {
  // Covers empty text, each line end and their mixes, a byte-order mark, Unicode separators and
  // non-characters that a text document may take as paragraph ends, a NUL with a tab, and
  // four-byte UTF-8.
  const QByteArray values[] = {
      QByteArray("", 0),
      "one line",
      "LF\nends\n",
      "CR LF\r\nends\r\n",
      "CR\rends\r",
      "mixed\r\nLF\nCR\rCR LF\r\n",
      "\r\n\r\n\n\n\r\r",
      "\r\r\n\n",
      "\xEF\xBB\xBF"
      "after a byte-order mark",
      "no-break\xC2\xA0space, line\xE2\x80\xA8separator",
      "paragraph\xE2\x80\xA9separator",
      "non-characters \xEF\xB7\x90 and \xEF\xB7\x91 end paragraphs too",
      QByteArray("a\0b\tc", 5),
      "emoji \xF0\x9F\x98\x80, \xC3\xA9t\xC3\xA9",
  };
  for (const QByteArray &value : values) {
    QTextDocument document;
    // A fresh document for each value, so nothing from the value before carries over.
    TTextLineEnds lineEnds(&document);
    // Load returns an empty QString on success, otherwise the reason why the value is not editable
    // as text.
    EXPECT_EQ(lineEnds.Load(value), QString()) << Hex(value);
    EXPECT_EQ(Hex(lineEnds.Bytes()), Hex(value));
  }
}

TEST(TextLineEndsTest, BytesThatAreNoUTF8TextAreTold) {
  // Invalid UTF-8: a Latin-1 byte, FF FE, an encoded surrogate, an overlong form and a sequence
  // that is cut off.
  const QByteArray values[] = {
      "Latin-1 caf\xE9",   "\xFF\xFE\x00",     "a surrogate \xED\xA0\x80",
      "overlong \xC0\xAF", "cut off \xE2\x82",
  };
  for (const QByteArray &value : values) {
    QTextDocument document;
    TTextLineEnds lineEnds(&document);
    EXPECT_EQ(lineEnds.Load(value).toStdString(), "it holds bytes that are not UTF-8 text")
        << Hex(value);
  }
}

// Keys pressed in the editor at a position of its text (paragraph breaks
// counting one).
struct TEdit {
  const char *Name;
  QByteArray Value;
  // Position counts each paragraph break as one character, whatever bytes end the line.
  int Position;
  std::function<void(QPlainTextEdit &)> Keys;
  QByteArray Expected;
};

void Press(QPlainTextEdit &editor, Qt::Key key) {
  QTest::keyClick(&editor, key);
}

// Worked example: in "aa\r\nb\nc\n" LF is used twice and CR LF once, so Enter adds LF. In
// "a\rb\nc" CR and LF are used once each, so the first one, CR, wins.
TEST(TextLineEndsTest, OnlyTheLineEndsTypedAreNew) {
  const TEdit edits[] = {
      {"a character typed", "a\r\nb\nc\r", 3, [](auto &e) { QTest::keyClicks(&e, "x"); },
       "a\r\nbx\nc\r"},
      {"a line split, the value using LF most", "aa\r\nb\nc\n", 1,
       [](auto &e) { Press(e, Qt::Key_Return); }, "a\na\r\nb\nc\n"},
      {"a line split, the value using CR LF most", "aa\nb\r\nc\r\n", 2,
       [](auto &e) { Press(e, Qt::Key_Return); }, "aa\r\n\nb\r\nc\r\n"},
      {"a new line in a value of one line", "abc", 3, [](auto &e) { Press(e, Qt::Key_Return); },
       "abc\n"},
      {"equally used ends: the first in the value", "a\rb\nc", 5,
       [](auto &e) { Press(e, Qt::Key_Return); }, "a\rb\nc\r"},
      {"two lines joined keep the second's end", "a\r\nb\nc", 2,
       [](auto &e) { Press(e, Qt::Key_Backspace); }, "ab\nc"},
      {"a split undone", "aa\rb\n", 1,
       [](auto &e) {
         Press(e, Qt::Key_Return);
         e.undo();
       },
       "aa\rb\n"},
      {"words replaced in one edit, as Replace All does", "cat\r\ndog\ncat\r", 0,
       [](auto &e) {
         // One edit block makes all the replacements a single change, as Replace All does.
         QTextCursor edit(e.document());
         edit.beginEditBlock();
         for (QTextCursor found = e.document()->find("cat"); !found.isNull();
              found = e.document()->find("cat", found))
           found.insertText("lion");
         edit.endEditBlock();
       },
       "lion\r\ndog\nlion\r"},
      {"lines typed over a selection", "aa\r\nbb\rcc", 1,
       [](auto &e) {
         // From position 1 this selects "a", the break and "b". Its CR LF goes with the typing,
         // and the new line takes CR LF, the first of the two ends used once each.
         for (int i = 0; i < 3; ++i)
           QTest::keyClick(&e, Qt::Key_Right, Qt::ShiftModifier);
         QTest::keyClicks(&e, "x");
         Press(e, Qt::Key_Return);
         QTest::keyClicks(&e, "y");
       },
       "ax\r\nyb\rcc"},
  };
  for (const TEdit &edit : edits) {
    SCOPED_TRACE(edit.Name);
    QPlainTextEdit editor;
    // The line-end tracker watches the editor's own document, so the key presses below reach it.
    TTextLineEnds lineEnds(editor.document());
    ASSERT_EQ(lineEnds.Load(edit.Value), QString());
    QTextCursor cursor = editor.textCursor();
    // Placed through the cursor, so typing starts at the case's position.
    cursor.setPosition(edit.Position);
    editor.setTextCursor(cursor);
    edit.Keys(editor);
    EXPECT_EQ(Hex(lineEnds.Bytes()), Hex(edit.Expected)) << edit.Name;
  }
}

} // namespace
