// The grid's rows as they were read, beside a table that changes, settings
// that change and statements with effects: a value is its own row's or
// refused, every page is read under the read's settings, Refresh repeats
// nothing, and the program plans the user's statement once at most.
#include "DataFixture.h"
#include "platform/data/PgDataSet.h"

#include <QSet>

namespace {

class ChangesTest : public DataTest {
protected:
  static void SetUpTestSuite() {
    DataTest::SetUpTestSuite();
    for (const QString &sql : {
             QString("CREATE TABLE @dk (d date PRIMARY KEY, n int)"),
             QString("CREATE TABLE @ik (i interval PRIMARY KEY, n int)"),
             QString("INSERT INTO @ik SELECT g * interval '-1 day -1 hour', g FROM "
                     "generate_series(1, 500) g"),
             QString("CREATE SEQUENCE @plan_seq"),
             QString("CREATE FUNCTION @folded() RETURNS bigint LANGUAGE plpgsql IMMUTABLE AS "
                     "$$ BEGIN RETURN nextval('@plan_seq'); END $$"),
             QString("CREATE TABLE @pc (id int PRIMARY KEY, v text)"),
             QString("INSERT INTO @pc VALUES (1, 'one'), (2, 'two')"),
             QString("CREATE FUNCTION @logit() RETURNS int LANGUAGE plpgsql AS "
                     "$$ BEGIN INSERT INTO pg_temp.tlog VALUES (1); RETURN 1; END $$"),
             // Writers labelled STABLE, and what reaches one unnamed.
             QString("CREATE FUNCTION @logn(int) RETURNS int LANGUAGE plpgsql AS "
                     "$$ BEGIN INSERT INTO pg_temp.tlog VALUES ($1); RETURN $1; END $$"),
             QString("CREATE FUNCTION @slog(int) RETURNS int LANGUAGE plpgsql STABLE AS "
                     "$$ BEGIN RETURN @logn($1); END $$"),
             QString("CREATE FUNCTION @snext() RETURNS bigint LANGUAGE plpgsql STABLE AS "
                     "$$ BEGIN RETURN nextval('pg_temp.tseq'); END $$"),
             QString("CREATE FUNCTION @snotify() RETURNS int LANGUAGE plpgsql STABLE AS "
                     "$$ BEGIN PERFORM pg_notify('pgq_grid_test', 'x'); RETURN 1; END $$"),
             QString("CREATE FUNCTION @slog2(int, int) RETURNS int LANGUAGE sql STABLE AS "
                     "$$ SELECT @slog($2) $$"),
             QString("CREATE FUNCTION @slogb(int, int) RETURNS boolean LANGUAGE sql STABLE AS "
                     "$$ SELECT @slog($1) > 0 $$"),
             QString("CREATE OPERATOR @=== (FUNCTION = @slogb, LEFTARG = int, RIGHTARG = int)"),
             QString("CREATE TYPE @wrap AS (x int)"),
             QString("CREATE FUNCTION @towrap(int) RETURNS @wrap LANGUAGE sql STABLE AS "
                     "$$ SELECT ROW(@slog($1))::@wrap $$"),
             QString("CREATE CAST (int AS @wrap) WITH FUNCTION @towrap(int)"),
             QString("CREATE DOMAIN @logged AS int CHECK (@slog(VALUE) > 0)"),
             QString("CREATE TYPE @lrange AS RANGE (subtype = @logged)"),
             QString("CREATE AGGREGATE @logsum(int) (SFUNC = @slog2, STYPE = int)"),
             QString("CREATE VIEW @vnext AS SELECT @snext() AS n"),
         })
      Admin().Exec(Q(sql));
  }

  static QString Q(const QString &sql) { return QString(sql).replace("@", Schema() + "."); }
  static QByteArray Server(const QString &sql) { return Admin().Value(Q(sql)); }

  TPgDataSet Data{Conn};
};

// Rows of one insert share their version (xmin), and these values their
// length and their first 1,024 characters: after a rewrite another row can
// sit at a row's address with all of them.
TEST_F(ChangesTest, AKeylessRowsValueIsItsOwnOrRefusedAfterARewrite) {
  const struct {
    const char *Name;
    bool InSession; // the rewrite runs in the program's session, in the transaction of the read
    std::vector<const char *> Rewrite;
  } cases[] = {
      {"vacuum full", false, {"DELETE FROM @hx WHERE n = 1", "VACUUM FULL @hx"}},
      {"cluster", false, {"CLUSTER @hx USING hx_desc"}},
      {"truncate and insert",
       true,
       {"TRUNCATE @hx", "INSERT INTO @hx SELECT g, repeat('d', 70000) || to_char(g, 'FM00000') "
                        "FROM generate_series(5, 1, -1) g"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    Admin().Exec(Q("DROP TABLE IF EXISTS @hx"));
    Admin().Exec(Q("CREATE TABLE @hx (n int, note text)"));
    Admin().Exec(Q("ALTER TABLE @hx ALTER note SET STORAGE EXTERNAL"));
    Admin().Exec(Q("CREATE INDEX hx_desc ON @hx (n DESC)"));
    const auto run = [&](const char *sql) {
      if (c.InSession)
        Conn.Exec(Q(sql));
      else
        Admin().Exec(Q(sql));
    };
    if (c.InSession)
      Conn.Exec("BEGIN");
    run("INSERT INTO @hx SELECT g, repeat('d', 70000) || to_char(g, 'FM00000') FROM "
        "generate_series(1, 5) g");
    Data.Open(Q("select * from @hx"));
    ASSERT_EQ(Data.FetchedCount(), 5);
    for (const char *sql : c.Rewrite)
      run(sql);
    int refused = 0;
    for (qint64 row = 0; row < 5; ++row) {
      SCOPED_TRACE(row);
      const QByteArray n = Data.HeldValue(row, 0);
      ASSERT_FALSE(Data.IsComplete(row, 1));
      try {
        const QByteArray value = Data.Value(row, 1);
        EXPECT_TRUE(value == QByteArray(70000, 'd') + "0000" + n)
            << "another row's value, ending " << value.right(5).toStdString();
      } catch (const EQuenbyError &error) {
        ++refused;
        EXPECT_TRUE(error.Message().contains("no longer where it was read"))
            << error.Message().toStdString();
      }
    }
    EXPECT_GT(refused, 0);
    Data.Close();
    if (c.InSession)
      Conn.Exec("ROLLBACK");
  }
}

// Whatever read the rows came by, a long value is read whole by the reader
// that goes with it: its own row's as it was read, or, the row changed or
// deleted since, refused in one wording whose advice is what can read the
// rows anew. A read-only cursor holds its rows as read.
TEST_F(ChangesTest, AWholeValueIsItsRowsOwnOrRefusedInOneWordingWhateverTheRead) {
  const struct {
    const char *Sql;
    bool InTransaction;
    bool Editable;
    const char *Refused; // the advice of the refusal; null: the value as read
  } cases[] = {
      {"select * from @wv", false, true, "Refresh shows it"},
      {"select * from @wv where id > 0", false, true, "Refresh shows it"},
      {"select * from @wv where id > 0", true, true, "Running the statement again shows it"},
      {"select * from @wvh", false, false, "Refresh shows it"},
      {"select a.id, a.v from @wv a join @wv b using (id) order by a.id", false, false, nullptr},
  };
  const auto value = [](int id) { return QByteArray(70000, 'r') + QByteArray::number(id); };
  for (const auto &c : cases)
    for (const char *change : {"DELETE FROM %1 WHERE id = 2",
                               "UPDATE %1 SET v = repeat('x', 70000) || id WHERE id = 2"}) {
      SCOPED_TRACE(std::string(c.Sql) + (c.InTransaction ? " in a transaction; " : "; ") + change);
      for (const char *table : {"@wv", "@wvh"}) {
        Admin().Exec(Q(QString("DROP TABLE IF EXISTS %1").arg(table)));
        Admin().Exec(Q(QString("CREATE TABLE %1 (id int%2, v text)")
                           .arg(table, table == QString("@wv") ? " PRIMARY KEY" : "")));
        Admin().Exec(Q(QString("INSERT INTO %1 SELECT g, repeat('r', 70000) || g FROM "
                               "generate_series(1, 3) g")
                           .arg(table)));
      }
      if (c.InTransaction)
        Conn.Exec("BEGIN");
      Data.Open(Q(c.Sql));
      ASSERT_EQ(Data.CanModify(), c.Editable) << Data.ReadOnlyReason().toStdString();
      ASSERT_EQ(Data.FetchedCount(), 3);
      ASSERT_FALSE(Data.IsComplete(1, 1));
      for (const char *table : {"@wv", "@wvh"})
        Admin().Exec(Q(QString(change).arg(table)));
      EXPECT_EQ(Data.Value(0, 1), value(1));
      if (!c.Refused) {
        EXPECT_EQ(Data.Value(1, 1), value(2));
      } else {
        try {
          Data.Value(1, 1);
          ADD_FAILURE() << "another state of the row was read";
        } catch (const EQuenbyError &error) {
          EXPECT_TRUE(error.Message().startsWith("The row is no longer where it was read: "))
              << error.Message().toStdString();
          EXPECT_TRUE(error.Message().contains(c.Refused)) << error.Message().toStdString();
        }
      }
      EXPECT_EQ(Conn.InTransaction(), c.InTransaction);
      EXPECT_FALSE(Conn.InFailedTransaction());
      Data.Close();
      if (c.InTransaction)
        Conn.Exec("ROLLBACK");
    }
}

// A page ends on a key whose text the next setting reads otherwise
// ("02/03" is 2 March read as day first, 3 February read month first; "13/03"
// is no date at all month first; "-301 301:00:00" is -301 days -301 hours in
// the SQL standard's style, -301 days +301 hours in PostgreSQL's).
TEST_F(ChangesTest, EveryPageIsReadUnderTheReadsSettings) {
  const struct {
    const char *Name;
    const char *Fill; // the table's rows, the 200th row first being the page's last
    const char *Table;
    const char *ReadUnder;
    const char *ThenSet;
  } cases[] = {
      {"a page ending on day 2",
       "INSERT INTO @dk SELECT date '2024-03-02' - 199 + g, g FROM generate_series(0, 499) g", "dk",
       "SET DateStyle = 'SQL, DMY'", "SET DateStyle = 'SQL, MDY'"},
      {"a page ending on day 13",
       "INSERT INTO @dk SELECT date '2024-03-13' - 199 + g, g FROM generate_series(0, 499) g", "dk",
       "SET DateStyle = 'SQL, DMY'", "SET DateStyle = 'SQL, MDY'"},
      {"an interval key", nullptr, "ik", "SET IntervalStyle = 'sql_standard'",
       "SET IntervalStyle = 'postgres'"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Fill) {
      Admin().Exec(Q("TRUNCATE @dk"));
      Admin().Exec(Q(c.Fill));
    }
    Conn.Exec("RESET ALL");
    Conn.Exec(c.ReadUnder);
    Data.Open(Q(QString("select * from @%1").arg(c.Table)));
    ASSERT_TRUE(Data.CanModify());
    ASSERT_EQ(Data.FetchedCount(), TPgDataSet::DefaultFetchRows);
    // Another tab of the same session changes the setting.
    Conn.Exec(c.ThenSet);
    Data.FetchAll();
    EXPECT_EQ(Data.FetchedCount(), 500);
    EXPECT_EQ(Data.RecordCount(), 500);
    QSet<QByteArray> numbers;
    for (qint64 row = 0; row < Data.FetchedCount(); ++row)
      numbers.insert(Data.HeldValue(row, 1));
    EXPECT_EQ(numbers.size(), 500);
    // A row of a later page shows as the read's settings write it, and its
    // post reaches that row.
    const QByteArray n = Data.HeldValue(450, 1);
    Conn.Exec(c.ReadUnder);
    EXPECT_EQ(Conn.FirstValue(Q(QString("SELECT format('%s', %1) FROM @%2 WHERE n = %3")
                                    .arg(Data.FieldName(0), c.Table, QString::fromUtf8(n)))),
              QString::fromUtf8(Data.HeldValue(450, 0)));
    Conn.Exec(c.ThenSet);
    Data.MoveTo(450);
    Data.SetValue(1, "-" + n);
    Data.Post();
    EXPECT_EQ(Server(QString("SELECT count(*) FROM @%1 WHERE n = -%2").arg(c.Table, n)), "1");
    Data.Close();
    Admin().Exec(Q(QString("UPDATE @%1 SET n = -n WHERE n < 0").arg(c.Table)));
  }
  Conn.Exec("RESET ALL");
}

// A held query's Refresh: whatever it can reach that may change something
// (a function named or folded, one behind an operator, a cast, a domain's
// check or an aggregate) leaves it disabled; a write all the same (a
// transaction id taken) is undone and refused. Either way nothing changes
// and the rows stay.
TEST_F(ChangesTest, RefreshRepeatsNothingAStatementDidAndKeepsTheRows) {
  Conn.Exec("CREATE TEMPORARY TABLE tlog (n int)");
  Conn.Exec("CREATE TEMPORARY SEQUENCE tseq");
  TPgConnection listener;
  listener.Connect(TestConnectParams());
  listener.Exec("LISTEN pgq_grid_test");
  const struct {
    const char *Name;
    const char *Sql;
    bool Disabled; // or refused when it runs
  } cases[] = {
      {"a write to a temporary table", "select @logit(), g from generate_series(1, 3) g", true},
      {"a temporary sequence", "select nextval('pg_temp.tseq'), g from generate_series(1, 3) g",
       true},
      {"a notification", "select pg_notify('pgq_grid_test', 'x'), g from generate_series(1, 3) g",
       true},
      // Declared IMMUTABLE, it is folded into the plan, which shows no call.
      {"a folded function that writes", "select @folded(), g from generate_series(1, 3) g", true},
      {"an operator", "select g OPERATOR(@===) 1, g from generate_series(1, 3) g", true},
      {"a cast", "select (g::@wrap).x, g from generate_series(1, 3) g", true},
      {"a domain's check", "select g::@logged, g from generate_series(1, 3) g", true},
      // The range's input reads its bounds as the domain, whose check runs.
      {"a domain's check under a range",
       "select ('[' || g || ',' || g + 1 || ')')::@lrange, g from generate_series(1, 3) g", true},
      {"an aggregate", "select @logsum(g), g from generate_series(1, 3) g group by g", true},
      {"a STABLE writer", "select @slog(g), g from generate_series(1, 3) g", true},
      {"a STABLE sequence", "select @snext(), g from generate_series(1, 3) g", true},
      {"a STABLE notification", "select @snotify(), g from generate_series(1, 3) g", true},
      // A built-in function that reads a view's rows runs what the view calls.
      {"a view read as XML",
       "select table_to_xml('@vnext', true, false, '')::text, g from generate_series(1, 3) g",
       true},
      // A built-in function that takes a transaction id, as a write does.
      {"a transaction id taken", "select txid_current() > 0, g from generate_series(1, 3) g",
       false},
  };
  int notices = 0;
  const auto effects = [&] {
    PQconsumeInput(listener.Handle());
    while (PGnotify *notify = PQnotifies(listener.Handle())) {
      ++notices;
      PQfreemem(notify);
    }
    return Conn.FirstValue(Q("SELECT (SELECT count(*) FROM pg_temp.tlog) || '/' || "
                             "(SELECT last_value FROM pg_temp.tseq) || '/' || "
                             "(SELECT last_value FROM @plan_seq)"))
               .value_or("?") +
           QString("/%1").arg(notices);
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    Data.Open(Q(c.Sql));
    ASSERT_EQ(Data.FetchedCount(), 3);
    const QByteArray last = Data.HeldValue(2, 1);
    // Notifications of the open arrive once it committed.
    listener.Exec("SELECT 1");
    const QString before = effects();
    EXPECT_EQ(Data.CanRefresh(), !c.Disabled);
    try {
      Data.Refresh();
      FAIL() << "the statement ran again";
    } catch (const EQuenbyError &error) {
      EXPECT_TRUE(error.Message().contains("cannot be refreshed")) << error.Message().toStdString();
    }
    listener.Exec("SELECT 1");
    EXPECT_EQ(effects(), before);
    EXPECT_TRUE(Data.Active());
    EXPECT_EQ(Data.FetchedCount(), 3);
    EXPECT_EQ(Data.HeldValue(2, 1), last);
    EXPECT_FALSE(Conn.InTransaction());
    EXPECT_FALSE(Data.CanFetchMore());
  }
  // The kept rows still read on from where they were.
  Data.Open(Q("select txid_current() > 0, g from generate_series(1, 500) g"));
  EXPECT_THROW(Data.Refresh(), EQuenbyError);
  Data.FetchAll();
  EXPECT_EQ(Data.FetchedCount(), 500);
  EXPECT_EQ(Data.HeldValue(499, 1), "500");
  // A query that only reads still refreshes, and runs once each time.
  Data.Open(Q("select upper(v), now(), id = 1 from @pc where id > 0 order by v"));
  EXPECT_TRUE(Data.CanRefresh());
  Data.Refresh();
  EXPECT_EQ(Data.FetchedCount(), 2);
  EXPECT_EQ(Data.HeldValue(0, 0), "ONE");
}

// psql plans and runs the statement once; the program may plan it once more
// (its EXPLAIN, which runs nothing else), never twice.
TEST_F(ChangesTest, TheUsersStatementIsPlannedOnceMoreAtMost) {
  const QString sql = Q("select id, v, @folded() from @pc order by id");
  const auto runs = [&](const std::function<void()> &work) {
    const QString calls = Q("SELECT last_value + is_called::int FROM @plan_seq");
    const qint64 before = Conn.FirstValue(calls)->toLongLong();
    work();
    return Conn.FirstValue(calls)->toLongLong() - before;
  };
  const qint64 psql = runs([&] { Conn.Query(sql); });
  ASSERT_GE(psql, 1);
  for (const bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "inside begin" : "outside a transaction");
    if (inTransaction)
      Conn.Exec("BEGIN");
    EXPECT_LE(runs([&] {
                Data.Open(sql);
                Data.FetchAll();
                Data.RecordCount();
              }),
              psql + 1);
    EXPECT_TRUE(Data.CanModify()) << Data.ReadOnlyReason().toStdString();
    Data.Close();
    if (inTransaction)
      Conn.Exec("COMMIT");
  }
}

} // namespace
