/*
 * Checks two text helpers: ProtectLineComments, which rewrites each SQL line comment into a block
 * comment closed before the line break, and StoredIniText, which reduces a value to what the ini
 * class keeps. Quoted strings, quoted names, dollar-quoted bodies and block comments are copied
 * unchanged, and unterminated ones run to the end of the text.
 */
#include "conversion/sessions/SqlLineComments.h"

#include <gtest/gtest.h>

namespace {

TEST(ProtectLineComments, TurnsLineCommentsIntoBlockComments) {
  const struct {
    const char *sql;
    const char *expected;
  } cases[] = {
      {"id > 5", "id > 5"},
      {"id > 5 -- big\nand id < 9", "id > 5 /* big */\nand id < 9"},
      {"id > 5 --big\r\nand id < 9", "id > 5 /*big */\r\nand id < 9"},
      {"a --x\rb", "a /*x */\rb"},
      {"id > 5 -- last", "id > 5 /* last */"},
      {"--\nid = 1", "/* */\nid = 1"},
      {"-- one\n-- two\nid = 1", "/* one */\n/* two */\nid = 1"},
      // Nothing inside the comment may end it early or open a nested one.
      {"a -- x */ y\nb", "a /* x * / y */\nb"},
      {"a -- x /* y\nb", "a /* x / * y */\nb"},
      {"a -- */\nb", "a /* * / */\nb"},
      {"a --/*/\nb", "a /* / * / */\nb"},
      {"a --*\nb", "a /* * */\nb"},
      {"a -- ends in /\nb", "a /* ends in / */\nb"},
      // Dashes that are no comment stay.
      {"name = 'a--b'\nand x = 1", "name = 'a--b'\nand x = 1"},
      {"name = 'it''s -- fine'", "name = 'it''s -- fine'"},
      {"name = E'it\\'s -- fine' -- c\nand 1=1", "name = E'it\\'s -- fine' /* c */\nand 1=1"},
      {"\"col--x\" = 1 -- c\nand 2=2", "\"col--x\" = 1 /* c */\nand 2=2"},
      {"\"a\"\"--\" = 1", "\"a\"\"--\" = 1"},
      {"x = $$ -- kept\n$$ -- c\nand y", "x = $$ -- kept\n$$ /* c */\nand y"},
      {"x = $t$ $$ -- kept $t$ -- c\nz", "x = $t$ $$ -- kept $t$ /* c */\nz"},
      {"/* outer /* inner -- kept */ -- kept */ -- c\nz",
       "/* outer /* inner -- kept */ -- kept */ /* c */\nz"},
      // A parameter or an identifier with "$" opens no dollar quote.
      {"a$b$ = 1 -- c\nz", "a$b$ = 1 /* c */\nz"},
      {"x = $1 -- c\nz", "x = $1 /* c */\nz"},
      {"5--3\n+1", "5/*3 */\n+1"},
      // Unterminated constructs are copied as they are.
      {"name = 'open -- no end", "name = 'open -- no end"},
      {"/* open -- no end", "/* open -- no end"},
      {"caf\xC3\xA9 -- \xC3\xBC\nx", "caf\xC3\xA9 /* \xC3\xBC */\nx"},
  };
  for (const auto &c : cases) {
    const QString sql = QString::fromUtf8(c.sql);
    const QString result = ProtectLineComments(sql);
    EXPECT_EQ(result, QString::fromUtf8(c.expected)) << c.sql;
    // The output holds no line comment left to convert, so a second pass must return it unchanged.
    EXPECT_EQ(ProtectLineComments(result), result) << "second pass of " << c.sql;
  }
}

// Each line break, CRLF included, becomes one blank, so two breaks give two blanks; blanks and
// tabs at both ends are trimmed.
TEST(StoredIniText, MirrorsWhatTheIniClassKeeps) {
  const struct {
    const char *value;
    const char *stored;
  } cases[] = {
      {"a\r\nb", "a b"},          {"a\rb", "a b"}, {"a\nb", "a b"},
      {"a\n\nb", "a  b"},         {"  a  ", "a"},  {"\ta\t", "a"},
      {"\r\na\r\n", "a"},         {"", ""},        {"a = b", "a = b"},
      {"\xC2\xA0x", "\xC2\xA0x"}, // a non-breaking space is no blank
  };
  for (const auto &c : cases)
    EXPECT_EQ(StoredIniText(QString::fromUtf8(c.value)), QString::fromUtf8(c.stored)) << c.value;
}

} // namespace
