// The grid in the user's one session: every statement runs once on the shared
// connection, under the user's role, settings, temporary objects and
// transaction, and gives what psql gives for it.
#include "DataFixture.h"
#include "platform/data/PgDataSet.h"

#include <QSet>

#include <chrono>
#include <thread>

namespace {

// Conn is the user's session and Admin() a separate one that sets up tables and reports what the
// server holds; Data is the grid on Conn, so each test runs a statement through the grid and then
// checks both the grid and the server.
class SessionTest : public DataTest {
protected:
  // Runs once for the suite, through Admin(). @f_rec advances @once before it returns its text
  // column, so a caller whose column list does not match fails only after that side effect.
  // @parent holds 3000 rows and @child 5 more, for 3005 in all. @bigview builds its 8 MiB values
  // on each read.
  static void SetUpTestSuite() {
    DataTest::SetUpTestSuite();
    for (const QString &sql : {
             QString("CREATE ROLE @@lim NOLOGIN"),
             QString("CREATE TABLE @secret (id int PRIMARY KEY, v text)"),
             QString("INSERT INTO @secret VALUES (1, 'kept')"),
             QString("CREATE TABLE @ro (id int PRIMARY KEY)"),
             QString("INSERT INTO @ro SELECT generate_series(1, 20)"),
             QString("CREATE TABLE @shadow (id int PRIMARY KEY, v text)"),
             QString("INSERT INTO @shadow VALUES (1, 'permanent')"),
             QString("CREATE TABLE @seqt (id serial PRIMARY KEY)"),
             QString("CREATE TABLE @tx (n int)"),
             QString("CREATE SEQUENCE @once"),
             QString("CREATE FUNCTION @f_rec() RETURNS SETOF record LANGUAGE plpgsql AS $$ BEGIN "
                     "PERFORM nextval('@once'); RETURN QUERY SELECT 'x'::text; END $$"),
             QString("CREATE TABLE @rf (id int PRIMARY KEY)"),
             QString("CREATE TABLE @parent (id int PRIMARY KEY, v text)"),
             QString("CREATE TABLE @child () INHERITS (@parent)"),
             QString("INSERT INTO @parent SELECT g, 'p' || g FROM generate_series(1, 3000) g"),
             QString("INSERT INTO @child SELECT g, 'c' || g FROM generate_series(1, 5) g"),
             QString("CREATE TABLE @kl (a int, note text)"),
             QString("CREATE TABLE @lv (id int PRIMARY KEY, t text, n int)"),
             QString("INSERT INTO @lv VALUES (1, repeat('\u00e9', 70000), 1), (2, 'short', 2)"),
             QString("CREATE VIEW @bigview AS SELECT g, repeat(chr(64 + g), 8 << 20) AS v FROM "
                     "generate_series(1, 20) g"),
         })
      Admin().Exec(Q(sql));
  }

  // DROP OWNED removes whatever the role still owns or was granted, which must be gone before DROP
  // ROLE succeeds.
  static void TearDownTestSuite() {
    Admin().Exec(Q("DROP OWNED BY @@lim"));
    Admin().Exec(Q("DROP ROLE @@lim"));
    DataTest::TearDownTestSuite();
  }

  // "@" is the suite's schema and a dot, "@@" a name of this suite's own.
  static QString Q(const QString &sql) {
    // "{schema}" is replaced first, then "@@", and only then "@"; with "@" first, "@@lim" would
    // become two schema prefixes instead of a suite name.
    return QString(sql)
        .replace("{schema}", Schema())
        .replace("@@", "pgq_" + Schema() + "_")
        .replace("@", Schema() + ".");
  }
  // Reads through the separate Admin() session, so it shows only committed data; a post inside the
  // user's open transaction is not seen here until COMMIT.
  static QByteArray Server(const QString &sql) { return Admin().Value(Q(sql)); }

  // A login role of this suite's own, on the test database.
  TPgConnectParams Role(const QString &name, const QString &options) {
    // For example, "hard" becomes pgq_<schema>_hard. The options are appended to CREATE ROLE as
    // written, e.g. "CONNECTION LIMIT 1".
    const QString role = Q("@@" + name);
    Admin().Exec(QString("CREATE ROLE %1 LOGIN PASSWORD 'pw' %2").arg(role, options));
    Admin().Exec(QString("GRANT USAGE ON SCHEMA %1 TO %2").arg(Schema(), role));
    // Recorded so that TearDown drops the role even when the test stops early.
    FRoles << role;
    TPgConnectParams params = TestConnectParams();
    params.User = role;
    params.Password = "pw";
    return params;
  }

  // Closes the grid, then disconnects, then drops each suite role; DROP OWNED also removes grants
  // made during the test, such as SELECT on @parent.
  void TearDown() override {
    Data.Close();
    Conn.Disconnect();
    for (const QString &role : FRoles) {
      Admin().Exec("DROP OWNED BY " + role);
      Admin().Exec("DROP ROLE " + role);
    }
  }

  // Roles made by Role() in the current test; each test gets a fresh fixture, so the list starts
  // empty.
  QStringList FRoles;
  TPgDataSet Data{Conn};
};

// Each case's session statements change the state of Conn (role, settings, temporary objects,
// prepared statements, sequence state), and the grid's statement must see exactly that state. The
// serial in @seqt is never reset, so the first sequence case inserts id 1 and reads currval 1, and
// the next inserts id 2 and reads lastval 2. The TimeZone case shows midnight UTC as 09:00 at +09.
TEST_F(SessionTest, EachStatementGivesWhatPsqlGivesInTheSameSession) {
  const struct {
    std::vector<const char *> Session; // run first, as the user ran them
    const char *Sql;
    const char *Shown;                // the first field of the first row, as psql shows it
    const char *Refused;              // or the SQLSTATE psql reports
    const char *Check = nullptr;      // what the server holds afterwards
    // The value that Server(Check) must return, proving a refused or read-only statement changed
    // nothing.
    const char *CheckValue = nullptr; //
  } cases[] = {
      {{"SET ROLE @@lim"},
       "insert into @secret values (2, 'x') returning current_user",
       nullptr,
       "42501",
       "SELECT string_agg(v, ',') FROM @secret",
       "kept"},
      {{"SET default_transaction_read_only = on"},
       "delete from @ro where id <= 10 returning *",
       nullptr,
       "25006",
       "SELECT count(*) FROM @ro",
       "20"},
      {{"SET search_path = {schema}", "CREATE TEMPORARY TABLE shadow (id int PRIMARY KEY, v text)",
        "INSERT INTO shadow VALUES (1, 'temp')"},
       "select v from shadow",
       "temp",
       nullptr,
       "SELECT v FROM @shadow",
       "permanent"},
      {{"INSERT INTO @seqt DEFAULT VALUES"}, "select currval('@seqt_id_seq')", "1", nullptr},
      {{"INSERT INTO @seqt DEFAULT VALUES"}, "select lastval()", "2", nullptr},
      {{"SET work_mem = '7MB'"}, "show work_mem", "7MB", nullptr},
      {{"SET work_mem = '7MB'"}, "select current_setting('work_mem')", "7MB", nullptr},
      {{"SET TimeZone = 'Asia/Tokyo'"},
       "select timestamptz '2024-01-01 00:00:00+00'",
       "2024-01-01 09:00:00+09",
       nullptr},
      {{"PREPARE p1(int) AS SELECT $1 + 1"}, "execute p1(41)", "42", nullptr},
      {{"SELECT 5 AS n INTO TEMPORARY t5", "INSERT INTO t5 VALUES (6)"},
       "select sum(n) from t5",
       "11",
       nullptr},
      {{"SET statement_timeout = '1s'"}, "select pg_sleep(3)", nullptr, "57014"},
      {{"SET enable_seqscan = off", "SET enable_bitmapscan = off",
        "SET enable_indexonlyscan = off"},
       "explain (costs off) select * from @ro where id > 0",
       "Index Scan using ro_pkey on ro",
       nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Sql);
    // Connects before the case's session statements, so they and the grid's statement run on the
    // same connection.
    Conn.Connect(TestConnectParams());
    for (const char *sql : c.Session)
      Conn.Exec(Q(sql));
    // A refused statement must raise the same SQLSTATE that psql reports, not a different error
    // from the grid itself.
    if (c.Refused) {
      try {
        Data.Open(Q(c.Sql));
        FAIL() << "psql refuses it";
      } catch (const EQuenbyError &error) {
        EXPECT_EQ(error.SqlState(), c.Refused) << error.Message().toStdString();
      }
    } else {
      Data.Open(Q(c.Sql));
      ASSERT_GE(Data.FetchedCount(), 1);
      EXPECT_EQ(Data.HeldValue(0, 0), c.Shown);
    }
    if (c.Check) {
      EXPECT_EQ(Server(c.Check), c.CheckValue);
    }
    // Neither a refusal nor a read may leave a transaction open on the user's session.
    EXPECT_FALSE(Conn.InTransaction());
    Data.Close();
  }
}

// Unqualified "shadow" resolves to the temporary table in pg_temp, not to @shadow, and the grid
// must both read and post to that same table.
TEST_F(SessionTest, ATemporaryTableShadowingAPermanentOneIsTheOneReadAndEdited) {
  Conn.Exec(QString("SET search_path = %1").arg(Schema()));
  Conn.Exec("CREATE TEMPORARY TABLE shadow (id int PRIMARY KEY, v text)");
  Conn.Exec("INSERT INTO shadow VALUES (1, 'temp')");
  for (const char *sql : {"select * from shadow", "select * from shadow where id > 0"}) {
    SCOPED_TRACE(sql);
    Data.Open(sql);
    ASSERT_TRUE(Data.CanModify()) << Data.ReadOnlyReason().toStdString();
    EXPECT_EQ(Data.HeldValue(0, 1), "temp");
    Data.SetValue(1, "edited");
    Data.Post();
    EXPECT_EQ(Conn.FirstValue("SELECT v FROM pg_temp.shadow"), QString("edited"));
    EXPECT_EQ(Server("SELECT v FROM @shadow"), "permanent");
    // Restores the temporary row so the second query starts again from 'temp'.
    Conn.Exec("UPDATE pg_temp.shadow SET v = 'temp'");
  }
}

// In both passes, a select that fails or is cancelled inside the user's transaction leaves that
// transaction failed; the COMMIT then rolls it back, so the earlier insert is gone and the count
// reads 0.
TEST_F(SessionTest, AFailingOrStoppedSelectAbortsTheUsersTransactionAsInPsql) {
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "stopped" : "failing");
    Admin().Exec(Q("TRUNCATE @tx"));
    Conn.Exec("BEGIN");
    Conn.Exec(Q("INSERT INTO @tx VALUES (1)"));
    std::thread stop;
    if (stopped)
      stop = std::thread([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Conn.CancelStatement();
      });
    EXPECT_THROW(Data.Open(stopped ? "select pg_sleep(20)" : "select 1 / 0"), EQuenbyError);
    // Joined before the next step; destroying a joinable std::thread would call std::terminate.
    if (stop.joinable())
      stop.join();
    EXPECT_TRUE(Conn.InFailedTransaction());
    Conn.Exec("COMMIT");
    EXPECT_EQ(Server("SELECT count(*) FROM @tx"), "0");
  }
  // A failure on a later row, inside the transaction: the rows read end with it.
  Conn.Exec("BEGIN");
  // The division by zero happens at g = 500, so the first page of DefaultFetchRows rows arrives
  // before the failure.
  Data.Open("select 1 / (500 - g) from generate_series(1, 1000) g");
  EXPECT_EQ(Data.FetchedCount(), TPgDataSet::DefaultFetchRows);
  // Fetching on reaches g = 500, the error aborts the user's transaction, and no further rows can
  // be fetched.
  EXPECT_THROW(Data.FetchAll(), EQuenbyError);
  EXPECT_TRUE(Conn.InFailedTransaction());
  EXPECT_FALSE(Data.CanFetchMore());
  Conn.Exec("ROLLBACK");
  // Outside a transaction it fails as a whole, and nothing stays open.
  EXPECT_THROW(Data.Open("select 1 / (500 - g) from generate_series(1, 1000) g"), EQuenbyError);
  EXPECT_FALSE(Conn.InTransaction());
}

TEST_F(SessionTest, TheRowsOfACursorOfTheUsersTransactionEndWithIt) {
  Conn.Exec("BEGIN");
  // Each value is 70000 + g characters long, so row 10 (g = 11) has 70011.
  Data.Open("select g, repeat('v', 70000 + g) from generate_series(1, 1000) g");
  ASSERT_TRUE(Data.CanFetchMore());
  EXPECT_EQ(Data.RecordCount(), 1000);
  EXPECT_EQ(Data.Value(10, 1).size(), 70011);
  Data.FetchMore();
  EXPECT_EQ(Data.FetchedCount(), 2 * TPgDataSet::DefaultFetchRows);
  EXPECT_EQ(Data.HeldValue(399, 0), "400");
  // COMMIT ends the cursor, even though rows remain unread.
  Conn.Exec("COMMIT");
  // The grid asks once more, and is told why no rows come.
  EXPECT_TRUE(Data.CanFetchMore());
  try {
    Data.FetchMore();
    FAIL() << "rows came after the transaction ended";
  } catch (const EQuenbyError &error) {
    EXPECT_TRUE(error.Message().contains("ended with the transaction"))
        << error.Message().toStdString();
  }
  EXPECT_FALSE(Data.CanFetchMore());
  // Only prefixes of the long values are held, and the whole value can no longer be read from the
  // ended transaction.
  EXPECT_THROW(Data.Value(0, 1), EQuenbyError);
  EXPECT_EQ(Data.FetchedCount(), 2 * TPgDataSet::DefaultFetchRows);
  // A new transaction does not bring them back, and is left working.
  Conn.Exec("BEGIN");
  // The failed fetch must not abort the new transaction the user has just begun.
  EXPECT_THROW(Data.FetchMore(), EQuenbyError);
  EXPECT_FALSE(Conn.InFailedTransaction());
  Data.Close();
  EXPECT_FALSE(Conn.InFailedTransaction());
  Conn.Exec("COMMIT");
}

TEST_F(SessionTest, AnEditableResultInTheUsersTransactionHoldsPrefixesAndPostsIntoIt) {
  Conn.Exec("BEGIN");
  Data.Open(Q("select * from @lv where id > 0 order by id"));
  ASSERT_TRUE(Data.CanModify()) << Data.ReadOnlyReason().toStdString();
  // Only a prefix is held: 1024 'é' characters, which is 2048 bytes of UTF-8. The whole value is
  // 70000 × 2 = 140000 bytes.
  ASSERT_FALSE(Data.IsComplete(0, 1));
  EXPECT_EQ(Data.HeldValue(0, 1), QString(1024, QChar(0xe9)).toUtf8());
  EXPECT_EQ(Data.ValueLength(0, 1), 140000);
  EXPECT_EQ(Data.Value(0, 1), QString(70000, QChar(0xe9)).toUtf8());
  Data.SetValue(2, "10");
  Data.Post();
  Data.Close();
  // Admin() still reads 1 before COMMIT, showing that the post went into the user's uncommitted
  // transaction.
  EXPECT_EQ(Server("SELECT n FROM @lv WHERE id = 1"), "1");
  Conn.Exec("COMMIT");
  EXPECT_EQ(Server("SELECT n FROM @lv WHERE id = 1"), "10");
  // Restores the row for later tests.
  Admin().Exec(Q("UPDATE @lv SET n = 1 WHERE id = 1"));
}

TEST_F(SessionTest, RowsComeOneAtATimeAndAFailureLeavesTheConnectionFree) {
  int rows = 0;
  // The callback receives each row as its own one-row result.
  Conn.QueryRows("SELECT g FROM generate_series(1, 5) g", [&](const TPgResult &row) {
    EXPECT_EQ(row.RowCount(), 1);
    EXPECT_EQ(row.Int64(0, 0), ++rows);
  });
  EXPECT_EQ(rows, 5);
  // The server's failure after some rows, and the caller's own.
  rows = 0;
  EXPECT_THROW(Conn.QueryRows("SELECT 1 / (3 - g) FROM generate_series(1, 5) g",
                              [&](const TPgResult &) { ++rows; }),
               EQuenbyError);
  // g = 1 and g = 2 are delivered, then g = 3 divides by zero.
  EXPECT_EQ(rows, 2);
  EXPECT_THROW(Conn.QueryRows("SELECT g FROM generate_series(1, 5) g",
                              [](const TPgResult &) { throw EQuenbyError("mine"); }),
               EQuenbyError);
  // After both the server's failure and the callback's own exception, the connection still
  // answers.
  EXPECT_EQ(Conn.FirstValue("SELECT 7"), QString("7"));
}

TEST_F(SessionTest, AStatementFailingAsItRunsRanOnce) {
  Admin().Exec(Q("ALTER SEQUENCE @once RESTART"));
  try {
    // The column list (a int) does not match the function's text column, so the failure comes only
    // after nextval has run.
    Data.Open(Q("select * from @f_rec() as (a int)"));
    FAIL() << "psql refuses it";
  } catch (const EQuenbyError &error) {
    EXPECT_EQ(error.SqlState(), "42804");
  }
  // After RESTART, last_value reads 1 after one call or none; a second run by the grid would make
  // it 2.
  EXPECT_EQ(Server("SELECT last_value FROM @once"), "1");
  EXPECT_FALSE(Conn.InTransaction());
}

TEST_F(SessionTest, RefreshNeverRunsAChangeAgain) {
  for (const char *sql :
       {"delete from @rf where id in (select id from @rf order by id limit 5) returning *",
        "insert into @rf select g from generate_series(100, 104) g returning *",
        "with d as (delete from @rf where id in (select id from @rf order by id limit 5) "
        "returning *) select * from d"}) {
    SCOPED_TRACE(sql);
    Admin().Exec(Q("TRUNCATE @rf"));
    Admin().Exec(Q("INSERT INTO @rf SELECT generate_series(1, 20)"));
    // Each statement changes @rf and returns 5 rows; a refresh that ran it again would change the
    // count a second time.
    Data.Open(Q(sql));
    EXPECT_EQ(Data.FetchedCount(), 5);
    const QByteArray after = Server("SELECT count(*) FROM @rf");
    EXPECT_FALSE(Data.CanRefresh());
    try {
      Data.Refresh();
      FAIL() << "the statement ran again";
    } catch (const EQuenbyError &error) {
      EXPECT_TRUE(error.Message().contains("cannot be refreshed"));
    }
    EXPECT_EQ(Server("SELECT count(*) FROM @rf"), after);
    EXPECT_EQ(Data.FetchedCount(), 5);
  }
  // A select that calls a volatile function (nextval) is not run again.
  Admin().Exec(Q("CREATE SEQUENCE @rf_seq"));
  Data.Open(Q("select nextval('@rf_seq'), * from @rf"));
  EXPECT_FALSE(Data.CanRefresh());
  const QByteArray advanced = Server("SELECT last_value FROM @rf_seq");
  try {
    Data.Refresh();
    FAIL() << "the function ran again";
  } catch (const EQuenbyError &error) {
    EXPECT_TRUE(error.Message().contains("cannot be refreshed")) << error.Message().toStdString();
  }
  EXPECT_EQ(Server("SELECT last_value FROM @rf_seq"), advanced);
  EXPECT_FALSE(Conn.InTransaction());
  // Inside the user's transaction nothing makes a run read-only: only a plain read refreshes.
  Conn.Exec("BEGIN");
  // Inside the user's transaction even a plain select does not refresh.
  Data.Open(Q("select * from @rf where id > 3"));
  EXPECT_FALSE(Data.CanRefresh());
  EXPECT_THROW(Data.Refresh(), EQuenbyError);
  // The refused Refresh must leave the user's transaction usable.
  EXPECT_EQ(Conn.FirstValue("SELECT 1"), "1") << "the transaction is not aborted";
  Conn.Exec("ROLLBACK");
  for (const char *sql : {"select * from @rf", "select * from @rf where id > 3 order by id desc"}) {
    SCOPED_TRACE(sql);
    Data.Open(Q(sql));
    EXPECT_TRUE(Data.CanRefresh());
    Admin().Exec(Q("INSERT INTO @rf VALUES (1000)"));
    // After the third change @rf holds ids 6 to 20; with 1000 added that makes 16 rows, and both
    // selects must show all 16.
    Data.Refresh();
    EXPECT_EQ(Data.FetchedCount(), Server("SELECT count(*) FROM @rf").toInt());
    Admin().Exec(Q("DELETE FROM @rf WHERE id = 1000"));
  }
}

TEST_F(SessionTest, ASelectOf1600ColumnsShowsThem) {
  QStringList list;
  for (int i = 1; i <= 1600; ++i)
    list << QString("%1 AS c%1").arg(i);
  Data.Open("select " + list.join(", "));
  EXPECT_EQ(Data.FieldCount(), 1600);
  ASSERT_EQ(Data.FetchedCount(), 1);
  // The 1600th column sits at field index 1599.
  EXPECT_EQ(Data.HeldValue(0, 1599), "1600");
}

TEST_F(SessionTest, RolesWithoutTemporaryTablesAndWithOneConnectionUseTheGrid) {
  const QString database = TestConnectParams().Database;
  // Without TEMPORARY the role cannot create temporary tables, and CONNECTION LIMIT 1 refuses any
  // second login, so each read must work through Conn alone.
  Admin().Exec(QString("REVOKE TEMPORARY ON DATABASE %1 FROM PUBLIC").arg(database));
  const TPgConnectParams params = Role("hard", "CONNECTION LIMIT 1");
  Admin().Exec(Q("GRANT SELECT ON @parent TO @@hard"));
  Conn.Connect(params);
  EXPECT_EQ(Conn.FirstValue("SELECT has_database_privilege(current_database(), 'TEMPORARY')"),
            QString("f"));
  for (const char *sql :
       {"select 1", "select * from @parent where id % 2 = 0 order by v", "select * from @parent"}) {
    SCOPED_TRACE(sql);
    Data.Open(Q(sql));
    EXPECT_GE(Data.FetchedCount(), 1);
    EXPECT_GE(Data.RecordCount(), 1);
    Data.FetchAll();
  }
  Data.Close();
  // Gives back the database grant revoked above.
  Admin().Exec(QString("GRANT TEMPORARY ON DATABASE %1 TO PUBLIC").arg(database));
}

TEST_F(SessionTest, PagesOfAnInheritanceParentShowEveryRow) {
  Data.Open(Q("select * from @parent"));
  // 3000 parent rows plus 5 child rows. Ids 1 to 5 appear in both tables, so only v tells those
  // rows apart.
  EXPECT_EQ(Data.RecordCount(), 3005);
  Data.FetchAll();
  ASSERT_EQ(Data.FetchedCount(), 3005);
  QSet<QByteArray> rows;
  for (qint64 row = 0; row < Data.FetchedCount(); ++row)
    rows.insert(Data.HeldValue(row, 1));
  EXPECT_EQ(rows.size(), 3005);
  EXPECT_TRUE(rows.contains("c3"));
  EXPECT_TRUE(rows.contains("p3"));
}

TEST_F(SessionTest, AKeylessRowsValueIsItsOwnOrRefusedAfterTheTableWasRewritten) {
  Admin().Exec(Q("TRUNCATE @kl"));
  // One statement: every row has the same version (xmin).
  Admin().Exec(Q("INSERT INTO @kl SELECT g, repeat(chr(64 + g), 70000) FROM "
                 "generate_series(1, 6) g"));
  Data.Open(Q("select * from @kl"));
  ASSERT_EQ(Data.FetchedCount(), 6);
  ASSERT_FALSE(Data.IsComplete(2, 1));
  EXPECT_EQ(Data.Value(2, 1), QByteArray(70000, 'C'));
  Admin().Exec(Q("DELETE FROM @kl WHERE a = 3"));
  // VACUUM FULL rewrites the table, so the remaining rows may move. Each row must give its own
  // value or be refused, and the deleted row must always be refused.
  Admin().Exec(Q("VACUUM FULL @kl"));
  for (qint64 row = 0; row < 6; ++row) {
    SCOPED_TRACE(row);
    try {
      EXPECT_EQ(Data.Value(row, 1), QByteArray(70000, char('A' + row)));
    } catch (const EQuenbyError &error) {
      EXPECT_TRUE(error.Message().contains("no longer where it was read"));
    }
  }
  EXPECT_THROW(Data.Value(2, 1), EQuenbyError);
}

TEST_F(SessionTest, APlainReadWithAGrantOfSomeColumnsWorksAsInPsql) {
  Admin().Exec(Q("TRUNCATE @kl"));
  Admin().Exec(Q("INSERT INTO @kl SELECT g, 'n' || g FROM generate_series(1, 500) g"));
  const TPgConnectParams params = Role("cols", "");
  // Only column a is granted, so reading a works and select * is refused, as in psql.
  Admin().Exec(Q("GRANT SELECT (a) ON @kl TO @@cols"));
  Conn.Connect(params);
  Data.Open(Q("select a from @kl"));
  EXPECT_EQ(Data.RecordCount(), 500);
  Data.FetchAll();
  EXPECT_EQ(Data.FetchedCount(), 500);
  EXPECT_THROW(Data.Open(Q("select * from @kl")), EQuenbyError);
}

// 20 values of 8 MiB, read-only under a read-only session: the program holds
// their prefixes, and never more than a few of them whole at a time (a value
// costs about four times its size as it passes: libpq's buffer, its result,
// the copy read from it). Reading the result whole would hold all of them.
TEST_F(SessionTest, AReadOnlyResultOfLongValuesHoldsOnlyTheRowsShown) {
  Conn.Exec("SET default_transaction_read_only = on");
  // 20 × 8 MiB = 160 MiB, so the peak must stay under about 53 MiB.
  [[maybe_unused]] constexpr qint64 Total = 20 * (8 << 20);
  testenv::ResetPeakResidentBytes();
  const qint64 before = testenv::ResidentBytes();
  Data.Open(Q("select * from @bigview where g > 0"));
  Data.FetchAll();
  [[maybe_unused]] const qint64 peak = testenv::PeakResidentBytes() - before;
  ASSERT_EQ(Data.FetchedCount(), 20);
  EXPECT_FALSE(Data.CanModify());
  // Only a prefix of row 7 is held, although the full length is known.
  EXPECT_FALSE(Data.IsComplete(7, 1));
  EXPECT_EQ(Data.ValueLength(7, 1), 8 << 20);
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed memory in quarantine, so only plain builds measure.
  EXPECT_LT(peak, Total / 3) << "peak growth " << peak;
#endif
  // Row 7 is g = 8, whose value is built from chr(72), 'H', and is read whole only when asked for.
  EXPECT_EQ(Data.Value(7, 1), QByteArray(8 << 20, 'H'));
  EXPECT_FALSE(Conn.InTransaction());
}

} // namespace
