/*
 * Table-driven checks of the import rules that need no server. They cover how a file name becomes
 * a key, which numeric keys pass, and how folder values are cut. They also cover how a text file's
 * bytes become the UTF-8 text stored, and how insert and update statements and their parameter
 * slots are built. Each case gives an input and the exact output expected, and the streamed name
 * or path tells which case failed.
 */
#include "conversion/import/LobImportRules.h"
#include "platform/core/Exception.h"

#include <gtest/gtest.h>

namespace {

// The key is the name up to its first dot, or the whole name with includeExt, but a numeric key
// never keeps its extension; .hidden gives an empty key and 04.03.2021.bin gives 04.
TEST(LobImportRulesTest, KeyOfName) {
  struct {
    const char *name;
    bool numeric;
    bool includeExt;
    const char *key;
  } cases[] = {
      {"7.bin", true, false, "7"},
      {"7.bin", true, true, "7"}, // a numeric key never keeps its extension
      {"a.b.txt", false, false, "a"},
      {"report.2020.pdf", false, true, "report.2020.pdf"},
      {"report.2020.pdf", false, false, "report"},
      {"README", false, false, "README"},
      {"README", true, false, "README"},
      {".hidden", false, false, ""},
      {"04.03.2021.bin", false, false, "04"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ImportKeyOfName(QString::fromUtf8(c.name), c.numeric, c.includeExt),
              QString::fromUtf8(c.key))
        << c.name;
}

// Underscores are dropped and leading zeros kept, so 007 stays 007. 9223372036854775807 is the
// largest signed 64-bit value, and one more is refused.
TEST(LobImportRulesTest, NumericKeys) {
  struct {
    const char *key;
    const char *value;
  } good[] = {{"7", "7"},
              {"1_000", "1000"},
              {"-12", "-12"},
              {"007", "007"},
              {"9223372036854775807", "9223372036854775807"}};
  for (const auto &c : good)
    EXPECT_EQ(NumericImportKey(QString::fromUtf8(c.key), QStringLiteral("id")),
              QString::fromUtf8(c.value));

  // Empty, spaced, exponent, hex and trailing-letter keys all get the same message, naming the key
  // and the field.
  const char *bad[] = {"abc", "", "_", "1e3", "0x10", " 7", "9223372036854775808", "12a"};
  for (const char *key : bad) {
    try {
      NumericImportKey(QString::fromUtf8(key), QStringLiteral("id"));
      ADD_FAILURE() << "accepted " << key;
    } catch (const EQuenbyError &e) {
      EXPECT_EQ(
          e.Message(),
          QStringLiteral("\"%1\" can not insert to field \"id\"").arg(QString::fromUtf8(key)));
    }
  }
}

// A load folder loses its trailing separator and any doubled ones, but the root stays /.
TEST(LobImportRulesTest, FolderValues) {
  EXPECT_EQ(CleanLoadFolder(QStringLiteral("/in/x/")), QStringLiteral("/in/x"));
  EXPECT_EQ(CleanLoadFolder(QStringLiteral("/in//x")), QStringLiteral("/in/x"));
  EXPECT_EQ(CleanLoadFolder(QStringLiteral("/")), QStringLiteral("/"));
  EXPECT_EQ(CleanLoadFolder(QString()), QString());

  struct {
    const char *path;
    bool last;
    const char *value;
  } cases[] = {
      {"/in/x/y/a.pdf", false, "/in/x/y"},
      {"/in/x/y/a.pdf", true, "y"},
      {"/in//a.pdf", false, "/in"},
      {"/in//a.pdf", true, "in"},
      {"/a.pdf", false, "/"},
      {"/a.pdf", true, "/"},
      {"in/a.pdf", false, "in"},
      {"a.pdf", false, ""},
  };
  // With last false the value is the cleaned parent path, and with last true only its final name.
  // A file in the root gives / both ways, and a bare file name gives an empty value.
  for (const auto &c : cases)
    EXPECT_EQ(ImportFolderValue(QString::fromUtf8(c.path), c.last), QString::fromUtf8(c.value))
        << c.path << " " << c.last;
}

TEST(LobImportRulesTest, TextLobBytesKeepTheTextAsItIs) {
  const QByteArray nonAscii = QStringLiteral("Grüße, ſchön — 東京\n").toUtf8();
  struct {
    const char *what;
    QByteArray file;
    QByteArray stored;
    // Defaults to UTF-8, so only the cases read another way name their coding.
    TTextFileCoding coding = TTextFileCoding::Utf8; // what the file was read as
  } cases[] = {
      {"empty", QByteArray(), QByteArray()},
      {"LF kept", "a\nb\n", "a\nb\n"},
      {"CR LF kept", "a\r\nb", "a\r\nb"},
      {"lone CR kept", "a\rb", "a\rb"},
      {"UTF-8 unchanged", nonAscii, nonAscii},
      {"UTF-8 BOM dropped", "\xEF\xBB\xBF" + nonAscii, nonAscii},
      {"UTF-8 BOM alone", "\xEF\xBB\xBF", QByteArray()},
      {"UTF-16 LE BOM",
       QByteArray("\xFF\xFE"
                  "a\0\xFC\0\n\0",
                  8),
       "a\xC3\xBC\n", TTextFileCoding::Utf16LE},
      {"UTF-16 BE BOM",
       QByteArray("\xFE\xFF"
                  "\0a\0\xFC\0\n",
                  8),
       "a\xC3\xBC\n", TTextFileCoding::Utf16BE},
      {"UTF-16 LE without BOM", QByteArray("a\0b\0c\0", 6), "abc", TTextFileCoding::Utf16LE},
      {"code page 1252", "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC", TTextFileCoding::Windows1252},
      {"code page 1252 ending in a byte above 7F", "caf\xE9", "caf\xC3\xA9",
       TTextFileCoding::Windows1252},
      {"UTF-8 with a stray byte keeps its characters", "caf\xC3\xA9 and a stray \xE9 byte",
       "caf\xC3\xA9 and a stray \xC3\xA9 byte", TTextFileCoding::Utf8WithStrayBytes},
      {"stray bytes at the end and between characters", "\xC3\xA9\x93\xE2\x82\xAC\xC3",
       "\xC3\xA9\xE2\x80\x9C\xE2\x82\xAC\xC3\x83", TTextFileCoding::Utf8WithStrayBytes},
      {"UTF-8 BOM, then no UTF-8",
       "\xEF\xBB\xBF"
       "caf\xE9",
       "caf\xC3\xA9", TTextFileCoding::Windows1252},
  };
  // 0x80 is the euro sign in code page 1252, hence E2 82 AC. With stray bytes, each byte that is
  // not UTF-8 is read as 1252, so 93 becomes “ and a final C3 becomes Ã.
  for (const auto &c : cases) {
    EXPECT_EQ(TextLobBytes(c.file), c.stored)
        << c.what << ": " << TextLobBytes(c.file).toHex(' ').constData();
    // A BOM followed by bytes that are not UTF-8 falls back to 1252, and the BOM is still dropped.
    EXPECT_EQ(ReadTextLob(c.file).Coding, c.coding) << c.what;
  }
}

// Wraps a name in double quotes and doubles any quotes inside, so da"ta becomes "da""ta".
QString Quote(const QString &name) {
  QString inner = name;
  inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + inner + QLatin1Char('"');
}

// Columns come as name, LOB, extension, folder, and an empty extension or folder column is left
// out of the statement.
TEST(LobImportRulesTest, Statements) {
  using S = TImportSlot;
  const QString table = QStringLiteral("\"s\".\"t\"");
  struct {
    TImportColumns columns;
    bool update;
    const char *sql;
    // One row's slots: an insert of several rows takes them again row after row.
    QList<S> params;
    // The number of rows one insert carries; the placeholders keep counting, so three rows of two
    // give $1 to $6.
    int rows = 1;
  } cases[] = {
      {{"id", "data", "", ""},
       false,
       R"(insert into "s"."t" ("id","data") values ($1,$2))",
       {S::Name, S::Lob}},
      {{"id", "data", "ext", "dir"},
       false,
       R"(insert into "s"."t" ("id","data","ext","dir") values ($1,$2,$3,$4))",
       {S::Name, S::Lob, S::Extension, S::Folder}},
      {{"id", "data", "", "dir"},
       false,
       R"(insert into "s"."t" ("id","data","dir") values ($1,$2,$3))",
       {S::Name, S::Lob, S::Folder}},
      {{"Key Name", "da\"ta", "", ""},
       true,
       R"(update "s"."t" set "da""ta" = $1 where "Key Name" = $2)",
       {S::Lob, S::Name}},
      {{"name", "data", "ext", "dir"},
       true,
       R"(update "s"."t" set "data" = $1,"ext" = $2,"dir" = $3 where "name" = $4)",
       {S::Lob, S::Extension, S::Folder, S::Name}},
      {{"id", "data", "", ""},
       false,
       R"(insert into "s"."t" ("id","data") values ($1,$2),($3,$4),($5,$6))",
       {S::Name, S::Lob},
       3},
      {{"id", "data", "ext", "dir"},
       false,
       R"(insert into "s"."t" ("id","data","ext","dir") values ($1,$2,$3,$4),($5,$6,$7,$8))",
       {S::Name, S::Lob, S::Extension, S::Folder},
       2},
  };
  for (const auto &c : cases) {
    const TImportStatement statement =
        BuildImportStatement(c.columns, table, c.update, Quote, c.rows);
    EXPECT_EQ(statement.Sql, QString::fromUtf8(c.sql)) << statement.Sql.toStdString();
    // An insert's slots follow its column order, while an update puts the key's slot last, after
    // the set columns.
    EXPECT_EQ(statement.Params, c.params) << c.sql;
  }
}

} // namespace
