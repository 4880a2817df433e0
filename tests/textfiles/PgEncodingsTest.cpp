// The characters of PostgreSQL's client encodings, read here as the server
// converts them and written so that the server reads them back: every one-
// and two-byte sequence (and the longer forms of some), beside the server's
// convert_from of the same bytes.

#include "textfiles/PgEncodings.h"
#include "support/TestEnv.h"

#include <QStringDecoder>
#include <gtest/gtest.h>

using namespace testenv;

namespace {

// The sequences to try, as SQL yielding a bytea column b.
const char *const OneAndTwoBytes =
    "select decode(lpad(to_hex(i), 2, '0'), 'hex') from generate_series(128, 255) i "
    "union all select decode(lpad(to_hex(i), 2, '0') || lpad(to_hex(j), 2, '0'), 'hex') "
    "from generate_series(129, 254) i, generate_series(33, 254) j";
// A letter before each byte: no converter may join the two into one character.
const char *const AfterALetter =
    "select decode('61' || lpad(to_hex(i), 2, '0'), 'hex') from generate_series(128, 255) i";
const char *const EucThirdPlane =
    "select decode('8f' || lpad(to_hex(i), 2, '0') || lpad(to_hex(j), 2, '0'), 'hex') "
    "from generate_series(161, 254) i, generate_series(161, 254) j";
const char *const Gb18030FourBytes =
    "select decode(lead || to_hex(48 + a) || to_hex(b) || to_hex(48 + c), 'hex') "
    "from unnest(array['81', '82', '84', '90', 'e3']) lead, generate_series(0, 9) a, "
    "generate_series(129, 254) b, generate_series(0, 9) c";
const char *const EucTwSecondPlane =
    "select decode('8ea2' || to_hex(i) || to_hex(j), 'hex') "
    "from generate_series(161, 254) i, generate_series(161, 254) j";

struct TEncodingCase {
  const char *encoding;
  QList<const char *> sequences;
};

const TEncodingCase Cases[] = {
    {"LATIN1", {AfterALetter}},
    {"LATIN2", {AfterALetter}},
    {"LATIN9", {AfterALetter}},
    {"ISO_8859_7", {AfterALetter}},
    {"WIN1250", {AfterALetter}},
    {"WIN1251", {AfterALetter}},
    {"WIN1252", {AfterALetter}},
    {"WIN1255", {AfterALetter}},
    {"WIN1258", {AfterALetter}},
    {"WIN866", {AfterALetter}},
    {"WIN874", {AfterALetter}},
    {"KOI8R", {AfterALetter}},
    {"KOI8U", {AfterALetter}},
    {"EUC_JP", {OneAndTwoBytes, EucThirdPlane}},
    {"EUC_JIS_2004", {OneAndTwoBytes, EucThirdPlane}},
    {"EUC_KR", {OneAndTwoBytes}},
    {"EUC_CN", {OneAndTwoBytes}},
    {"EUC_TW", {OneAndTwoBytes, EucTwSecondPlane}},
    {"SJIS", {OneAndTwoBytes}},
    {"SHIFT_JIS_2004", {OneAndTwoBytes}},
    {"BIG5", {OneAndTwoBytes}},
    {"GBK", {OneAndTwoBytes}},
    {"UHC", {OneAndTwoBytes}},
    {"GB18030", {OneAndTwoBytes, Gb18030FourBytes}},
    {"JOHAB", {OneAndTwoBytes}},
};

class PgEncodingsTest : public PgSchemaTest {
protected:
  static void SetUpTestSuite() {
    PgSchemaTest::SetUpTestSuite();
    // The server's answer for each sequence, or null where it refuses it.
    Admin().Exec("create function pg_temp.from_enc(b bytea, e name) returns text language plpgsql "
                 "as $$ begin return convert_from(b, e); exception when others then return null; "
                 "end $$");
    Admin().Exec("create function pg_temp.to_enc(t text, e name) returns bytea language plpgsql "
                 "as $$ begin return convert_to(t, e); exception when others then return null; "
                 "end $$");
  }

  // Rows of the bytes' hex, the server's text (empty where it refuses them),
  // whether the server writes that text back, and its bytes then, apart by \x01.
  static QList<QByteArray> ServerRows(const char *encoding, const char *sequences) {
    return Admin().Column(
        QString("select concat_ws(chr(1), encode(b, 'hex'), coalesce(t, ''), coalesce(t is not "
                "null and pg_temp.to_enc(t, '%1') is not null, false)::text, "
                "coalesce(encode(pg_temp.to_enc(t, '%1'), 'hex'), '')) "
                "from (select b, pg_temp.from_enc(b, '%1') t from (%2) s(b)) s")
            .arg(encoding, sequences));
  }
};

} // namespace

TEST_F(PgEncodingsTest, ReadsAndWritesEachCharacterAsTheServerDoes) {
  for (const TEncodingCase &c : Cases) {
    QStringList faults;
    qsizetype tried = 0;
    for (const char *sequences : c.sequences)
      for (const QByteArray &row : ServerRows(c.encoding, sequences)) {
        const QList<QByteArray> fields = row.split('\x01');
        const QByteArray bytes = QByteArray::fromHex(fields[0]);
        const bool refused = fields[1].isEmpty();
        const QString serverText =
            QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom)
                .decode(fields[1]);
        const TPgDecoded decoded = DecodePg(bytes, c.encoding);
        ++tried;
        if (refused != (decoded.Bad >= 0) || (!refused && decoded.Text != serverText)) {
          faults << QString("%1 read as \"%2\"%3, the server: %4")
                        .arg(QString(fields[0]), decoded.Text, decoded.Bad >= 0 ? " (refused)" : "",
                             refused ? "refused" : "\"" + serverText + "\"");
          continue;
        }
        if (refused || fields[2] != "true")
          continue;
        // Written back, the text must be bytes the server reads as that text
        // (where it holds two forms of a character, either will do).
        const TPgEncoded encoded = EncodePg(serverText, c.encoding);
        const TPgDecoded back = DecodePg(encoded.Bytes, c.encoding);
        if (encoded.Bad >= 0 || back.Bad >= 0 || back.Text != serverText)
          faults << QString("\"%1\" written as %2, the server: %3")
                        .arg(serverText, QString(encoded.Bytes.toHex()), QString(fields[3]));
      }
    EXPECT_GT(tried, 0) << c.encoding;
    EXPECT_TRUE(faults.isEmpty()) << c.encoding << ": " << faults.size() << " faults, "
                                  << faults.mid(0, 8).join("; ").toStdString();
  }
}
