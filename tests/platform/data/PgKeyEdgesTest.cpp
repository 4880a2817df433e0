// Keys the type sweep does not make: equality that is not identity (a
// case-insensitive collation, 0 and -0, NaN), a domain over a composite,
// columns named like what the program's own statements use, and settings or
// labels changed between the read and the post. Each table is read whole:
// every row once, a post changes the row shown and no other, a delete takes
// that row alone, or the post is refused.
#include "DataFixture.h"
#include "platform/data/PgDataSet.h"

#include <QSet>

namespace {

struct TEdgeCase {
  const char *Name;
  const char *Setup;   // run by the suite's owner before the table is made ("@" is the schema)
  const char *Columns; // the table's columns besides tag and n, with its key
  const char *Values;  // the select list of row g (1..Rows) for those columns
  int Rows;
  const char *Between = ""; // run on the program's session between the read and the post
};

const TEdgeCase EdgeCases[] = {
    {"a key under a case-insensitive collation",
     "CREATE COLLATION IF NOT EXISTS @ci (provider = icu, locale = 'und-u-ks-level2', "
     "deterministic = false)",
     "k text COLLATE @ci PRIMARY KEY",
     "CASE WHEN g % 2 = 0 THEN upper('key' || g) ELSE 'key' || g END", 60},
    {"floats equal to zero, infinities and NaN", "", "k float8 PRIMARY KEY",
     "(ARRAY['-0', 'NaN', 'Infinity', '-Infinity', '1e-320', '-1e-320'])[g]::float8", 6},
    {"numeric NaN, negative zero and scales", "", "k numeric PRIMARY KEY",
     "(ARRAY['NaN', '-0.000', '1.5', '-1.50001', '1e-30'])[g]::numeric", 5},
    {"a domain over a composite",
     "CREATE TYPE @pair AS (a int, b timestamptz); "
     "CREATE DOMAIN @dpair AS @pair CHECK ((VALUE).a > 0)",
     "k @dpair PRIMARY KEY", "ROW(g % 3 + 1, now() + g * interval '1 us')::@pair", 40},
    {"columns named like the page's own parts", "",
     "pgq_row int, \"ключ\" text COLLATE \"C\", \"a\"\"b%1\" timestamptz, "
     "\"octet_length\" text, PRIMARY KEY (pgq_row, \"ключ\", \"a\"\"b%1\")",
     "g % 2, 'é' || g % 3, timestamptz '2026-01-01' + g * interval '1 us', 'x'", 30},
    {"an interval key read under one IntervalStyle and posted under another", "",
     "k interval PRIMARY KEY", "interval '1 day' + g * interval '1 hour 1 us'", 40,
     "SET IntervalStyle = 'iso_8601'; SET DateStyle = 'German'"},
    {"an instant key posted after the zone changed", "", "k timestamptz PRIMARY KEY",
     "timestamptz '2026-12-13 00:00+08' + g * interval '10 min 1 us'", 40,
     "SET TimeZone = 'Asia/Jakarta'; SET DateStyle = 'SQL, DMY'"},
    {"a float array key posted with fewer digits", "", "k float8[] PRIMARY KEY",
     "ARRAY[1 + g * 2 ^ (-52)]", 40, "SET extra_float_digits = 0"},
};

class KeyEdgesTest : public DataTest {
protected:
  void TearDown() override {
    Data.Close();
    Conn.Exec("RESET ALL");
    DataTest::TearDown();
  }

  static QString Q(const QString &sql) { return QString(sql).replace("@", Schema() + "."); }
  static QByteArray Server(const QString &sql) { return Admin().Value(Q(sql)); }

  static void MakeTable(const TEdgeCase &edge) {
    Admin().Exec(Q("DROP TABLE IF EXISTS @t"));
    for (const QString &sql : QString(edge.Setup).split("; ", Qt::SkipEmptyParts))
      Admin().Exec(Q(sql));
    Admin().Exec(Q(QString("CREATE TABLE @t (%1, tag int, n int)").arg(edge.Columns)));
    Admin().Exec(Q(QString("INSERT INTO @t SELECT %1, g, 7 FROM generate_series(1, %2) g")
                       .arg(edge.Values)
                       .arg(edge.Rows)));
  }

  qint64 RowOfTag(int tag) {
    const int at = Data.FieldIndex("tag");
    for (qint64 row = 0; row < Data.FetchedCount(); ++row)
      if (Data.HeldValue(row, at) == QByteArray::number(tag))
        return row;
    return -1;
  }

  TPgDataSet Data{Conn};
};

TEST_F(KeyEdgesTest, KeysWhoseEqualityIsNotIdentityReachTheirOwnRow) {
  for (const TEdgeCase &edge : EdgeCases) {
    SCOPED_TRACE(edge.Name);
    MakeTable(edge);
    Conn.Exec("RESET ALL");
    try {
      Data.Open(Q("select * from @t"));
      ASSERT_TRUE(Data.CanModify()) << Data.ReadOnlyReason().toStdString();
      Data.FetchAll();
      EXPECT_EQ(Data.FetchedCount(), edge.Rows);
      QSet<QByteArray> tags;
      for (qint64 row = 0; row < Data.FetchedCount(); ++row)
        tags.insert(Data.HeldValue(row, Data.FieldIndex("tag")));
      EXPECT_EQ(tags.size(), edge.Rows);
      for (const QString &sql : QString(edge.Between).split("; ", Qt::SkipEmptyParts))
        Conn.Exec(sql);
      for (const int tag : {2, edge.Rows - 1}) {
        Data.MoveTo(RowOfTag(tag));
        Data.SetValue(Data.FieldIndex("n"), QByteArray::number(30 + tag));
        Data.Post();
        EXPECT_EQ(Server(QString("SELECT n FROM @t WHERE tag = %1").arg(tag)),
                  QByteArray::number(30 + tag));
      }
      EXPECT_EQ(Server("SELECT count(*) FROM @t WHERE n <> 7"), "2");
      Data.MoveTo(RowOfTag(1));
      Data.Delete();
      EXPECT_EQ(Server("SELECT string_agg(tag::text, ',' ORDER BY tag) FROM @t WHERE tag < 3"),
                "2");
    } catch (const EQuenbyError &error) {
      ADD_FAILURE() << error.Message().toStdString();
    }
    Data.Close();
  }
}

} // namespace

namespace {

// A keyless row the user's own transaction wrote is found by a digest of the
// row as read: settings that print its values otherwise before its long
// value is read leave it the same row.
TEST_F(KeyEdgesTest, AKeylessRowOfTheUsersTransactionIsItsOwnWhateverThePrintingSettingsSince) {
  const char *const changes[] = {
      "SET TimeZone = 'Asia/Jakarta'; SET DateStyle = 'SQL, DMY'",
      "SET extra_float_digits = 0; SET IntervalStyle = 'sql_standard'",
      "SET bytea_output = 'escape'; SET lc_monetary = 'C'",
  };
  for (const char *change : changes) {
    SCOPED_TRACE(change);
    Conn.Exec("RESET ALL");
    Conn.Exec("BEGIN");
    Conn.Exec(Q("CREATE TABLE @kl (at timestamptz, f float8, i interval, b bytea, note text)"));
    Conn.Exec(Q("INSERT INTO @kl SELECT now() + g * interval '1 us', 1 + g * 2 ^ (-52), g * "
                "interval '1 day 1 us', int4send(g), repeat('x', 70000) || g FROM "
                "generate_series(1, 3) g"));
    Data.Open(Q("select * from @kl"));
    ASSERT_EQ(Data.FetchedCount(), 3);
    for (const QString &sql : QString(change).split("; "))
      Conn.Exec(sql);
    for (qint64 row = 0; row < 3; ++row) {
      try {
        EXPECT_EQ(Data.Value(row, 4).right(1), QByteArray::number(row + 1));
      } catch (const EQuenbyError &error) {
        ADD_FAILURE() << error.Message().toStdString();
      }
    }
    Data.Close();
    Conn.Exec("ROLLBACK");
  }
}

} // namespace
