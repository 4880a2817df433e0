// How an .sql file's bytes become the editor's text, and how the text becomes
// bytes again: by its mark or content until its own statements set
// client_encoding, then in the encoding they name; refused with the place
// named where the bytes are no text there.

#include "textfiles/SqlFileText.h"
#include "platform/core/Exception.h"
#include "textfiles/PgEncodings.h"

#include <gtest/gtest.h>

namespace {

using R = TSqlFileReading;

// Reading is the file's own reading, before any statement switches the encoding; bom says whether
// a byte-order mark was found.
struct TReadCase {
  const char *what;
  QByteArray bytes;
  const char *text; // UTF-8 of the expected text
  R reading;
  bool bom;
  // Only the count of notes is checked, not their text.
  int notes;
};

// Cases with a SET still expect Utf8 as their reading when the text before the switch is UTF-8.
const TReadCase ReadCases[] = {
    {"plain UTF-8", "select 'caf\xC3\xA9';", "select 'caf\xC3\xA9';", R::Utf8, false, 0},
    {"UTF-8 mark removed", "\xEF\xBB\xBFselect 'caf\xC3\xA9';", "select 'caf\xC3\xA9';", R::Utf8,
     true, 0},
    {"stray byte in a comment keeps the UTF-8",
     "insert into t values (1, 'caf\xC3\xA9');\n-- a stray byte: \xE9\ninsert into t values (2, "
     "'na\xC3\xAFve');\n",
     "insert into t values (1, 'caf\xC3\xA9');\n-- a stray byte: \xC3\xA9\ninsert into t values "
     "(2, 'na\xC3\xAFve');\n",
     R::Utf8WithStrayBytes, false, 1},
    {"stray byte after a mark", "\xEF\xBB\xBF-- \x93q\x94\nselect '\xC3\xA9';",
     "-- \xE2\x80\x9Cq\xE2\x80\x9D\nselect '\xC3\xA9';", R::Utf8WithStrayBytes, true, 1},
    {"a mark, then only Windows-1252", "\xEF\xBB\xBF-- \x93q\x94\nselect 1;",
     "-- \xE2\x80\x9Cq\xE2\x80\x9D\nselect 1;", R::Windows1252, true, 1},
    {"no multi-byte UTF-8 at all is Windows-1252", "select 'caf\xE9 \x80';",
     "select 'caf\xC3\xA9 \xE2\x82\xAC';", R::Windows1252, false, 1},
    {"LATIN2 after its SET", "SET client_encoding = 'LATIN2';\nselect '\xA3\xF3\x64\xBC';",
     "SET client_encoding = 'LATIN2';\nselect '\xC5\x81\xC3\xB3\x64\xC5\xBA';", R::Utf8, false, 1},
    {"LATIN1 bytes that are valid UTF-8 read as LATIN1",
     "SET client_encoding = 'LATIN1';\nselect '\xC3\xA9t\xC3\xA9';",
     "SET client_encoding = 'LATIN1';\nselect '\xC3\x83\xC2\xA9t\xC3\x83\xC2\xA9';", R::Utf8, false,
     1},
    {"the text before the SET keeps its own reading",
     "-- caf\xC3\xA9\nset names latin1; select '\xE9';",
     "-- caf\xC3\xA9\nset names latin1; select '\xC3\xA9';", R::Utf8, false, 1},
    {"set_config and an alias", "select set_config('client_encoding', 'iso-8859-5', false);\xB0",
     "select set_config('client_encoding', 'iso-8859-5', false);\xD0\x90", R::Utf8, false, 1},
    {"two switches, then back to UTF8",
     "set client_encoding to win1251; select '\xC0'; SET client_encoding TO \"UTF8\"; select "
     "'\xC3\xA9';",
     "set client_encoding to win1251; select '\xD0\x90'; SET client_encoding TO \"UTF8\"; select "
     "'\xC3\xA9';",
     R::Utf8, false, 1},
    {"RESET goes back to the file's own reading",
     "set client_encoding = 'LATIN1'; select '\xE9'; reset client_encoding; select '\xC3\xA9';",
     "set client_encoding = 'LATIN1'; select '\xC3\xA9'; reset client_encoding; select "
     "'\xC3\xA9';",
     R::Utf8, false, 1},
    {"psql's \\encoding line", "\\encoding LATIN1\nselect '\xE9';",
     "\\encoding LATIN1\nselect '\xC3\xA9';", R::Utf8, false, 1},
    {"a SET inside a string or comment is no switch",
     "select 'set client_encoding = latin1;'; -- set names latin1;\nselect 'caf\xC3\xA9';",
     "select 'set client_encoding = latin1;'; -- set names latin1;\nselect 'caf\xC3\xA9';", R::Utf8,
     false, 0},
    {"EUC_JP", "SET client_encoding = 'EUC_JP';\nselect '\xC6\xFC\xCB\xDC';",
     "SET client_encoding = 'EUC_JP';\nselect '\xE6\x97\xA5\xE6\x9C\xAC';", R::Utf8, false, 1},
    {"SQL_ASCII reads UTF-8", "SET client_encoding = 'SQL_ASCII';\nselect 'caf\xC3\xA9';",
     "SET client_encoding = 'SQL_ASCII';\nselect 'caf\xC3\xA9';", R::Utf8, false, 0},
    {"comments inside the SET",
     "select '\xC3\xA9'; SET /* c */ client_encoding -- c\n= 'LATIN1' /* c */;\nselect '\xE9';",
     "select '\xC3\xA9'; SET /* c */ client_encoding -- c\n= 'LATIN1' /* c */;\nselect '\xC3\xA9';",
     R::Utf8, false, 1},
    // psql's session keeps a SET made in a transaction block only if the block
    // commits, and a SET LOCAL only to the block's end; outside a block SET
    // LOCAL does nothing.
    {"SET LOCAL lasts to the end of its block",
     "select '\xC3\xA9'; begin; set local client_encoding = 'LATIN1'; select '\xE9'; commit; "
     "select '\xC3\xA9';",
     "select '\xC3\xA9'; begin; set local client_encoding = 'LATIN1'; select '\xC3\xA9'; commit; "
     "select '\xC3\xA9';",
     R::Utf8, false, 1},
    {"SET LOCAL outside a block does nothing",
     "set local client_encoding = 'LATIN1';\nselect 'caf\xC3\xA9';",
     "set local client_encoding = 'LATIN1';\nselect 'caf\xC3\xA9';", R::Utf8, false, 0},
    {"a SET rolled back",
     "BEGIN; SET client_encoding = 'LATIN1'; select '\xE9'; ROLLBACK; select '\xC3\xA9';",
     "BEGIN; SET client_encoding = 'LATIN1'; select '\xC3\xA9'; ROLLBACK; select '\xC3\xA9';",
     R::Utf8, false, 1},
    {"a SET committed stays",
     "start transaction; set client_encoding = 'LATIN1'; end; select '\xE9';",
     "start transaction; set client_encoding = 'LATIN1'; end; select '\xC3\xA9';", R::Utf8, false,
     1},
    {"a SET undone back to its savepoint",
     "begin; savepoint s; set client_encoding = 'LATIN1'; select '\xE9'; rollback to savepoint s; "
     "select '\xC3\xA9'; commit;",
     "begin; savepoint s; set client_encoding = 'LATIN1'; select '\xC3\xA9'; rollback to savepoint "
     "s; select '\xC3\xA9'; commit;",
     R::Utf8, false, 1},
    {"a block after a comment, undone to a savepoint in other words",
     "-- open a block\nBEGIN WORK; SAVEPOINT s; SET client_encoding TO latin1; select '\xE9'; "
     "ROLLBACK WORK TO SAVEPOINT s; select '\xC3\xA9'; COMMIT;",
     "-- open a block\nBEGIN WORK; SAVEPOINT s; SET client_encoding TO latin1; select '\xC3\xA9'; "
     "ROLLBACK WORK TO SAVEPOINT s; select '\xC3\xA9'; COMMIT;",
     R::Utf8, false, 1},
    {"a function's body sets nothing until the function runs",
     "create function f() returns text language sql as $f$ select set_config('client_encoding', "
     "'LATIN1', false) $f$;\nselect 'caf\xC3\xA9';",
     "create function f() returns text language sql as $f$ select set_config('client_encoding', "
     "'LATIN1', false) $f$;\nselect 'caf\xC3\xA9';",
     R::Utf8, false, 0},
    {"a DO block runs its set_config",
     "do $$ begin perform set_config('client_encoding', 'LATIN1', false); end $$;\nselect '\xE9';",
     "do $$ begin perform set_config('client_encoding', 'LATIN1', false); end $$;\nselect "
     "'\xC3\xA9';",
     R::Utf8, false, 1},
    {"a DO block runs its SETs, the last staying",
     "select 'caf\xC3\xA9'; do $$ begin set client_encoding = 'KOI8R'; set client_encoding = "
     "'LATIN1'; end $$;\nselect '\xE9';",
     "select 'caf\xC3\xA9'; do $$ begin set client_encoding = 'KOI8R'; set client_encoding = "
     "'LATIN1'; end $$;\nselect "
     "'\xC3\xA9';",
     R::Utf8, false, 1},
    {"a DO block's EXECUTE of a SET",
     "select 'caf\xC3\xA9'; do $$ begin execute 'set client_encoding to ''WIN1251'''; end $$;\n"
     "select '\xC0';",
     "select 'caf\xC3\xA9'; do $$ begin execute 'set client_encoding to ''WIN1251'''; end $$;\n"
     "select '\xD0\x90';",
     R::Utf8, false, 1},
    {"psql's \\encoding with a quoted name", "\\encoding 'LATIN1'\nselect '\xE9';",
     "\\encoding 'LATIN1'\nselect '\xC3\xA9';", R::Utf8, false, 1},
    {"a local set_config in a block over a session SET",
     "set client_encoding = 'WIN1251'; begin; select set_config('client_encoding', 'LATIN1', "
     "true); select '\xE9'; abort; select '\xC0';",
     "set client_encoding = 'WIN1251'; begin; select set_config('client_encoding', 'LATIN1', "
     "true); select '\xC3\xA9'; abort; select '\xD0\x90';",
     R::Utf8, false, 3},
};

TEST(SqlFileText, ReadsAsPsqlSends) {
  for (const TReadCase &c : ReadCases) {
    SCOPED_TRACE(c.what);
    // The name passed is the one the notes and refusals quote.
    const TSqlFileText file = ReadSqlBytes(c.bytes, "f.sql");
    EXPECT_EQ(file.Text, QString::fromUtf8(c.text));
    // The reading reported stays the file's own one, even where later statements switched to
    // another encoding.
    EXPECT_EQ(file.Form.Reading, c.reading);
    EXPECT_EQ(file.Form.Bom, c.bom);
    EXPECT_EQ(file.Notes.size(), c.notes) << file.Notes.join("\n").toStdString();
    // What is read is written back byte for byte, also when written anew from
    // its text rather than from the bytes kept while it is unchanged.
    TSqlFileForm anew = file.Form;
    // Only the kept bytes and the digest are cleared; the reading, the mark and the rest of the
    // form stay.
    anew.Bytes.clear();
    anew.TextDigest.clear();
    const TSqlFileBytes saved = SqlFileBytes(file.Text, anew);
    // An empty Refusal means the text was accepted.
    EXPECT_EQ(saved.Refusal, QString());
    // A stray byte is read into a character that is written back as UTF-8, so those files cannot
    // match byte for byte; instead they must read back to the same text and be valid UTF-8.
    if (file.Form.Reading != R::Utf8WithStrayBytes) {
      EXPECT_EQ(saved.Bytes.toHex(), c.bytes.toHex());
    } else {
      EXPECT_EQ(ReadSqlBytes(saved.Bytes, "f.sql").Text, file.Text);
      // With a mark, the first three bytes are skipped before the check.
      EXPECT_TRUE(saved.Bytes.mid(file.Form.Bom ? 3 : 0).isValidUtf8());
    }
  }
}

TEST(SqlFileText, StrayByteNoteTellsWhereAndIsNotTheLatin1Note) {
  // Columns count characters, not bytes: in "-- caf", a two-byte character, then a space, the
  // stray byte is the ninth character, so the note says column 9.
  const TSqlFileText stray = ReadSqlBytes("select 1;\n-- caf\xC3\xA9 \xE9\n", "f.sql");
  ASSERT_EQ(stray.Notes.size(), 1);
  EXPECT_TRUE(stray.Notes[0].contains("UTF-8 but for 1 stray byte(s)"))
      << stray.Notes[0].toStdString();
  EXPECT_TRUE(stray.Notes[0].contains("line 2, column 9")) << stray.Notes[0].toStdString();
  // The note for several stray bytes names where the first one is.
  const TSqlFileText first = ReadSqlBytes("--\xE9\nselect 'caf\xC3\xA9';", "f.sql");
  EXPECT_TRUE(first.Notes[0].contains("the first at line 1, column 3:"))
      << first.Notes[0].toStdString();
  const TSqlFileText latin = ReadSqlBytes("select 'caf\xE9';", "f.sql");
  // A file read as Windows-1252 gets its own note, quoting the name given to ReadSqlBytes.
  EXPECT_TRUE(latin.Notes[0].startsWith("The file \"f.sql\" is not UTF-8"));
}

// Says is a part the refusal's message must contain.
struct TRefusedCase {
  const char *what;
  QByteArray bytes;
  const char *says;
};

TEST(SqlFileText, RefusesWhatIsNoText) {
  const TRefusedCase cases[] = {
      {"NUL", QByteArray("select 1\0;", 10), "holds a NUL character"},
      {"invalid at the very start of a part", "SET client_encoding = 'UTF8';\xE9\nselect 1;",
       "at line 1, column 30, starting with 0xE9"},
      {"invalid on the first line of a part", "SET NAMES 'EUC_KR';\nselect 1; -- \xB0",
       "at line 2, column 14"},
      {"invalid UTF-8 after a SET to UTF8",
       "select 1;\nSET client_encoding = 'UTF8';\nselect '\xE9';",
       "no UTF8 text (the encoding its line 2 sets) at line 3, column 9, starting with 0xE9"},
      {"lines ended by a lone CR", "SET client_encoding = 'UTF8';\r-- a\r\nselect '\xE9';",
       "at line 3, column 9, starting with 0xE9"},
      {"a stray byte after a comment a CR ends is inside the statement",
       "select 'caf\xC3\xA9'; -- a comment\rselect '\xE9';",
       "stray byte 0xE9 at line 2, column 9, inside a statement"},
      // 0x835C is one SJIS character whose second byte reads as a backslash.
      {"\\' in an E'' string under a client-only encoding",
       "select E'\\''; SET client_encoding = 'SJIS';\nselect E'\x83\x5C', E'it\\'s';",
       "holds \\' inside an E'' string at line 2, column 18, where it is read as SJIS"},
      {"byte WIN1252 leaves undefined", "SET client_encoding = 'WIN1252';\n\x81",
       "no WIN1252 text"},
      {"unknown encoding", "SET client_encoding = 'KLINGON';",
       "\"KLINGON\", which PostgreSQL does not know"},
      {"encoding the platform lacks", "SET client_encoding = 'MULE_INTERNAL';",
       "MULE_INTERNAL, which this system cannot decode"},
      {"NUL in UTF-16", QByteArray("\xFF\xFEx\0\0\0", 6), "holds a NUL character"},
      {"a stray byte in a UTF-8 string", "select 'caf\xC3\xA9';\nselect 'x\xE9';",
       "a stray byte 0xE9 at line 2, column 10, inside a statement"},
      {"a stray byte in a statement without its ;", "-- caf\xC3\xA9\nselect 1 /* \x93 */",
       "0x93 at line 2, column 13, inside a statement"},
  };
  // Each case must throw EQuenbyError; a return counts as a failure, and the message is matched by
  // substring.
  for (const TRefusedCase &c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ReadSqlBytes(c.bytes, "f.sql");
      ADD_FAILURE() << "not refused";
    } catch (const EQuenbyError &e) {
      EXPECT_TRUE(e.Message().contains(c.says)) << e.Message().toStdString();
    }
  }
}

TEST(SqlFileText, SavingWhatTheEncodingCannotHoldIsRefusedWithThePlace) {
  // The SET makes the rest of the file LATIN1 text.
  const TSqlFileText file =
      ReadSqlBytes("SET client_encoding = 'LATIN1';\nselect '\xE9';", "f.sql");
  const QString typed = file.Text + QString::fromUtf8("\nselect 'Łódź';");
  const TSqlFileBytes refused = SqlFileBytes(typed, file.Form);
  // A refusal gives no bytes at all, not a partly encoded file.
  EXPECT_TRUE(refused.Bytes.isEmpty());
  EXPECT_TRUE(refused.Refusal.contains("line 3, column 9 holds \"Ł\", which LATIN1 cannot hold"))
      << refused.Refusal.toStdString();
  // As UTF-8 the statement names UTF8, and the file reads back as typed but for it.
  const QString utf8 = ClientEncodingsToUtf8(typed);
  EXPECT_TRUE(utf8.startsWith("SET client_encoding = 'UTF8';"));
  // Utf8FormOf turns the form into a UTF-8 one, so the converted text is accepted.
  const TSqlFileBytes saved = SqlFileBytes(utf8, Utf8FormOf(file.Form));
  EXPECT_EQ(saved.Refusal, QString());
  EXPECT_EQ(ReadSqlBytes(saved.Bytes, "f.sql").Text, utf8);

  // A Windows-1252 file whose new characters would read back as UTF-8.
  const TSqlFileText first = ReadSqlBytes("--\xE9\nselect 'caf\xC3\xA9';", "f.sql");
  EXPECT_TRUE(first.Notes[0].contains("the first at line 1, column 3:"))
      << first.Notes[0].toStdString();
  const TSqlFileText latin = ReadSqlBytes("select 'caf\xE9';", "f.sql");
  // Text that must still read as Windows-1252 is refused when the added characters' Windows-1252
  // bytes would form valid UTF-8.
  EXPECT_FALSE(SqlFileBytes(latin.Text + QString::fromUtf8("Ã©"), latin.Form).Refusal.isEmpty());
  // A character Windows-1252 has no byte for is refused as well.
  EXPECT_FALSE(SqlFileBytes(latin.Text + QString::fromUtf8("€ ś"), latin.Form).Refusal.isEmpty());
}

// Spellings the server takes map to its own names; spellings it does not take give an empty name.
TEST(PgEncodings, NamesAsTheServerTakesThem) {
  const struct {
    const char *given;
    const char *name;
  } cases[] = {
      {"latin1", "LATIN1"},        {"ISO-8859-2", "LATIN2"}, {"iso_8859_5", "ISO_8859_5"},
      {"Windows-1250", "WIN1250"}, {"unicode", "UTF8"},      {"utf-8", "UTF8"},
      {"ShiftJIS", "SJIS"},        {"koi8", "KOI8R"},        {"euc_jis_2004", "EUC_JIS_2004"},
      {"sql_ascii", "SQL_ASCII"},  {"latin-11", ""},         {"utf16", ""}};
  for (const auto &c : cases)
    EXPECT_EQ(PgEncodingName(c.given), QString(c.name)) << c.given;
}

} // namespace
