// Keys of every make-up in the grid: pages read every row once and reach the
// table's end whatever the key's type, and a post or a whole value read by
// key reaches the row shown, also where keys print alike under the session's
// extra_float_digits. A keyless row's
// value is the very row version read, also inside the user's transaction.
#include "DataFixture.h"
#include "platform/data/PgDataSet.h"

#include <QSet>
#include <functional>

namespace {

class KeyTypesTest : public DataTest {
protected:
  static void SetUpTestSuite() {
    DataTest::SetUpTestSuite();
    for (const char *sql : {
             "CREATE DOMAIN @dfl AS float8",
             "CREATE TYPE @fpair AS (x float4, label text)",
             "CREATE TYPE @ipair AS (x int, y int)",
             "CREATE DOMAIN @dtx AS text",
             "CREATE TYPE @frange AS RANGE (subtype = float8)",
             "CREATE TABLE @hx (n int, v text)",
         })
      Admin().Exec(Q(sql));
  }

  void TearDown() override {
    Data.Close();
    if (Conn.InTransaction())
      Conn.Exec("ROLLBACK");
    DataTest::TearDown();
  }

  static QString Q(const QString &sql) { return QString(sql).replace("@", Schema() + "."); }

  // Installs an extension of the server's own contrib in public; false
  // where this server has none.
  static bool Extension(const char *name) {
    try {
      Admin().Exec(QString("CREATE EXTENSION IF NOT EXISTS %1 SCHEMA public").arg(name));
      return true;
    } catch (const std::exception &) {
      return false;
    }
  }
  static QByteArray Server(const QString &sql) { return Admin().Value(Q(sql)); }

  // A table t keyed by columns: tag (g), n (7) and a value v, long in every
  // row whose tag is a multiple of longEvery, for each g of the series.
  static void MakeTable(const QString &columns, const QString &keys, const QString &series,
                        int longEvery) {
    Admin().Exec(Q("DROP TABLE IF EXISTS @t"));
    Admin().Exec(Q(QString("CREATE TABLE @t (%1, tag int, n int, v text)").arg(columns)));
    Admin().Exec(Q(QString("INSERT INTO @t SELECT %1, g, 7, CASE WHEN g % %2 = 0 THEN "
                           "repeat('v', 70000) || g ELSE 'v' || g END FROM %3 g")
                       .arg(keys, QString::number(longEvery), series)));
  }

  static QByteArray LongValue(int tag) { return QByteArray(70000, 'v') + QByteArray::number(tag); }

  qint64 RowOf(const char *field, int value) {
    const int at = Data.FieldIndex(field);
    for (qint64 row = 0; row < Data.FetchedCount(); ++row)
      if (Data.HeldValue(row, at) == QByteArray::number(value))
        return row;
    ADD_FAILURE() << "no row with " << field << " = " << value;
    return 0;
  }

  // Every row of the table read once, and as many as it holds.
  void ExpectEveryRowOnce(int rows) {
    Data.FetchAll();
    EXPECT_EQ(Data.FetchedCount(), rows);
    QSet<QByteArray> tags;
    const int tag = Data.FieldIndex("tag");
    for (qint64 row = 0; row < Data.FetchedCount(); ++row)
      tags.insert(Data.HeldValue(row, tag));
    EXPECT_EQ(tags.size(), rows);
  }

  // The grid of the whole table t reads every row once, the whole value of
  // row valueTag is that row's own, and a post to row postTag changes it alone.
  void ExpectOwnRows(int rows, int valueTag, int postTag) {
    Data.Open(Q("select * from @t"));
    ASSERT_TRUE(Data.CanModify()) << Data.ReadOnlyReason().toStdString();
    ExpectEveryRowOnce(rows);
    EXPECT_EQ(Data.Value(RowOf("tag", valueTag), Data.FieldIndex("v")), LongValue(valueTag));
    Data.MoveTo(RowOf("tag", postTag));
    Data.SetValue(Data.FieldIndex("n"), "30");
    Data.Post();
    EXPECT_EQ(Server("SELECT string_agg(tag::text, ',') FROM @t WHERE n <> 7"),
              QByteArray::number(postTag));
    Data.Close();
  }

  TPgDataSet Data{Conn};
};

// Keys that hold floats: rows 3, 4 and 5 differ only past the digits that
// extra_float_digits 0 prints, row 9's key prints alone.
struct TInexactKey {
  const char *Name;
  const char *Type;
  const char *Key; // the key of row g
};

const TInexactKey InexactKeys[] = {
    {"float8", "float8", "1 + (g / 3) * 2 ^ (-20) + (g % 3) * 2 ^ (-52)"},
    {"float8[]", "float8[]", "ARRAY[1 + (g / 3) * 2 ^ (-20) + (g % 3) * 2 ^ (-52)]"},
    {"a domain over float8", "@dfl", "(1 + (g / 3) * 2 ^ (-20) + (g % 3) * 2 ^ (-52))::@dfl"},
    {"a composite holding a float4", "@fpair",
     "ROW((1 + (g % 3) * 2 ^ (-23))::float4, 'g' || g / 3)::@fpair"},
    {"a range of float8", "@frange", "@frange(1 + (g / 3) * 2 ^ (-20) + (g % 3) * 2 ^ (-52), 2)"},
};

TEST_F(KeyTypesTest, PostsAndValuesOfKeysThatPrintAlikeReachTheRowShown) {
  const char *const reads[] = {"select * from @t", "select * from @t order by tag"};
  for (const TInexactKey &key : InexactKeys)
    for (const char *digits : {"0", "1"})
      for (const char *read : reads) {
        SCOPED_TRACE(
            QString("%1, extra_float_digits %2, %3").arg(key.Name, digits, read).toStdString());
        MakeTable(QString("k %1 PRIMARY KEY").arg(key.Type), key.Key, "unnest('{3,4,5,9}'::int[])",
                  1);
        Conn.Exec(QString("SET extra_float_digits = %1").arg(digits));
        const bool alike = QByteArray(digits) == "0";
        Data.Open(Q(read));
        ASSERT_TRUE(Data.CanModify());
        ASSERT_EQ(Data.FetchedCount(), 4);
        if (alike) {
          ASSERT_EQ(Data.HeldValue(RowOf("tag", 3), 0), Data.HeldValue(RowOf("tag", 5), 0));
        }
        const int v = Data.FieldIndex("v");

        // The whole value of a row whose key prints like others'.
        EXPECT_EQ(Data.Value(RowOf("tag", 4), v), LongValue(4));
        EXPECT_EQ(Data.Value(RowOf("tag", 9), v), LongValue(9));

        // A post to such a row changes that row alone.
        Data.MoveTo(RowOf("tag", 5));
        Data.SetValue(Data.FieldIndex("n"), "30");
        Data.Post();
        EXPECT_EQ(Server("SELECT string_agg(tag || ':' || n, ',' ORDER BY tag) FROM @t"),
                  "3:7,4:7,5:30,9:7");
        Admin().Exec(Q("UPDATE @t SET n = 7"));

        // So does a delete.
        Data.MoveTo(RowOf("tag", 3));
        Data.Delete();
        EXPECT_EQ(Server("SELECT string_agg(tag::text, ',' ORDER BY tag) FROM @t"), "4,5,9");
        Data.MoveTo(RowOf("tag", 9));
        Data.SetValue(Data.FieldIndex("n"), "90");
        Data.Post();
        EXPECT_EQ(Server("SELECT n FROM @t WHERE tag = 9"), "90");
        EXPECT_EQ(Server("SELECT count(*) FROM @t WHERE n = 90"), "1");
        Data.Close();
        Conn.Exec("RESET extra_float_digits");
      }
}

TEST_F(KeyTypesTest, PagesOfKeysThatPrintAlikeReadEveryRowOnce) {
  Conn.Exec("SET extra_float_digits = 0");
  for (const TInexactKey &key : InexactKeys) {
    SCOPED_TRACE(key.Name);
    MakeTable(QString("k %1 PRIMARY KEY").arg(key.Type), key.Key, "generate_series(0, 999)", 1000);
    Data.Open(Q("select k, tag, n from @t"));
    ASSERT_TRUE(Data.CanModify());
    EXPECT_EQ(Data.RecordCount(), 1000);
    ExpectEveryRowOnce(1000);
    Data.Close();
  }
}

// A key some part of which has no binary form (seg has none) is found by its
// text as shown: where that text stands for several rows, a post, a delete
// and a whole value are refused for that reason, and nothing is written.
TEST_F(KeyTypesTest, AKeyWithoutABinaryFormIsFoundByItsTextOrRefusedWhenThatMatchesSeveral) {
  if (!Extension("seg"))
    GTEST_SKIP() << "the server has no seg extension";
  Admin().Exec(Q("CREATE TYPE @fseg AS (x float8, s public.seg)"));
  MakeTable("k @fseg PRIMARY KEY",
            "ROW(1 + (g / 3) * 2 ^ (-20) + (g % 3) * 2 ^ (-52), '1.5'::public.seg)::@fseg",
            "unnest('{3,4,5,9}'::int[])", 1);
  for (const char *digits : {"0", "1"}) {
    SCOPED_TRACE(QString("extra_float_digits %1").arg(digits).toStdString());
    Conn.Exec(QString("SET extra_float_digits = %1").arg(digits));
    const bool alike = QByteArray(digits) == "0";
    Data.Open(Q("select * from @t"));
    ASSERT_TRUE(Data.CanModify());
    ExpectEveryRowOnce(4);
    const int v = Data.FieldIndex("v");
    const auto refused = [&](const std::function<void()> &act) {
      try {
        act();
        EXPECT_FALSE(alike);
      } catch (const EQuenbyError &error) {
        EXPECT_TRUE(alike) << error.Message().toStdString();
        EXPECT_TRUE(error.Message().contains("print alike")) << error.Message().toStdString();
      }
    };
    refused([&] { EXPECT_EQ(Data.Value(RowOf("tag", 5), v), LongValue(5)); });
    Data.MoveTo(RowOf("tag", 5));
    Data.SetValue(Data.FieldIndex("n"), "30");
    refused([&] { Data.Post(); });
    if (alike)
      Data.Cancel();
    EXPECT_EQ(Server("SELECT string_agg(tag || ':' || n, ',' ORDER BY tag) FROM @t"),
              alike ? "3:7,4:7,5:7,9:7" : "3:7,4:7,5:30,9:7");
    Admin().Exec(Q("UPDATE @t SET n = 7"));
    // A key that prints alone reaches its row.
    Data.MoveTo(RowOf("tag", 9));
    Data.SetValue(Data.FieldIndex("n"), "90");
    Data.Post();
    EXPECT_EQ(Server("SELECT string_agg(tag::text, ',') FROM @t WHERE n = 90"), "9");
    Admin().Exec(Q("UPDATE @t SET n = 7"));
    Data.Close();
  }
  Conn.Exec("RESET extra_float_digits");
}

TEST_F(KeyTypesTest, EveryKeyTypePagesToTheEndAndPostsToItsRow) {
  const bool citext = Extension("citext");
  // No operator of an extension is found by its name alone.
  Conn.Exec("SET search_path = pg_catalog");
  const struct {
    const char *Name;
    const char *Columns;
    const char *Keys; // of row g
  } cases[] = {
      {"a composite", "k @ipair PRIMARY KEY", "ROW(g / 10, g % 10)::@ipair"},
      {"int[]", "k int[] PRIMARY KEY", "ARRAY[g / 10, g % 10]"},
      {"a domain over text", "k @dtx PRIMARY KEY", "('k ' || g)::@dtx"},
      {"a range", "k int4range PRIMARY KEY", "int4range(g, g + 1 + g % 3)"},
      {"an array of a composite", "k @ipair[] PRIMARY KEY", "ARRAY[ROW(g, 0)::@ipair]"},
      {"a composite and an array", "k @ipair, k2 int[], PRIMARY KEY (k, k2)",
       "ROW(g % 7, 0)::@ipair, ARRAY[g]"},
      // Pages order by the table's own key, never by an output column of
      // its name: a long-text field is read as an expression named after
      // it, and a field's length as one named octet_length.
      {"jsonb, whose text sorts otherwise", "k jsonb PRIMARY KEY", "to_jsonb(g)"},
      {"a key named octet_length", "\"octet_length\" int PRIMARY KEY", "g"},
      {"a key named substr", "substr text PRIMARY KEY", "'s' || g"},
      {"a key named as the page's own FROM item", "pgq_row int PRIMARY KEY", "g"},
      // Its case-insensitive order is not text's ('a1' < 'B1' < 'a2').
      {"a key of two schemas' operators", "k text, k2 public.citext, PRIMARY KEY (k2, k)",
       "'k' || g % 2, CASE WHEN g % 4 < 2 THEN 'a' ELSE 'B' END || lpad((g / 4)::text, 4, '0')"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    if (!citext && QByteArray(c.Columns).contains("citext"))
      continue;
    MakeTable(c.Columns, c.Keys, "generate_series(1, 500)", 100);
    ExpectOwnRows(500, 400, 450);
  }
  Conn.Exec("RESET search_path");
}

// A role that may not call the key type's binary output function reads,
// pages and posts all the same, finding rows by the key's text as shown.
TEST_F(KeyTypesTest, AKeyWhoseBinaryFormTheRoleMayNotReadIsFoundByItsText) {
  if (!Extension("hstore"))
    GTEST_SKIP() << "the server has no hstore extension";
  try {
    Admin().Exec("CREATE ROLE pgq_keys_reader");
  } catch (const std::exception &) {
    // Left by an earlier run: roles belong to the whole server.
  }
  MakeTable("k public.hstore PRIMARY KEY", "public.hstore('k', g::text)", "generate_series(1, 300)",
            100);
  for (const QString &sql : {QString("GRANT USAGE ON SCHEMA %1 TO pgq_keys_reader").arg(Schema()),
                             Q("GRANT SELECT, UPDATE, DELETE ON @t TO pgq_keys_reader"),
                             QString("REVOKE EXECUTE ON FUNCTION public.hstore_send(public.hstore) "
                                     "FROM PUBLIC")})
    Admin().Exec(sql);
  struct TRestore {
    ~TRestore() {
      Admin().Exec("GRANT EXECUTE ON FUNCTION public.hstore_send(public.hstore) TO PUBLIC");
    }
  } restore;
  Conn.Exec("SET ROLE pgq_keys_reader");
  ExpectOwnRows(300, 100, 150);
  Conn.Exec("RESET ROLE");
}

// Names are the table's, whatever they hold: a percent sign and a digit
// in a column's name are neither a placeholder nor an operator.
TEST_F(KeyTypesTest, ColumnsNamedLikePlaceholdersOpenPageAndPost) {
  Admin().Exec(Q("DROP TABLE IF EXISTS @pct"));
  Admin().Exec(Q("CREATE TABLE @pct (\"k%1\" int PRIMARY KEY, \"%2\" int, \"v%1%3\" text)"));
  Admin().Exec(Q("INSERT INTO @pct SELECT g, 7, CASE WHEN g % 100 = 0 THEN repeat('v', 70000) || "
                 "g ELSE 'v' || g END FROM generate_series(1, 500) g"));
  Data.Open(Q("select * from @pct"));
  ASSERT_TRUE(Data.CanModify());
  Data.FetchAll();
  EXPECT_EQ(Data.FetchedCount(), 500);
  const qint64 row = RowOf("k%1", 400);
  EXPECT_EQ(Data.Value(row, 2), LongValue(400));
  Data.MoveTo(row);
  Data.SetValue(1, "40");
  Data.SetValue(2, "new");
  Data.Post();
  EXPECT_EQ(Server("SELECT \"k%1\" || ':' || \"v%1%3\" FROM @pct WHERE \"%2\" <> 7"), "400:new");
}

// Keys whose btree class is declared for a family of types (record,
// anyrange, anyarray) are matched through their index all the same: a post,
// a whole value and a delete on a large table scan no table.
TEST_F(KeyTypesTest, APostToACompositeRangeOrArrayKeyFindsItsRowThroughTheKeysIndex) {
  const struct {
    const char *Name;
    const char *Type;
    const char *Key; // of row g
    const char *Include = "";
  } cases[] = {
      {"a composite", "@ipair", "ROW(g / 10, g % 10)::@ipair"},
      {"a range", "int4range", "int4range(g, g + 1 + g % 3)"},
      {"an array", "int[]", "ARRAY[g / 10, g % 10]"},
      // A column the key's index carries is no part of the key.
      {"a key whose index includes a column", "int", "g", " INCLUDE (tag)"},
  };
  const auto scans = [&] {
    return Conn
        .FirstValue(Q("SELECT seq_scan FROM pg_stat_xact_user_tables WHERE relid = "
                      "'@t'::regclass"))
        .value_or("?");
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    MakeTable(QString("k %1, PRIMARY KEY (k)%2").arg(c.Type, c.Include), c.Key,
              "generate_series(1, 100000)", 100);
    Admin().Exec(Q("ANALYZE @t"));
    // Inside the user's transaction, which counts the scans of its statements.
    Conn.Exec("BEGIN");
    Data.Open(Q("select * from @t"));
    ASSERT_TRUE(Data.CanModify());
    const QString before = scans();
    EXPECT_EQ(Data.Value(RowOf("tag", 100), Data.FieldIndex("v")), LongValue(100));
    Data.MoveTo(RowOf("tag", 150));
    Data.SetValue(Data.FieldIndex("n"), "15");
    Data.Post();
    Data.MoveTo(RowOf("tag", 160));
    Data.Delete();
    EXPECT_EQ(scans(), before);
    Data.Close();
    Conn.Exec("COMMIT");
    EXPECT_EQ(Server("SELECT string_agg(tag::text, ',') FROM @t WHERE n <> 7"), "150");
    EXPECT_EQ(Server("SELECT count(*) FROM @t"), "99999");
  }
}

TEST_F(KeyTypesTest, AKeylessRowEmptiedInPlaceInTheUsersTransactionIsItsOwnOrRefused) {
  const struct {
    const char *Name;
    const char *Table;
    const char *Begin; // the user's statement that makes the table's file new
  } cases[] = {
      {"truncated twice in one transaction", "@hx", "TRUNCATE @hx"},
      {"created in the transaction and truncated", "@hy", "CREATE TABLE @hy (n int, v text)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    Conn.Exec("BEGIN");
    Conn.Exec(Q(c.Begin));
    const QString fill = Q("INSERT INTO %1 SELECT g, repeat('v', 70000) || g FROM "
                           "generate_series(%2) g")
                             .arg(Q(c.Table));
    Conn.Exec(fill.arg("1, 5"));
    Data.Open(Q("select * from %1").arg(Q(c.Table)));
    ASSERT_EQ(Data.FetchedCount(), 5);
    ASSERT_FALSE(Data.CanModify());
    // Read as it is, the row's own value comes.
    EXPECT_EQ(Data.Value(RowOf("n", 1), 1), LongValue(1));
    // The same file, the same addresses, the same xmin: the rows in reverse.
    Conn.Exec(Q("TRUNCATE %1").arg(Q(c.Table)));
    Conn.Exec(fill.arg("5, 1, -1"));
    for (int n = 1; n <= 5; ++n) {
      SCOPED_TRACE(n);
      try {
        EXPECT_EQ(Data.Value(RowOf("n", n), 1), LongValue(n));
      } catch (const EQuenbyError &error) {
        EXPECT_TRUE(error.Message().contains("no longer where it was read"))
            << error.Message().toStdString();
      }
    }
    EXPECT_TRUE(Conn.InTransaction());
    Data.Close();
    Conn.Exec("ROLLBACK");
  }
}

} // namespace
