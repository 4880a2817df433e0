// Every type the server can key a table by, under settings that change how
// values print: pages read every row once, the count is the table's, a post
// changes the row shown and no other, a delete takes that row alone, and a
// whole value read by key is that row's own, and so is its save. Neighbouring keys differ in the
// last place their type holds (a microsecond, a float's last bit, a
// numeric's last digit), and several settings print keys that do not read
// back as themselves (a zone abbreviation taken for another zone, or one no
// list holds; floats with fewer digits than exact). Keyless rows the user's
// transaction wrote are found by a digest of their text as read.
#include "DataFixture.h"
#include "platform/data/PgDataSet.h"

#include <QSet>
#include <map>

namespace {

struct TKeyCase {
  const char *Covers; // the type in the catalog's btree classes it stands for
  const char *Type;   // the key column's type ("@" is the suite's schema)
  const char *Key;    // the key of row g (1..Rows)
  int Rows = 240;
};

// g microseconds past an instant, 10 minutes and 1 microsecond apart.
#define INSTANT "(timestamptz '2026-12-13 00:00+08' + g * interval '10 min 1 us')"

const TKeyCase KeyCases[] = {
    {"bit", "bit(12)", "g::bit(12)"},
    {"bool", "bool", "g = 2", 2},
    {"bpchar", "char(8)", "lpad(g::text, 8, '0')"},
    {"bytea", "bytea", "int4send(g)"},
    {"char", "\"char\"", "(g + 1)::\"char\"", 120},
    {"date", "date", "date '2026-12-13' + g"},
    {"float4", "float4", "(1 + g * 2 ^ (-23))::float4"},
    {"float8", "float8", "1 + g * 2 ^ (-52)"},
    {"inet", "inet", "('10.0.' || g / 256 || '.' || g % 256)::inet"},
    {"int2", "int2", "g::int2"},
    {"int4", "int4", "g"},
    {"int8", "int8", "g::int8 << 32"},
    {"interval", "interval", "interval '1 day' + g * interval '1 us'"},
    {"jsonb", "jsonb", "jsonb_build_object('k', 1 + g * 2 ^ (-52))"},
    {"macaddr", "macaddr",
     "('08:00:2b:01:' || lpad(to_hex(g / 256), 2, '0') || ':' || "
     "lpad(to_hex(g % 256), 2, '0'))::macaddr"},
    {"macaddr8", "macaddr8",
     "('08:00:2b:01:02:03:' || lpad(to_hex(g / 256), 2, '0') || ':' || "
     "lpad(to_hex(g % 256), 2, '0'))::macaddr8"},
    {"money", "money", "(g / 100.0)::numeric::money"},
    {"name", "name", "('n' || g)::name"},
    {"numeric", "numeric", "round(1 + g * 1e-20, 20 + g % 3)"},
    {"oid", "oid", "g::oid"},
    {"oidvector", "oidvector", "(g || ' ' || g + 1)::oidvector"},
    {"pg_lsn", "pg_lsn", "('0/' || to_hex(g))::pg_lsn"},
    {"text", "text", "'t' || g"},
    {"tid", "tid", "('(' || g / 10 || ',' || g % 10 || ')')::tid"},
    {"time", "time", "time '00:00' + g * interval '1 min 1 us'"},
    {"timestamp", "timestamp", INSTANT "::timestamp"},
    {"timestamptz", "timestamptz", INSTANT},
    {"timetz", "timetz", "(time '00:00' + g * interval '1 min 1 us')::timetz"},
    {"tsquery", "tsquery", "('w' || g)::tsquery"},
    {"tsvector", "tsvector", "('w' || g)::tsvector"},
    {"uuid", "uuid", "('00000000-0000-0000-0000-' || lpad(to_hex(g), 12, '0'))::uuid"},
    {"varbit", "varbit", "g::bit(12)::varbit"},
    {"xid8", "xid8", "g::text::xid8"},
    {"record", "@stamped", "ROW(g % 3, " INSTANT ")::@stamped"},
    {"anyarray", "timestamptz[]", "ARRAY[" INSTANT "]"},
    {"anyarray", "float8[]", "ARRAY[1, 1 + g * 2 ^ (-52)]"},
    {"anyenum", "@mood", "('m' || g)::@mood"},
    {"anyrange", "tstzrange", "tstzrange(" INSTANT ", " INSTANT " + interval '1 us')"},
    {"anyrange", "@frange", "@frange(1 + g * 2 ^ (-52), 2)"},
    {"anymultirange", "int4multirange", "int4multirange(int4range(g, g + 1 + g % 2))"},
    {"anymultirange", "tstzmultirange", "tstzmultirange(tstzrange(" INSTANT ", NULL))"},
    {"a domain", "@dstamp", INSTANT "::@dstamp"},
    // Types of the server's own extensions (installed by the suite where present).
    {"citext", "citext", "'Key' || g"},
    {"cube", "cube", "cube(1 + g * 2 ^ (-52))"},
    {"hstore", "hstore", "hstore('k', g::text)"},
    {"ltree", "ltree", "text2ltree('a.b' || g)"},
    // These have no binary form: they are found by their text as shown.
    {"seg", "seg", "(1 + g * 0.001)::text::seg"},
    {"ean13", "ean13", "@ean('0' || lpad(g::text, 11, '0'))::ean13"},
    {"isbn13", "isbn13", "@ean('978' || lpad(g::text, 9, '0'))::isbn13"},
    {"isbn", "isbn", "@ean('978' || lpad(g::text, 9, '0'))::ean13::isbn"},
    {"ismn13", "ismn13", "@ean('9790' || lpad(g::text, 8, '0'))::ismn13"},
    {"ismn", "ismn", "@ean('9790' || lpad(g::text, 8, '0'))::ean13::ismn"},
    {"issn13", "issn13", "@ean('977' || lpad(g::text, 7, '0') || '00')::issn13"},
    {"issn", "issn", "@ean('977' || lpad(g::text, 7, '0') || '00')::ean13::issn"},
    {"upc", "upc", "@ean('0' || lpad(g::text, 11, '0'))::ean13::upc"},
};

#undef INSTANT

// Keys whose equality is not identity (a case-insensitive collation, 0 and
// -0, NaN), a domain over a composite, columns named like the page's own
// parts, and settings that print the key otherwise changed between the read
// and the post.
struct TEdgeCase {
  const char *Name;
  const char *Setup;   // run by the suite's owner before the table is made ("@" is the schema)
  const char *Columns; // the table's columns besides tag and n, with its key
  const char *Values;  // the select list of row g (1..Rows) for those columns
  int Rows;
  const char *Between = ""; // run on the program's session between the read and the post
  const char *Drop = "";    // what Setup made that other tests must not meet ("@" as above)
};

const TEdgeCase EdgeCases[] = {
    {"a key under a case-insensitive collation",
     "CREATE COLLATION IF NOT EXISTS @ci (provider = icu, locale = 'und-u-ks-level2', "
     "deterministic = false)",
     "k text COLLATE @ci PRIMARY KEY",
     "CASE WHEN g % 2 = 0 THEN upper('key' || g) ELSE 'key' || g END", 450},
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
     "g % 2, 'é' || g % 3, timestamptz '2026-01-01' + g * interval '1 us', 'x'", 300},
    {"an interval key read under one IntervalStyle and posted under another", "",
     "k interval PRIMARY KEY", "interval '1 day' + g * interval '1 hour 1 us'", 40,
     "SET IntervalStyle = 'iso_8601'; SET DateStyle = 'German'"},
    {"an instant key posted after the zone changed", "", "k timestamptz PRIMARY KEY",
     "timestamptz '2026-12-13 00:00+08' + g * interval '10 min 1 us'", 40,
     "SET TimeZone = 'Asia/Jakarta'; SET DateStyle = 'SQL, DMY'"},
    {"a key longer than a shown value, compressed in its index", "", "k text PRIMARY KEY",
     "repeat('k', 100000) || g", 30},
    {"a key of a type whose operators only its own schema holds, beside an int",
     "CREATE TYPE @myint; "
     "CREATE FUNCTION @myin(cstring) RETURNS @myint AS 'int4in' LANGUAGE internal IMMUTABLE "
     "STRICT; "
     "CREATE FUNCTION @myout(@myint) RETURNS cstring AS 'int4out' LANGUAGE internal IMMUTABLE "
     "STRICT; "
     "CREATE FUNCTION @myrecv(internal) RETURNS @myint AS 'int4recv' LANGUAGE internal "
     "IMMUTABLE STRICT; "
     "CREATE FUNCTION @mysend(@myint) RETURNS bytea AS 'int4send' LANGUAGE internal IMMUTABLE "
     "STRICT; "
     "CREATE TYPE @myint (INPUT = @myin, OUTPUT = @myout, RECEIVE = @myrecv, SEND = @mysend, "
     "LIKE = int4); "
     "CREATE FUNCTION @mylt(@myint, @myint) RETURNS bool AS 'int4lt' LANGUAGE internal; "
     "CREATE FUNCTION @myle(@myint, @myint) RETURNS bool AS 'int4le' LANGUAGE internal; "
     "CREATE FUNCTION @myeq(@myint, @myint) RETURNS bool AS 'int4eq' LANGUAGE internal; "
     "CREATE FUNCTION @myge(@myint, @myint) RETURNS bool AS 'int4ge' LANGUAGE internal; "
     "CREATE FUNCTION @mygt(@myint, @myint) RETURNS bool AS 'int4gt' LANGUAGE internal; "
     "CREATE FUNCTION @mycmp(@myint, @myint) RETURNS int4 AS 'btint4cmp' LANGUAGE internal; "
     "CREATE OPERATOR @< (LEFTARG = @myint, RIGHTARG = @myint, FUNCTION = @mylt); "
     "CREATE OPERATOR @<= (LEFTARG = @myint, RIGHTARG = @myint, FUNCTION = @myle); "
     "CREATE OPERATOR @= (LEFTARG = @myint, RIGHTARG = @myint, FUNCTION = @myeq); "
     "CREATE OPERATOR @>= (LEFTARG = @myint, RIGHTARG = @myint, FUNCTION = @myge); "
     "CREATE OPERATOR @> (LEFTARG = @myint, RIGHTARG = @myint, FUNCTION = @mygt); "
     "CREATE OPERATOR CLASS @myops DEFAULT FOR TYPE @myint USING btree AS OPERATOR 1 @<, "
     "OPERATOR 2 @<=, OPERATOR 3 @=, OPERATOR 4 @>=, OPERATOR 5 @>, FUNCTION 1 @mycmp(@myint, "
     "@myint)",
     "k @myint, k2 int, PRIMARY KEY (k, k2)", "(g / 3)::text::@myint, g % 3", 600, "",
     // Its operators, named like the built-in ones, would make every statement comparing
     // with them look as if it might write.
     "DROP TYPE @myint CASCADE"},
    {"a float array key posted with fewer digits", "", "k float8[] PRIMARY KEY",
     "ARRAY[1 + g * 2 ^ (-52)]", 40, "SET extra_float_digits = 0"},
};

// Settings of the user's session; each key type is read under two of them.
// Asia/Shanghai prints CST (read back as US Central), Asia/Kolkata IST
// (Israel), Asia/Manila PST (US Pacific), Asia/Jakarta WIB (in no list).
const char *const Settings[] = {
    "SET DateStyle = 'SQL, DMY'; SET TimeZone = 'Asia/Shanghai'; SET extra_float_digits = 0",
    "SET DateStyle = 'Postgres, MDY'; SET TimeZone = 'Asia/Kolkata'; SET IntervalStyle = "
    "'postgres_verbose'",
    "SET DateStyle = 'German'; SET TimeZone = 'Asia/Manila'; SET extra_float_digits = 3",
    "SET DateStyle = 'SQL, MDY'; SET TimeZone = 'Asia/Jakarta'; SET IntervalStyle = "
    "'sql_standard'; SET extra_float_digits = 0",
    "SET DateStyle = 'ISO'; SET TimeZone = 'Asia/Jakarta'; SET IntervalStyle = 'iso_8601'; SET "
    "lc_monetary = 'C.utf8'",
    "SET DateStyle = 'Postgres, DMY'; SET TimeZone = 'Asia/Shanghai'; SET extra_float_digits = 0; "
    "SET IntervalStyle = 'sql_standard'",
};

class KeySweepTest : public DataTest {
protected:
  static void SetUpTestSuite() {
    DataTest::SetUpTestSuite();
    for (const char *extension : {"citext", "cube", "hstore", "ltree", "seg", "isn"}) {
      try {
        Admin().Exec(QString("CREATE EXTENSION IF NOT EXISTS %1 SCHEMA public").arg(extension));
      } catch (const std::exception &) {
        // Not installed with this server: its types are not in the catalog either.
      }
    }
    QStringList labels;
    for (int g = 1; g <= 240; ++g)
      labels << QString("'m%1'").arg(g);
    for (const QString &sql : {
             QString("CREATE TYPE @stamped AS (n int, at timestamptz)"),
             QString("CREATE TYPE @mood AS ENUM (%1)").arg(labels.join(", ")),
             QString("CREATE TYPE @frange AS RANGE (subtype = float8)"),
             QString("CREATE DOMAIN @dstamp AS timestamptz CHECK (VALUE IS NOT NULL)"),
             // Twelve digits and their EAN-13 check digit.
             QString("CREATE FUNCTION @ean(digits text) RETURNS text LANGUAGE sql IMMUTABLE AS "
                     "$$SELECT digits || (10 - (SELECT sum(substr(digits, i, 1)::int * (1 + 2 * "
                     "(1 - i % 2))) FROM generate_series(1, 12) i) % 10) % 10$$"),
         })
      Admin().Exec(Q(sql));
  }

  void TearDown() override {
    Data.Close();
    DataTest::TearDown();
  }

  static QString Q(const QString &sql) { return QString(sql).replace("@", Schema() + "."); }
  static QByteArray Server(const QString &sql) { return Admin().Value(Q(sql)); }

  // The table: key k, tag g, n 7 and a value v, long in every tenth row.
  static bool MakeTable(const TKeyCase &key) {
    Admin().Exec(Q("DROP TABLE IF EXISTS @t"));
    if (Server(QString("SELECT to_regtype('%1') IS NOT NULL").arg(Q(key.Type))) != "t")
      return false;
    Admin().Exec(
        Q(QString("CREATE TABLE @t (k %1 PRIMARY KEY, tag int, n int, v text)").arg(key.Type)));
    Admin().Exec(Q(QString("INSERT INTO @t SELECT %1, g, 7, CASE WHEN g % 10 = 0 THEN "
                           "repeat('v', 70000) || g ELSE 'v' || g END FROM "
                           "generate_series(1, %2) g")
                       .arg(key.Key)
                       .arg(key.Rows)));
    return true;
  }

  static void MakeEdgeTable(const TEdgeCase &edge) {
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

  // One key type under one setting, read by read: the whole check.
  void Sweep(const TKeyCase &key, const char *read) {
    Data.Open(Q(read));
    ASSERT_TRUE(Data.CanModify()) << Data.ReadOnlyReason().toStdString();
    Data.FetchAll();
    const qint64 rows = Server("SELECT count(*) FROM @t").toLongLong();
    EXPECT_EQ(Data.FetchedCount(), rows);
    EXPECT_EQ(Data.RecordCount(), rows);
    QSet<QByteArray> tags;
    for (qint64 row = 0; row < Data.FetchedCount(); ++row)
      tags.insert(Data.HeldValue(row, Data.FieldIndex("tag")));
    EXPECT_EQ(tags.size(), rows);

    // A post reaches the row shown and no other.
    const int tag = key.Rows > 20 ? 90 : key.Rows;
    const qint64 row = RowOfTag(tag);
    ASSERT_GE(row, 0);
    Data.MoveTo(row);
    Data.SetValue(Data.FieldIndex("n"), "30");
    Data.Post();
    EXPECT_EQ(Server("SELECT string_agg(tag::text, ',') FROM @t WHERE n <> 7"),
              QByteArray::number(tag));
    // The row's own whole value, read by its key.
    if (key.Rows > 20) {
      EXPECT_EQ(Data.Value(RowOfTag(70), Data.FieldIndex("v")), QByteArray(70000, 'v') + "70");
      // A save of the value read whole, as the field editor saves it.
      Data.MoveTo(RowOfTag(70));
      Data.SetValue(Data.FieldIndex("v"), "saved");
      Data.Post();
      EXPECT_EQ(Server("SELECT string_agg(tag::text, ',') FROM @t WHERE v = 'saved'"), "70");
    }
    // A delete takes that row alone.
    Data.MoveTo(RowOfTag(1));
    Data.Delete();
    EXPECT_EQ(Server("SELECT count(*) FROM @t"), QByteArray::number(rows - 1));
    EXPECT_EQ(Server("SELECT count(*) FROM @t WHERE tag = 1"), "0");
    Data.Close();
  }

  TPgDataSet Data{Conn};
};

// Each type with a btree class in the catalog has a case above: a type the
// server adds is not left untried.
TEST_F(KeySweepTest, EveryCatalogKeyTypeHasACase) {
  QSet<QString> covered;
  for (const TKeyCase &key : KeyCases)
    covered.insert(key.Covers);
  const QList<QByteArray> types =
      Server("SELECT string_agg(DISTINCT t.typname, ',') FROM pg_opclass c JOIN pg_am a ON a.oid "
             "= c.opcmethod JOIN pg_type t ON t.oid = c.opcintype WHERE a.amname = 'btree' AND "
             "c.opcdefault")
          .split(',');
  for (const QByteArray &type : types)
    EXPECT_TRUE(covered.contains(QString::fromUtf8(type))) << type.toStdString();
}

TEST_F(KeySweepTest, EveryKeyTypeUnderSettingsThatPrintItOtherwiseReachesItsOwnRow) {
  // A plain read goes in pages after the last key; a query through a cursor.
  const char *const reads[] = {"select * from @t", "select k, tag, n, v from @t where n = 7"};
  int round = 0;
  for (const TKeyCase &key : KeyCases) {
    for (int pass = 0; pass < 2; ++pass, ++round) {
      const char *settings = Settings[size_t(round) % std::size(Settings)];
      const char *read = reads[size_t(pass)];
      SCOPED_TRACE(
          QString("%1 (%2), %3, %4").arg(key.Covers, key.Type, settings, read).toStdString());
      if (!MakeTable(key))
        continue;
      Conn.Exec("RESET ALL");
      for (const QString &set : QString(settings).split("; "))
        Conn.Exec(set);
      try {
        Sweep(key, read);
      } catch (const EQuenbyError &error) {
        ADD_FAILURE() << error.Message().toStdString();
        Data.Close();
      }
    }
  }
  Conn.Exec("RESET ALL");
}

TEST_F(KeySweepTest, KeysWhoseEqualityIsNotIdentityReachTheirOwnRow) {
  for (const TEdgeCase &edge : EdgeCases) {
    SCOPED_TRACE(edge.Name);
    MakeEdgeTable(edge);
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
      // A text key is read whole as stored, however long.
      if (QByteArray(edge.Columns).startsWith("k text")) {
        EXPECT_TRUE(Data.Value(RowOfTag(2), 0) == Server("SELECT k FROM @t WHERE tag = 2"));
      }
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
    Admin().Exec(Q("DROP TABLE @t"));
    for (const QString &sql : QString(edge.Drop).split("; ", Qt::SkipEmptyParts))
      Admin().Exec(Q(sql));
  }
}

// A keyless row the user's own transaction wrote is found by a digest of the
// row as read: settings that print its values otherwise before its long
// value is read leave it the same row.
TEST_F(KeySweepTest, AKeylessRowOfTheUsersTransactionIsItsOwnWhateverThePrintingSettingsSince) {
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
