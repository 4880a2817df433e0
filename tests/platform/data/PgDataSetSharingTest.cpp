// The grid's dataset beside other sessions of the same database: a post
// reaches only the row the user saw, as it was read; a statement runs once
// and is committed when it has run; an idle grid holds nothing that blocks
// anybody.
#include "DataFixture.h"
#include "platform/data/PgDataSet.h"
#include "platform/data/PgDataSetModel.h"

#include <QCoreApplication>

namespace {

class SharingTest : public DataTest {
protected:
  static void SetUpTestSuite() {
    DataTest::SetUpTestSuite();
    const QString s = Schema();
    for (const QString &sql : {
             QString("CREATE TABLE %1.sj (id int PRIMARY KEY, data text)"),
             QString("CREATE TABLE %1.cc (id int PRIMARY KEY, a text, b text, j json, big text)"),
             QString("CREATE TABLE %1.nokey (id int, data text)"),
             QString("CREATE VIEW %1.sj_view AS SELECT * FROM %1.sj"),
             QString("CREATE TABLE %1.audit (n int)"),
             QString("CREATE FUNCTION %1.fx(g int) RETURNS int LANGUAGE sql VOLATILE AS "
                     "'INSERT INTO %1.audit VALUES (g) RETURNING g'"),
             QString("CREATE TABLE %1.fk (k float8 PRIMARY KEY, v text)"),
             QString("CREATE TABLE %1.tk (k timestamptz PRIMARY KEY, v text)"),
             QString("CREATE TABLE %1.lk (id int PRIMARY KEY, v text)"),
             QString("INSERT INTO %1.lk SELECT g, 'v' || g FROM generate_series(1, 1000) g"),
         })
      Admin().Exec(sql.arg(s));
  }

  void SetUp() override {
    DataTest::SetUp();
    const QString s = Schema();
    for (const QString &sql : {
             QString("TRUNCATE %1.sj, %1.cc, %1.audit, %1.fk, %1.tk, %1.nokey"),
             QString("INSERT INTO %1.sj VALUES (1, 'one'), (2, 'two'), (3, 'three')"),
             QString("INSERT INTO %1.cc VALUES (1, 'a1', 'b1', '{\"x\": 1}', repeat('z', 70000)), "
                     "(2, 'a2', 'b2', '[1, 2]', 'small')"),
             QString("INSERT INTO %1.nokey VALUES (1, 'one')"),
         })
      Admin().Exec(sql.arg(s));
  }

  static QString Q(const QString &sql) { return QString(sql).replace("@", Schema() + "."); }
  static QByteArray Server(const QString &sql) { return Admin().Value(Q(sql)); }

  TPgDataSet Data{Conn};
};

TEST_F(SharingTest, AResultIsEditableOnlyWhenItReadsOneTableOnceWithItsKey) {
  const struct {
    const char *Sql;
    bool Editable;
  } cases[] = {
      {"select * from @sj", true},
      {"select id, data from @sj where id > 1 order by data", true},
      {"select s.* from @sj s join @nokey n on n.id = s.id", true},
      {"with w as (select * from @sj) select * from w", true},
      {"select a.id, b.data from @sj a join @sj b on b.id = a.id + 1 order by a.id", false},
      {"select a.id, b.data from @sj a, @sj b", false},
      {"select a.id, l.data from @sj a, lateral (select data from @sj b where b.id = a.id) l",
       false},
      {"select * from @sj where id in (select id from @sj)", false},
      {"select * from @sj for update", false},
      {"select * from @sj for share", false},
      {"select * from @sj_view", false},
      {"select id, data from @sj union select id, data from @sj", false},
      {"select * from @sj, generate_series(1, 2) g", false},
      {"select id, data, generate_series(1, 2) from @sj", false},
      {"select data from @sj", false},
      {"select * from @nokey", false},
      // A CTE is read as often as it is scanned.
      {"with w as materialized (select * from @sj) select * from w", true},
      {"with w as (select * from @sj) select a.id, b.data from w a join w b on b.id = a.id + 1",
       false},
      {"with w as materialized (select * from @sj), v as materialized (select * from w) "
       "select v.* from v, v v2 where v2.id = v.id",
       false},
      {"with recursive r as (select * from @sj union all select * from r where false) "
       "select * from r",
       false},
      {"select * from @sj where id = (select max(id) from @sj)", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Sql);
    Data.Open(Q(c.Sql));
    EXPECT_EQ(Data.CanModify(), c.Editable) << Data.ReadOnlyReason().toStdString();
    EXPECT_EQ(Data.ReadOnlyReason().isEmpty(), c.Editable);
  }
  // The row of the self-join that shows id 1 with "two" is left as it was.
  Data.Open(Q("select a.id, b.data from @sj a join @sj b on b.id = a.id + 1 order by a.id"));
  EXPECT_THROW(Data.SetValue(1, "EDITED"), EQuenbyError);
  EXPECT_EQ(Server("SELECT string_agg(data, ',' ORDER BY id) FROM @sj"), "one,two,three");
}

TEST_F(SharingTest, APostRefusesARowAnotherSessionChangedOrDeleted) {
  for (const char *plain : {"select id, a, b, j, big from @cc", "select * from @cc order by id"}) {
    SCOPED_TRACE(plain);
    SetUp();
    Data.Open(Q(plain));
    ASSERT_TRUE(Data.CanModify()) << Data.ReadOnlyReason().toStdString();
    const int a = Data.FieldIndex("a"), j = Data.FieldIndex("j"), big = Data.FieldIndex("big");
    // Changed by psql since it was read: refused, nothing written, still in edit.
    Admin().Exec(Q("UPDATE @cc SET a = 'PSQL-a' WHERE id = 1"));
    Data.MoveTo(0);
    Data.SetValue(a, "GRID-a");
    try {
      Data.Post();
      FAIL() << "the post overwrote another session's change";
    } catch (const EQuenbyError &error) {
      EXPECT_TRUE(error.Message().contains("changed or deleted since it was read, by another "
                                           "session"))
          << error.Message().toStdString();
      EXPECT_TRUE(error.Message().contains("Refresh"));
    }
    EXPECT_EQ(Data.State(), TPgDataSet::dsEdit);
    EXPECT_EQ(Data.HeldValue(0, a), "GRID-a");
    EXPECT_EQ(Server("SELECT a FROM @cc WHERE id = 1"), "PSQL-a");
    Data.Cancel();
    // Another column changed meanwhile does not stand in the way.
    Admin().Exec(Q("UPDATE @cc SET b = 'PSQL-b' WHERE id = 2"));
    Data.MoveTo(1);
    Data.SetValue(a, "GRID-a2");
    Data.Post();
    EXPECT_EQ(Server("SELECT a || '/' || b FROM @cc WHERE id = 2"), "GRID-a2/PSQL-b");
    EXPECT_EQ(Data.HeldValue(1, Data.FieldIndex("b")), "PSQL-b");
    // A type without "=" (json) compares by its text; a long value by what was read.
    Data.SetValue(j, "[3]");
    Data.Post();
    EXPECT_EQ(Server("SELECT j::text FROM @cc WHERE id = 2"), "[3]");
    Data.MoveTo(0);
    ASSERT_FALSE(Data.IsComplete(0, big));
    Admin().Exec(Q("UPDATE @cc SET big = repeat('y', 70000) WHERE id = 1"));
    Data.SetValue(big, "mine");
    EXPECT_THROW(Data.Post(), EQuenbyError);
    Data.Cancel();
    // Deleted by psql: an edit and a delete are refused.
    Admin().Exec(Q("DELETE FROM @cc WHERE id = 2"));
    Data.MoveTo(1);
    Data.SetValue(a, "lost");
    EXPECT_THROW(Data.Post(), EQuenbyError);
    Data.Cancel();
    EXPECT_THROW(Data.Delete(), EQuenbyError);
    EXPECT_EQ(Server("SELECT count(*) FROM @cc"), "1");
    Data.Close();
  }
}

TEST_F(SharingTest, AWholeLongValueReadForTheEditorIsWhatAPostCompares) {
  Data.Open(Q("select * from @cc order by id"));
  const int big = Data.FieldIndex("big");
  EXPECT_EQ(Data.Value(0, big), QByteArray(70000, 'z'));
  // Same length, same start, changed in the middle by psql.
  Admin().Exec(Q("UPDATE @cc SET big = overlay(big placing 'Q' from 50000) WHERE id = 1"));
  Data.SetValue(big, "mine");
  EXPECT_THROW(Data.Post(), EQuenbyError);
  Data.Cancel();
  EXPECT_EQ(Server("SELECT substr(big, 50000, 1) FROM @cc WHERE id = 1"), "Q");
}

TEST_F(SharingTest, KeysPostToTheRowShownUnderTheUsersOwnSettings) {
  const QString role = "pgq_lossy_" + Schema();
  Admin().Exec(QString("DROP ROLE IF EXISTS %1").arg(role));
  Admin().Exec(QString("CREATE ROLE %1 LOGIN PASSWORD 'lossy' SUPERUSER").arg(role));
  Admin().Exec(QString("ALTER ROLE %1 SET extra_float_digits = 0").arg(role));
  Admin().Exec(QString("ALTER ROLE %1 SET DateStyle = 'SQL, DMY'").arg(role));
  Admin().Exec(Q("INSERT INTO @fk VALUES (0.3, 'exact'), (0.1::float8 + 0.2, 'sum')"));
  Admin().Exec(Q("INSERT INTO @tk VALUES ('2024-03-02 10:00:00.000001+00', 'a'), "
                 "('2024-02-03 10:00:00.000002+00', 'b')"));
  TPgConnectParams params = TestConnectParams();
  params.User = role;
  params.Password = "lossy";
  TPgConnection lossy;
  lossy.Connect(params);
  ASSERT_EQ(lossy.FirstValue("SELECT 0.1::float8 + 0.2"), QString("0.3"));
  for (const bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "in the user's transaction" : "autocommit");
    if (inTransaction)
      lossy.Exec("BEGIN");
    TPgDataSet data(lossy);
    // Read under the user's settings, as psql shows them. A timestamp key's
    // text reads back as the same key in the same session: the post reaches
    // "b", read through a cursor (ordered by v) or in pages by key.
    for (const char *sql : {"select * from @tk order by v", "select * from @tk"}) {
      SCOPED_TRACE(sql);
      data.Open(Q(sql));
      ASSERT_TRUE(data.CanModify());
      data.MoveTo(data.HeldValue(0, 1) == "b" ? 0 : 1);
      ASSERT_EQ(data.HeldValue(data.RecNo(), 1), "b");
      data.SetValue(1, "posted");
      data.Post();
      data.Close();
      EXPECT_EQ(lossy.FirstValue(Q("SELECT v FROM @tk WHERE k = '2024-02-03 "
                                   "10:00:00.000002+00'")),
                QString("posted"));
      lossy.Exec(Q("UPDATE @tk SET v = 'b' WHERE v = 'posted'"));
    }
    // Two float keys that look alike at these settings: a post reaches the row
    // shown or is refused, never the other row.
    for (const char *sql : {"select * from @fk order by v", "select * from @fk"}) {
      SCOPED_TRACE(sql);
      data.Open(Q(sql));
      ASSERT_TRUE(data.CanModify());
      data.MoveTo(1);
      ASSERT_EQ(data.HeldValue(1, 1), "sum");
      data.SetValue(1, "posted");
      try {
        data.Post();
      } catch (const EQuenbyError &) {
        data.Cancel();
      }
      data.Close();
      EXPECT_EQ(lossy.FirstValue(Q("SELECT v FROM @fk WHERE k = 0.3")), QString("exact"));
      lossy.Exec(Q("UPDATE @fk SET v = 'sum' WHERE v = 'posted'"));
    }
    if (inTransaction)
      lossy.Exec("COMMIT");
    EXPECT_EQ(Server("SELECT string_agg(v, ',' ORDER BY v) FROM @fk"), "exact,sum");
    EXPECT_EQ(Server("SELECT string_agg(v, ',' ORDER BY v) FROM @tk"), "a,b");
  }
  lossy.Disconnect();
  Admin().Exec(QString("DROP ROLE %1").arg(role));
}

TEST_F(SharingTest, AStatementWithEffectsRunsOnceAndIsCommittedWhenItHasRun) {
  const QString sql = Q("select @fx(g) as n, repeat('x', 70000 + g) as long from "
                        "generate_series(1, 300) g");
  Data.Open(sql);
  // Committed before anybody scrolls, as psql leaves it.
  EXPECT_EQ(Server("SELECT count(*) FROM @audit"), "300");
  EXPECT_EQ(OpenTransactions(), 0);
  EXPECT_EQ(Data.RecordCount(), 300);
  EXPECT_EQ(Data.FetchedCount(), TPgDataSet::DefaultFetchRows);
  // A keyless result's long value comes by its position, without running it again.
  EXPECT_EQ(Data.Value(250 - 1 - 50, 1).size(), 70000 + 200);
  Data.FetchAll();
  EXPECT_EQ(Data.FetchedCount(), 300);
  EXPECT_EQ(Data.Value(299, 1).size(), 70000 + 300);
  EXPECT_EQ(Data.HeldValue(299, 0), "300");
  EXPECT_EQ(Server("SELECT count(*) || '/' || count(DISTINCT n) FROM @audit"), "300/300");
  Data.Close();
  EXPECT_EQ(Server("SELECT count(*) FROM @audit"), "300");
}

TEST_F(SharingTest, AnIdleGridBlocksNoOtherSession) {
  const struct {
    const char *Sql;
    bool ReadAtOnce; // a locking read is run once and read whole, as psql reads it
  } cases[] = {{"select * from @lk", false},
               {"select * from @lk order by v", false},
               {"select v from @lk", false},
               {"select * from @lk for update", true}};
  for (const auto &c : cases) {
    const char *sql = c.Sql;
    SCOPED_TRACE(sql);
    Data.Open(Q(sql));
    ASSERT_EQ(Data.AllFetched(), c.ReadAtOnce);
    EXPECT_EQ(OpenTransactions(), 0);
    Admin().Exec("SET lock_timeout = '5s'");
    Admin().Exec(Q("ALTER TABLE @lk ADD COLUMN z int"));
    Admin().Exec(Q("ALTER TABLE @lk DROP COLUMN z"));
    Admin().Exec("RESET lock_timeout");
    // Rows of a locking read can be changed from elsewhere at once.
    Admin().Exec("SET lock_timeout = '5s'");
    Admin().Exec(Q("UPDATE @lk SET v = v WHERE id = 1"));
    Admin().Exec("RESET lock_timeout");
    Data.FetchAll();
    EXPECT_EQ(Data.FetchedCount(), 1000);
    Data.Close();
  }
}

TEST_F(SharingTest, APlainReadIsReadInPagesByItsKey) {
  Data.Open(Q("select * from @lk"));
  ASSERT_TRUE(Data.CanModify());
  EXPECT_EQ(Data.RecordCount(), 1000);
  // Rows come in key order, each page after the last key read.
  Admin().Exec(Q("DELETE FROM @lk WHERE id = 300"));
  Data.FetchAll();
  EXPECT_EQ(Data.FetchedCount(), 999);
  EXPECT_EQ(Data.HeldValue(199, 0), "200");
  EXPECT_EQ(Data.HeldValue(200, 0), "201");
  EXPECT_EQ(Data.HeldValue(998, 0), "1000");
  Admin().Exec(Q("INSERT INTO @lk VALUES (300, 'v300')"));
}

TEST_F(SharingTest, APlainReadOfAKeylessTableIsReadInRangesOfItsRows) {
  Admin().Exec(Q("CREATE TABLE @heap (n int, note text)"));
  Admin().Exec(Q("INSERT INTO @heap SELECT g, CASE WHEN g % 1000 = 7 THEN repeat('w', 70000 + g) "
                 "END FROM generate_series(1, 5000) g"));
  Admin().Exec(Q("DELETE FROM @heap WHERE n BETWEEN 1000 AND 2999"));
  Data.Open(Q("select * from @heap"));
  EXPECT_FALSE(Data.CanModify());
  EXPECT_GE(Data.FetchedCount(), TPgDataSet::DefaultFetchRows);
  EXPECT_LT(Data.FetchedCount(), 3000);
  EXPECT_EQ(Data.RecordCount(), 3000);
  // Nothing was stored: no temporary table holds a copy of the table.
  EXPECT_EQ(Server("SELECT count(*) FROM pg_class WHERE relname LIKE 'pgq_grid%'"), "0");
  // Rows added since the last look at the table's end still come.
  Admin().Exec(Q("INSERT INTO @heap VALUES (6000, 'late')"));
  Data.FetchAll();
  ASSERT_EQ(Data.FetchedCount(), 3001);
  EXPECT_EQ(Data.HeldValue(998, 0), "999");
  EXPECT_EQ(Data.HeldValue(999, 0), "3000");
  EXPECT_EQ(Data.HeldValue(3000, 0), "6000");
  // A long value is read whole by its row's address.
  EXPECT_FALSE(Data.IsComplete(6, 1));
  EXPECT_EQ(Data.Value(6, 1), QByteArray(70007, 'w'));
  Admin().Exec(Q("UPDATE @heap SET note = 'moved' WHERE n = 4007"));
  const qint64 moved = 999 + 4007 - 3000;
  EXPECT_EQ(Data.HeldValue(moved, 0), "4007");
  EXPECT_THROW(Data.Value(moved, 1), EQuenbyError);
  Data.Close();
  Admin().Exec(Q("DROP TABLE @heap"));
}

TEST_F(SharingTest, AGridWhoseConnectionWasCutKeepsItsRowsAndSaysWhy) {
  for (const char *sql : {"select * from @lk", "select * from @lk order by v"}) {
    SCOPED_TRACE(sql);
    Conn.Connect(TestConnectParams());
    Data.Open(Q(sql));
    ASSERT_TRUE(Data.CanFetchMore());
    // The program's one session, which reads the grid.
    const QString pid = Conn.FirstValue("SELECT pg_backend_pid()").value_or("0");
    ASSERT_EQ(Server(QString("SELECT pg_terminate_backend(%1)").arg(pid)), "t");
    try {
      Data.FetchMore();
      FAIL() << "the fetch did not fail";
    } catch (const EQuenbyError &) {
    }
    EXPECT_EQ(Data.FetchedCount(), TPgDataSet::DefaultFetchRows);
    EXPECT_FALSE(Data.CanFetchMore());
    try {
      Data.FetchMore();
      FAIL();
    } catch (const EQuenbyError &error) {
      EXPECT_TRUE(error.Message().contains("connection")) << error.Message().toStdString();
    }
    // Logged on again: the grid's rows are those of the old session; a new open reads anew.
    Conn.Connect(TestConnectParams());
    EXPECT_FALSE(Data.CanFetchMore());
    EXPECT_THROW(Data.FetchMore(), EQuenbyError);
    Data.Open(Q(sql));
    EXPECT_TRUE(Data.CanFetchMore());
    Data.FetchAll();
    EXPECT_EQ(Data.FetchedCount(), 1000);
  }
}

} // namespace
