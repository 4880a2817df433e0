// Posts of the grid against the real server: each changes exactly one row or
// nothing and says which, compares the row as it was read under the settings
// it was read with, joins the user's open transaction without touching the
// user's settings, and is safe from nested events while it waits.
#include "platform/data/PgEditPoster.h"
#include "DataFixture.h"
#include "platform/data/PgDataSet.h"
#include "platform/data/PgShapeReader.h"

#include <QTimer>

namespace {

class EditPosterTest : public DataTest {
protected:
  static void SetUpTestSuite() {
    DataTest::SetUpTestSuite();
    const QString s = Schema();
    Admin().Exec("CREATE EXTENSION IF NOT EXISTS citext");
    for (const QString &sql : {
             QString("CREATE COLLATION IF NOT EXISTS %1.ci (provider = icu, locale = "
                     "'und-u-ks-level2', deterministic = false)"),
             QString("CREATE TYPE %1.pair AS (x float8, label text)"),
             QString("CREATE TABLE %1.hp (id int PRIMARY KEY, v text)"),
             QString("CREATE TABLE %1.hc () INHERITS (%1.hp)"),
             QString("CREATE TABLE %1.kinds (id int PRIMARY KEY, v text, p point, c %1.pair, "
                     "r tstzrange, f float8, i interval, n numeric, t timestamptz, d date, b "
                     "bool, ch char(5), fa float8[], ci text COLLATE %1.ci, ct citext)"),
             QString("CREATE TABLE %1.guarded (id int PRIMARY KEY, v text)"),
             QString("CREATE FUNCTION %1.refuse() RETURNS trigger LANGUAGE plpgsql AS "
                     "'BEGIN RETURN NULL; END'"),
             QString("CREATE TRIGGER refuse BEFORE UPDATE OR DELETE ON %1.guarded FOR EACH ROW "
                     "EXECUTE FUNCTION %1.refuse()"),
             QString("CREATE TABLE %1.w (id int PRIMARY KEY, v text)"),
             QString("CREATE TABLE %1.owner (id int PRIMARY KEY)"),
             QString("CREATE TABLE %1.owned (id int PRIMARY KEY, owner int REFERENCES %1.owner "
                     "DEFERRABLE INITIALLY DEFERRED)"),
         })
      Admin().Exec(sql.arg(s));
  }

  void SetUp() override {
    DataTest::SetUp();
    for (const QString &sql : {
             QString("TRUNCATE @hp, @hc, @kinds, @guarded, @w, @owner, @owned"),
             QString("INSERT INTO @owner VALUES (1)"),
             QString("INSERT INTO @owned VALUES (1, 1)"),
             QString("INSERT INTO @hp VALUES (1, 'now'), (2, 'two')"),
             QString("INSERT INTO @hc VALUES (1, 'then'), (2, 'two')"),
             QString("INSERT INTO @guarded VALUES (1, 'kept')"),
             QString("INSERT INTO @w SELECT g, 'v' || g FROM generate_series(1, 3) g"),
         })
      Admin().Exec(Q(sql));
  }

  static QString Q(const QString &sql) { return QString(sql).replace("@", Schema() + "."); }
  static QByteArray Server(const QString &sql) { return Admin().Value(Q(sql)); }

  // Runs post, expecting a refusal whose message holds expected; the row is
  // then left in browse state.
  static void ExpectRefused(TPgDataSet &data, const std::function<void()> &post,
                            const QString &expected) {
    try {
      post();
      ADD_FAILURE() << "the post was not refused";
    } catch (const EQuenbyError &error) {
      EXPECT_TRUE(error.Message().contains(expected)) << error.Message().toStdString();
    }
    if (data.State() != TPgDataSet::dsBrowse)
      data.Cancel();
  }

  static qint64 RowShowing(TPgDataSet &data, int field, const QByteArray &value) {
    for (qint64 row = 0; row < data.FetchedCount(); ++row)
      if (data.HeldValue(row, field) == value)
        return row;
    return -1;
  }

  TPgDataSet Data{Conn};
};

TEST_F(EditPosterTest, OnAnInheritanceParentAPostChangesTheRowShownOrNothing) {
  // Parent and child hold key 1 with other values, and key 2 with the same.
  Data.Open(Q("select * from @hp order by v, id"));
  ASSERT_TRUE(Data.CanModify()) << Data.ReadOnlyReason().toStdString();
  ASSERT_EQ(Data.FetchedCount(), 4);
  Data.MoveTo(RowShowing(Data, 1, "then"));
  Data.SetValue(1, "edited");
  Data.Post();
  EXPECT_EQ(Server("SELECT v FROM ONLY @hp WHERE id = 1"), "now");
  EXPECT_EQ(Server("SELECT v FROM @hc WHERE id = 1"), "edited");
  // What the shared connection reads agrees.
  EXPECT_EQ(Conn.FirstValue(Q("SELECT count(*) FROM @hp WHERE v = 'edited'")), "1");

  // The two rows of key 2 look alike: the post would change both, so it changes none.
  Data.MoveTo(RowShowing(Data, 1, "two"));
  Data.SetValue(1, "both");
  ExpectRefused(
      Data, [&] { Data.Post(); }, "matched 2 rows");
  ExpectRefused(
      Data, [&] { Data.Delete(); }, "nothing was written");
  EXPECT_EQ(Server("SELECT count(*) FROM @hp WHERE id = 2 AND v = 'two'"), "2");

  Data.MoveTo(RowShowing(Data, 1, "now"));
  Data.Delete();
  EXPECT_EQ(Server("SELECT count(*) FROM ONLY @hp WHERE id = 1"), "0");
  EXPECT_EQ(Server("SELECT v FROM @hc WHERE id = 1"), "edited");
  EXPECT_EQ(OpenTransactions(), 0);

  // Reading the parent alone, its key finds its own row only.
  Data.Open(Q("select * from only @hp order by id"));
  ASSERT_TRUE(Data.CanModify()) << Data.ReadOnlyReason().toStdString();
  ASSERT_EQ(Data.FetchedCount(), 1);
  Data.SetValue(1, "parent's");
  Data.Post();
  EXPECT_EQ(Server("SELECT string_agg(v, ',' ORDER BY v) FROM @hp WHERE id = 2"), "parent's,two");
}

// The tree's read of a parent ("select * from parent") holds each row's
// table, so rows of parent and child that look alike are still told apart,
// outside the user's transaction and inside it.
TEST_F(EditPosterTest, APlainReadOfAParentPostsToTheTableEachRowCameFrom) {
  for (const bool transaction : {false, true}) {
    SCOPED_TRACE(transaction ? "inside a transaction" : "outside");
    SetUp();
    if (transaction)
      Conn.Exec("BEGIN");
    Data.Open(Q("select * from @hp"));
    ASSERT_TRUE(Data.CanModify()) << Data.ReadOnlyReason().toStdString();
    ASSERT_EQ(Data.FetchedCount(), 4);
    ASSERT_EQ(Data.FieldCount(), 2) << "the table of a row is no field of the grid";
    // The parent's rows come first: its (2, 'two') is row 1, the child's row 3.
    Data.MoveTo(1);
    ASSERT_EQ(Data.HeldValue(1, 1), "two");
    Data.SetValue(1, "parent two");
    Data.Post();
    Data.MoveTo(3);
    ASSERT_EQ(Data.HeldValue(3, 1), "two");
    Data.Delete();
    if (transaction)
      Conn.Exec("COMMIT");
    EXPECT_EQ(Server("SELECT v FROM ONLY @hp WHERE id = 2"), "parent two");
    EXPECT_EQ(Server("SELECT count(*) FROM @hc WHERE id = 2"), "0");
    EXPECT_EQ(Server("SELECT count(*) FROM @hp"), "3");
    Data.Close();
  }
}

// What a fetcher that reads each row's tableoid gives the poster: then even
// rows of parent and child with the same key and values are told apart.
TEST_F(EditPosterTest, ARowsTableOidTellsTheParentsRowFromItsChilds) {
  TPgResultShape shape;
  TPgRowStore rows;
  TPgEditPoster poster(Conn, shape, rows);
  const QString sql = Q("select * from @hp");
  const TPgStatementInfo info = Conn.Describe(sql);
  shape.Fields.assign(info.Columns.cbegin(), info.Columns.cend());
  TPgPlan plan(Conn, sql);
  PgLearnShape(Conn, sql, shape, plan);
  ASSERT_TRUE(shape.CanModify()) << shape.ReadOnlyReason.toStdString();
  ASSERT_TRUE(shape.Inherited);
  shape.RowTableOid = true;
  // Rows 2 and 3 are the child's and the parent's (2, 'two').
  const TPgResult result =
      Conn.Query(Q("select id, v, tableoid from @hp order by v, tableoid::regclass::text"));
  rows.Reset(shape.StoredFieldCount());
  std::vector<QByteArray> packed;
  for (int r = 0; r < result.RowCount(); ++r)
    packed.push_back(PackRow(shape.ReadCells(result, r, false)));
  rows.Append(std::move(packed));
  ASSERT_EQ(rows.Count(), 4);
  const QByteArray parent = Server("SELECT '@hp'::regclass::oid");
  ASSERT_EQ(rows.Cell(3, 2).Data, parent);

  std::vector<TPgHeldValue> values(2);
  values[1] = {"parent two", false, -1};
  const std::vector<TPgHeldValue> cells = poster.Update(3, values, {false, true});
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[1].Data, "parent two");
  EXPECT_EQ(cells[2].Data, parent);
  rows.Replace(3, cells);
  EXPECT_EQ(Server("SELECT v FROM ONLY @hp WHERE id = 2"), "parent two");
  EXPECT_EQ(Server("SELECT v FROM @hc WHERE id = 2"), "two");
  poster.Delete(2);
  EXPECT_EQ(Server("SELECT count(*) FROM @hc WHERE id = 2"), "0");
  EXPECT_EQ(Server("SELECT count(*) FROM ONLY @hp WHERE id = 2"), "1");
  // A new row comes back with its table.
  values[0] = {"7", false, -1};
  values[1] = {"new", false, -1};
  rows.Insert(4, std::vector<TPgHeldValue>(3));
  EXPECT_EQ(poster.Insert(4, values, {true, true})[2].Data, parent);
}

TEST_F(EditPosterTest, AWholeValueIsReadFromTheRowShown) {
  // Parent and child hold key 1, each with a long value of its own.
  Admin().Exec(Q("UPDATE ONLY @hp SET v = repeat('p', 70000) WHERE id = 1"));
  Admin().Exec(Q("UPDATE @hc SET v = repeat('c', 70000) WHERE id = 1"));
  for (const bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "in the user's transaction" : "autocommit");
    if (inTransaction) {
      Conn.Exec("BEGIN");
      Conn.Exec("SET LOCAL TimeZone = 'Asia/Tokyo'");
    }
    Data.Open(Q("select * from @hp order by v, id"));
    ASSERT_TRUE(Data.CanModify()) << Data.ReadOnlyReason().toStdString();
    ASSERT_FALSE(Data.IsComplete(0, 1));
    EXPECT_EQ(Data.Value(0, 1), QByteArray(70000, 'c'));
    EXPECT_EQ(Data.Value(1, 1), QByteArray(70000, 'p'));
    Data.Close();
    if (inTransaction) {
      EXPECT_FALSE(Conn.InFailedTransaction());
      EXPECT_EQ(Conn.FirstValue("SHOW TimeZone"), "Asia/Tokyo");
      Conn.Exec("COMMIT");
    }
    EXPECT_EQ(OpenTransactions(), 0);
  }
}

TEST_F(EditPosterTest, ATriggerThatSkipsTheRowIsNamedInTheRefusal) {
  Data.Open(Q("select * from @guarded"));
  Data.SetValue(1, "changed");
  ExpectRefused(
      Data, [&] { Data.Post(); }, "a trigger or a policy refused the change");
  ExpectRefused(
      Data, [&] { Data.Delete(); }, "Nothing was written");
  EXPECT_EQ(Server("SELECT v FROM @guarded"), "kept");
}

TEST_F(EditPosterTest, ARefusalAtCommitWritesNothingAndLeavesNoTransaction) {
  Data.Open(Q("select * from @owned"));
  Data.SetValue(1, "99");
  ExpectRefused(
      Data, [&] { Data.Post(); }, "owned_owner_fkey");
  EXPECT_FALSE(Conn.InTransaction());
  EXPECT_EQ(OpenTransactions(), 0);
  EXPECT_EQ(Server("SELECT owner FROM @owned"), "1");
  // Inside the user's transaction the check waits for the user's commit.
  Conn.Exec("BEGIN");
  Data.SetValue(1, "99");
  Data.Post();
  EXPECT_THROW(Conn.Exec("COMMIT"), EQuenbyError);
  EXPECT_EQ(Server("SELECT owner FROM @owned"), "1");
}

TEST_F(EditPosterTest, RowsReadUnderOtherSettingsAreMatchedAsTheyWereRead) {
  const QString role = "pgq_digits_" + Schema();
  Admin().Exec(QString("DROP ROLE IF EXISTS %1").arg(role));
  Admin().Exec(QString("CREATE ROLE %1 LOGIN PASSWORD 'digits' SUPERUSER").arg(role));
  Admin().Exec(QString("ALTER ROLE %1 SET extra_float_digits = 0").arg(role));
  const QString values =
      "(1, 'a', '(0.1,0.30000000000000004)', ROW(0.30000000000000004, 'x'), "
      "'[2024-03-02 10:00:00.5+00,2024-03-03 00:00+00)', 0.1::float8 + 0.2, '1 day 02:03:04', "
      "1.50, '2024-02-03 10:00:00.000002+00', '2024-02-03', true, 'ab', "
      "ARRAY[0.1::float8 + 0.2, 1], 'smith', 'Smith')";
  const struct {
    const char *Name;
    bool Lossy;         // the role with extra_float_digits 0
    const char *Before; // settings of the session before the read
    const char *After;  // settings changed between the read and the post
  } cases[] = {
      {"defaults", false, "", ""},
      {"extra_float_digits 0", true, "", ""},
      {"extra_float_digits 0, TimeZone after the read", true, "",
       "SET TimeZone = 'Asia/Kathmandu'"},
      {"TimeZone and DateStyle before the read", false,
       "SET TimeZone = 'America/St_Johns'; SET DateStyle = 'SQL, DMY'", ""},
      {"every text setting after the read", false, "",
       "SET TimeZone = 'Pacific/Chatham'; SET DateStyle = 'German'; SET IntervalStyle = "
       "'sql_standard'; SET extra_float_digits = -3"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    Admin().Exec(Q("TRUNCATE @kinds"));
    Admin().Exec(Q("INSERT INTO @kinds VALUES " + values + ", " +
                   QString(values).replace("(1, 'a'", "(2, 'b'")));
    TPgConnectParams params = TestConnectParams();
    if (c.Lossy) {
      params.User = role;
      params.Password = "digits";
    }
    TPgConnection shared;
    shared.Connect(params);
    for (const QString &set : QString(c.Before).split(';', Qt::SkipEmptyParts))
      shared.Exec(set);
    TPgDataSet data(shared);
    data.Open(Q("select * from @kinds order by id"));
    ASSERT_TRUE(data.CanModify()) << data.ReadOnlyReason().toStdString();
    for (const QString &set : QString(c.After).split(';', Qt::SkipEmptyParts))
      shared.Exec(set);
    const QString timeZone = shared.FirstValue("SHOW TimeZone").value_or("");
    // Every column typed anew with the text it shows (so each is matched as
    // read), and v changed; then the other row deleted (all matched).
    data.MoveTo(0);
    for (int field = 2; field < data.FieldCount(); ++field)
      data.SetValue(field, data.HeldValue(0, field));
    data.SetValue(1, "posted");
    try {
      data.Post();
    } catch (const EQuenbyError &error) {
      ADD_FAILURE() << error.Message().toStdString();
      data.Cancel();
    }
    EXPECT_EQ(Server("SELECT v FROM @kinds WHERE id = 1"), "posted");
    data.MoveTo(1);
    try {
      data.Delete();
    } catch (const EQuenbyError &error) {
      ADD_FAILURE() << error.Message().toStdString();
    }
    EXPECT_EQ(Server("SELECT string_agg(id::text, ',') FROM @kinds"), "1");
    // The session's own settings are as the user left them.
    EXPECT_EQ(shared.FirstValue("SHOW TimeZone"), timeZone);
    EXPECT_EQ(shared.FirstValue("SHOW extra_float_digits").value_or(""),
              c.Lossy && !QString(c.After).contains("extra_float") ? "0"
              : QString(c.After).contains("extra_float")           ? "-3"
                                                                   : "1");
    data.Close();
    shared.Disconnect();
  }
  Admin().Exec(QString("DROP ROLE %1").arg(role));
}

TEST_F(EditPosterTest, TextIsComparedByItsBytes) {
  Admin().Exec(Q("INSERT INTO @kinds (id, v, ci, ct, n, i) VALUES (1, 'a', 'smith', 'smith', "
                 "1.0, '1 day')"));
  // Another session writes a value equal to the one read but not the same.
  const struct {
    const char *Column;
    const char *Written;
    const char *Typed;
    const char *Kept;
  } cases[] = {
      {"ci", "SMITH", "mine", "SMITH"}, // a non-deterministic collation
      {"ct", "SMITH", "mine", "SMITH"}, // a case-insensitive type
      {"n", "1.00", "2", "1.00"},
      {"i", "24 hours", "2 days", "24:00:00"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Column);
    Data.Open(Q("select * from @kinds"));
    const int field = Data.FieldIndex(c.Column);
    Admin().Exec(Q(QString("UPDATE @kinds SET %1 = '%2'").arg(c.Column, c.Written)));
    Data.SetValue(field, c.Typed);
    ExpectRefused(
        Data, [&] { Data.Post(); }, "No row matched");
    EXPECT_EQ(Server(QString("SELECT %1::text FROM @kinds").arg(c.Column)), c.Kept);
  }
  // Deleting is refused the same way.
  Data.Open(Q("select * from @kinds"));
  Admin().Exec(Q("UPDATE @kinds SET ci = 'Smith'"));
  ExpectRefused(
      Data, [&] { Data.Delete(); }, "No row matched");
  EXPECT_EQ(Server("SELECT count(*) FROM @kinds"), "1");
}

TEST_F(EditPosterTest, APostInsideTheUsersTransactionStaysInItAndLeavesItsSettings) {
  const QString initial = Conn.FirstValue("SHOW TimeZone").value_or("");
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "committed" : "rolled back");
    SetUp();
    Conn.Exec("BEGIN");
    Conn.Exec("SET TimeZone = 'Pacific/Chatham'");
    Data.Open(Q("select * from @w order by id"));
    ASSERT_TRUE(Data.CanModify());
    Conn.Exec("SET LOCAL TimeZone = 'America/Lima'");
    EXPECT_TRUE(Data.InUserTransaction());
    Data.SetValue(1, "in the transaction");
    Data.Post();
    // Seen inside the transaction only, and the user's setting unchanged.
    EXPECT_EQ(Conn.FirstValue(Q("SELECT v FROM @w WHERE id = 1")), "in the transaction");
    EXPECT_EQ(Server("SELECT v FROM @w WHERE id = 1"), "v1");
    EXPECT_EQ(Conn.FirstValue("SHOW TimeZone"), "America/Lima");
    // A refused post (another session changed the row) leaves the transaction working.
    Admin().Exec(Q("UPDATE @w SET v = 'psql' WHERE id = 3"));
    Data.MoveTo(2);
    Data.SetValue(1, "lost");
    ExpectRefused(
        Data, [&] { Data.Post(); }, "No row matched");
    EXPECT_FALSE(Conn.InFailedTransaction());
    Data.MoveTo(1);
    Data.Delete();
    EXPECT_EQ(Server("SELECT count(*) FROM @w"), "3");
    Conn.Exec(commit ? "COMMIT" : "ROLLBACK");
    EXPECT_FALSE(Data.InUserTransaction());
    EXPECT_EQ(Server("SELECT string_agg(v, ',' ORDER BY id) FROM @w"),
              commit ? "in the transaction,psql" : "v1,v2,psql");
    // The session-level SET lives on after a commit, as it would without the posts.
    EXPECT_EQ(Conn.FirstValue("SHOW TimeZone"), commit ? "Pacific/Chatham" : initial);
    Conn.Exec("RESET TimeZone");
    Data.Close();
  }
  // Outside a transaction each post is committed at once.
  Conn.Exec("SET TimeZone = 'Asia/Tokyo'");
  Data.Open(Q("select * from @w order by id"));
  EXPECT_FALSE(Data.InUserTransaction());
  Data.SetValue(1, "at once");
  Data.Post();
  EXPECT_EQ(Server("SELECT v FROM @w WHERE id = 1"), "at once");
  EXPECT_EQ(OpenTransactions(), 0);
  EXPECT_EQ(Conn.FirstValue("SHOW TimeZone"), "Asia/Tokyo");
}

class WaitingPostTest : public EditPosterTest {
protected:
  void SetUp() override {
    Conn.SetResponsive(true);
    EditPosterTest::SetUp();
    Locker.Connect(TestConnectParams());
  }

  TPgConnection Locker;
};

TEST_F(WaitingPostTest, WhileAPostWaitsNothingElseActsOnTheGrid) {
  for (const bool inserting : {false, true}) {
    SCOPED_TRACE(inserting ? "insert" : "update");
    Data.Open(Q("select * from @w order by id"));
    Locker.Exec("BEGIN");
    if (inserting) {
      // The new key waits on the other session's uncommitted row of that key.
      Locker.Exec(Q("INSERT INTO @w VALUES (9, 'other')"));
      Data.Append();
      Data.SetValue(0, "9");
      Data.SetValue(1, "mine");
    } else {
      Locker.Exec(Q("SELECT * FROM @w WHERE id = 2 FOR UPDATE"));
      Data.MoveTo(1);
      Data.SetValue(1, "mine");
    }
    const qint64 row = Data.RecNo();
    QStringList refusals;
    int tried = 0;
    QTimer::singleShot(500, [&] {
      const std::function<void()> actions[] = {
          [&] { Data.Post(); },    [&] { Data.Cancel(); }, [&] { Data.SetValue(1, "x"); },
          [&] { Data.MoveTo(0); }, [&] { Data.Next(); },   [&] { Data.Delete(); },
          [&] { Data.Insert(); },  [&] { Data.Append(); }, [&] { Data.Last(); },
      };
      for (const auto &action : actions) {
        ++tried;
        try {
          action();
        } catch (const EQuenbyError &error) {
          refusals << error.Message();
        }
      }
      Locker.Exec("ROLLBACK");
    });
    Data.Post();
    EXPECT_EQ(tried, 9);
    EXPECT_EQ(refusals.size(), 9);
    for (const QString &refusal : refusals)
      EXPECT_EQ(refusal, TPgConnection::BusyMessage());
    // The answer went to the row it was sent for; the others are as read.
    EXPECT_EQ(Data.State(), TPgDataSet::dsBrowse);
    EXPECT_EQ(Data.RecNo(), row);
    EXPECT_EQ(Data.HeldValue(row, 1), "mine");
    EXPECT_EQ(Data.HeldValue(0, 1), "v1");
    EXPECT_EQ(Data.FetchedCount(), inserting ? 4 : 3);
    EXPECT_EQ(Server("SELECT string_agg(id || '=' || v, ',' ORDER BY id) FROM @w"),
              inserting ? "1=v1,2=mine,3=v3,9=mine" : "1=v1,2=mine,3=v3");
  }
}

TEST_F(WaitingPostTest, AConnectionLostDuringAPostIsOneFailure) {
  int told = 0;
  Conn.SetLostHandler([&](const EQuenbyError &) { ++told; });
  Data.Open(Q("select * from @w order by id"));
  Locker.Exec("BEGIN");
  Locker.Exec(Q("SELECT * FROM @w WHERE id = 1 FOR UPDATE"));
  const QString pid = Conn.FirstValue("SELECT pg_backend_pid()").value_or("0");
  QTimer::singleShot(400, [&] { Admin().Exec("SELECT pg_terminate_backend(" + pid + ")"); });
  Data.SetValue(1, "cut");
  try {
    Data.Post();
    FAIL() << "the post did not fail";
  } catch (const EQuenbyError &error) {
    EXPECT_EQ(error.Kind(), TErrorKind::ConnectionLost) << error.Message().toStdString();
  }
  EXPECT_EQ(told, 1);
  EXPECT_EQ(Data.State(), TPgDataSet::dsEdit);
  Locker.Exec("ROLLBACK");
  EXPECT_EQ(Server("SELECT v FROM @w WHERE id = 1"), "v1");
}

} // namespace
