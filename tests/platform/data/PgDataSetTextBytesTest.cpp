// Text values travel as the bytes they are: a value read, shown, edited and
// posted keeps a leading byte-order mark and a lone CR, whether it is a field,
// the key a post or a whole-value read finds the row by, or a long value held
// as its start.
#include "DataFixture.h"
#include "platform/data/PgDataSet.h"
#include "platform/data/PgDataSetModel.h"

#include <QSet>

namespace {

const QByteArray Bom("\xEF\xBB\xBF");
const QByteArray Long(70000, 'x');

class TextBytesTest : public DataTest {
protected:
  static void SetUpTestSuite() {
    DataTest::SetUpTestSuite();
    for (const QString &sql : {
             QString("CREATE TABLE @bt (id int PRIMARY KEY, v text, n int)"),
             QString("CREATE TABLE @bk (k text PRIMARY KEY, v text)"),
             QString("CREATE TABLE @bn (v text)"),
         })
      Admin().Exec(Q(sql));
  }

  static QString Q(const QString &sql) { return QString(sql).replace("@", Schema() + "."); }
  // The text whose UTF-8 form is bytes, as a literal that leaves them as they are.
  static QString Literal(const QByteArray &bytes) {
    return QString("convert_from('\\x%1'::bytea, 'UTF8')").arg(QString::fromLatin1(bytes.toHex()));
  }
  static QByteArray StoredBytes(const QString &sql) {
    return QByteArray::fromHex(Admin().Value(Q(sql)));
  }

  TPgDataSet Data{Conn};
};

struct TValueCase {
  const char *Name;
  QByteArray Held;
  QByteArray Typed;
};

const TValueCase ValueCases[] = {
    {"a mark before lines", Bom + "BOM body\r\nline 2", Bom + "BOM body\r\nline 3"},
    {"a lone CR", "one\rtwo", "one\rthree"},
    {"a mark alone", Bom, Bom + Bom},
    {"a long value after a mark", Bom + Long, Bom + "short\r"},
    {"no mark, a mark typed", "plain", Bom + "plain"},
};

} // namespace

TEST_F(TextBytesTest, ATextFieldIsReadShownAndPostedByteForByte) {
  for (const TValueCase &c : ValueCases) {
    SCOPED_TRACE(c.Name);
    Admin().Exec(Q("TRUNCATE @bt"));
    Admin().Exec(Q("INSERT INTO @bt VALUES (1, %1, 0)").arg(Literal(c.Held)));
    Data.Open(Q("select * from @bt"));
    ASSERT_TRUE(Data.CanModify()) << Data.ReadOnlyReason().toStdString();
    EXPECT_EQ(Data.Value(0, 1), c.Held);
    TPgDataSetModel model(Data);
    if (Data.IsComplete(0, 1)) {
      // The cell's editor holds the mark; closing it unchanged changes nothing.
      const QModelIndex cell = model.index(0, 1);
      const QString shown = model.data(cell, Qt::EditRole).toString();
      EXPECT_EQ(shown.toUtf8(), c.Held);
      EXPECT_TRUE(model.setData(cell, shown));
      EXPECT_FALSE(Data.Modified());
    }
    // Another field of the row posts by the key alone; then the value itself.
    Data.SetValue(2, "1");
    EXPECT_NO_THROW(Data.Post());
    Data.SetValue(1, c.Typed);
    EXPECT_NO_THROW(Data.Post());
    EXPECT_EQ(Data.HeldValue(0, 1), c.Typed);
    EXPECT_EQ(StoredBytes("SELECT encode(convert_to(v, 'UTF8'), 'hex') FROM @bt"), c.Typed);
    // A new row keeps what was typed too.
    Data.Append();
    Data.SetValue(0, "2");
    Data.SetValue(1, c.Held);
    EXPECT_NO_THROW(Data.Post());
    EXPECT_EQ(StoredBytes("SELECT encode(convert_to(v, 'UTF8'), 'hex') FROM @bt WHERE id = 2"),
              c.Held);
    Data.Close();
  }
}

TEST_F(TextBytesTest, ATextKeyFindsItsRowForAWholeValueAndAPost) {
  const QByteArray keys[] = {Bom + "key", "key\r", Bom + "\r"};
  for (const QByteArray &key : keys) {
    SCOPED_TRACE(key.toHex().toStdString());
    Admin().Exec(Q("TRUNCATE @bk"));
    Admin().Exec(Q("INSERT INTO @bk VALUES (%1, %2)").arg(Literal(key), Literal(Bom + Long)));
    Data.Open(Q("select * from @bk"));
    ASSERT_TRUE(Data.CanModify()) << Data.ReadOnlyReason().toStdString();
    EXPECT_EQ(Data.HeldValue(0, 0), key);
    // The long value is held as its start and read whole by the row's key.
    ASSERT_FALSE(Data.IsComplete(0, 1));
    EXPECT_EQ(Data.Value(0, 1), Bom + Long);
    Data.SetValue(1, Bom + "new");
    EXPECT_NO_THROW(Data.Post());
    // The key itself moves the row by its old bytes.
    Data.SetValue(0, key + Bom);
    EXPECT_NO_THROW(Data.Post());
    EXPECT_EQ(StoredBytes("SELECT encode(convert_to(k || '|' || v, 'UTF8'), 'hex') FROM @bk"),
              key + Bom + "|" + Bom + "new");
    Data.Close();
  }
}

TEST_F(TextBytesTest, PagesByATextKeyReadEachRowOnce) {
  Admin().Exec(Q("TRUNCATE @bk"));
  Admin().Exec(Q("INSERT INTO @bk SELECT %1 || lpad(g::text, 4, '0'), 'v' FROM "
                 "generate_series(1, 450) g")
                   .arg(Literal(Bom)));
  Data.Open(Q("select * from @bk"));
  Data.FetchAll();
  ASSERT_EQ(Data.FetchedCount(), 450);
  QSet<QByteArray> seen;
  for (qint64 row = 0; row < Data.FetchedCount(); ++row) {
    EXPECT_TRUE(Data.HeldValue(row, 0).startsWith(Bom));
    seen.insert(Data.HeldValue(row, 0));
  }
  EXPECT_EQ(seen.size(), 450);
  Data.Close();
}

TEST_F(TextBytesTest, AKeylessRowsLongValueAfterAMarkIsReadWholeByItsAddress) {
  Admin().Exec(Q("TRUNCATE @bn"));
  Admin().Exec(Q("INSERT INTO @bn VALUES (%1)").arg(Literal(Bom + Long + "\r")));
  Data.Open(Q("select * from @bn"));
  ASSERT_FALSE(Data.IsComplete(0, 0));
  EXPECT_EQ(Data.Value(0, 0), Bom + Long + "\r");
  Data.Close();
}
