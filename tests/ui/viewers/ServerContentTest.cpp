/*
 * Checks which viewer SelectFormByContent picks for values that really went through the PostgreSQL
 * server. Each case is stored in a table that SetUp recreates for every test, converted there to
 * text, xml or jsonb where the column asks for it, and read back as the TFieldContent that an
 * editor would get. The values therefore carry what the server does to them, such as an xml column
 * dropping its declaration. NULL cells become TFieldContent::Null of the column's type.
 */
#include "PictureFixture.h"

#include "support/TestEnv.h"
#include "ui/viewers/BlobDBViewFormSelector.h"

#include <gtest/gtest.h>

namespace {

using viewertest::Picture;

class ServerContentTest : public testenv::PgSchemaTest {
protected:
  // Stores the bytes in the column (through bytea, converted on the server)
  // and returns the value as the server gives it back.
  TFieldContent RoundTrip(qint64 id, const QString &column, const QByteArray *bytes) {
    const QString table = Schema() + ".vals";
    // A null pointer inserts only the id, so every value column of that row stays NULL.
    if (!bytes) {
      Admin().Exec(QString("INSERT INTO %1 (id) VALUES (%2)").arg(table).arg(id));
    } else {
      // Every value enters as bytea first; for other columns the server then converts it from
      // UTF-8 and casts it to the column's type.
      Admin().InsertBytes(table, "b", id, *bytes);
      if (column != "b")
        Admin().Exec(QString("UPDATE %1 SET %2 = convert_from(b, 'UTF8')::%3 WHERE id = %4")
                         .arg(table, column, ColumnType(column))
                         .arg(id));
    }
    // The bytea is read as base64 text and decoded at the end, so the bytes judged are exactly the
    // stored ones.
    const QString select = column == "b" ? "encode(b, 'base64')" : column;
    const QByteArray value =
        Admin().Value(QString("SELECT %1 FROM %2 WHERE id = %3").arg(select, table).arg(id));
    // Only column "b" gives a blob; t, x and j all give a wide memo.
    const TFieldType type = column == "b" ? ftBlob : ftWideMemo;
    if (value.isNull())
      return TFieldContent::Null(type);
    return TFieldContent::Of(type, column == "b" ? QByteArray::fromBase64(value) : value);
  }

  static QString ColumnType(const QString &column) {
    // "x" maps to xml, "j" to jsonb, and anything else (here "t") to text.
    return column == "x" ? "xml" : column == "j" ? "jsonb" : "text";
  }

  void SetUp() override {
    // Dropping and recreating the table means ids from an earlier test never collide.
    Admin().Exec(QString("DROP TABLE IF EXISTS %1.vals").arg(Schema()));
    Admin().Exec(
        QString("CREATE TABLE %1.vals (id bigint PRIMARY KEY, b bytea, t text, x xml, j jsonb)")
            .arg(Schema()));
  }
};

} // namespace

TEST_F(ServerContentTest, ValuesStoredOnTheServerOpenOnTheirPage) {
  const QByteArray png = Picture("PNG");
  const QByteArray jpeg = Picture("JPEG");
  const QByteArray random = testenv::RandomBytes(3000, 11);
  const QByteArray empty("", 0);
  const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello\\par}";
  const QByteArray xmlDeclared = "<?xml version=\"1.0\"?>\n<a>\n  <b>1</b>\n</a>\n";
  const QByteArray xmlCrLf = "<a>\r\n  <b>1</b>\r\n</a>\r\n";
  const QByteArray json = "{\"name\": \"x\", \"list\": [1, 2]}";
  const QByteArray html = "<!DOCTYPE html>\n<html><body><p>Hello</p></body></html>";
  const QByteArray text = "Just words,\nnothing else.";
  const struct {
    const char *Name;
    const char *Column;
    const QByteArray *Bytes;
    TViewerKind Expected;
  } cases[] = {
      {"bytea PNG", "b", &png, TViewerKind::Image},
      {"bytea JPEG", "b", &jpeg, TViewerKind::Image},
      {"bytea RTF", "b", &rtf, TViewerKind::Rich},
      {"bytea random", "b", &random, TViewerKind::Hex},
      {"bytea empty", "b", &empty, TViewerKind::Hex},
      {"bytea NULL", "b", nullptr, TViewerKind::Hex},
      {"text RTF", "t", &rtf, TViewerKind::Rich},
      {"text XML with declaration", "t", &xmlDeclared, TViewerKind::Xml},
      {"text XML without declaration, CR LF", "t", &xmlCrLf, TViewerKind::Xml},
      {"text JSON", "t", &json, TViewerKind::Json},
      {"text HTML", "t", &html, TViewerKind::Html},
      {"text plain", "t", &text, TViewerKind::Text},
      {"text empty", "t", &empty, TViewerKind::Text},
      {"text NULL", "t", nullptr, TViewerKind::Hex},
      {"xml CR LF", "x", &xmlCrLf, TViewerKind::Xml},
      // An xml column gives its document back without the declaration, and
      // the last line of this one ends in LF only: nothing in it says XML.
      {"xml with declaration, LF", "x", &xmlDeclared, TViewerKind::Text},
      {"jsonb", "j", &json, TViewerKind::Json},
  };
  qint64 id = 0;
  for (const auto &c : cases) {
    const TFieldContent field = RoundTrip(++id, c.Column, c.Bytes);
    // For bytea values, a failed round trip stops this case before its kind is judged.
    if (c.Bytes && QString(c.Column) == "b") {
      ASSERT_EQ(testenv::Sha256Hex(field.Bytes), testenv::Sha256Hex(*c.Bytes)) << c.Name;
    }
    // The kinds are compared as ints, so a mismatch prints readable numbers.
    EXPECT_EQ(static_cast<int>(SelectFormByContent(field)), static_cast<int>(c.Expected)) << c.Name;
  }
}
