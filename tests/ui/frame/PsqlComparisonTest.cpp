// The query window beside psql: the same statements, one by one in one
// session, give what psql gives for the last of them (its rows, or its error),
// and what a statement wrote is there once.

#include "support/TestEnv.h"
#include "ui/GuiFixture.h"
#include "ui/frame/QueryWindowFixture.h"

#include "platform/data/PgDataSet.h"
#include "support/GridDriver.h"
#include "ui/toolkit/MessageService.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace testenv;

namespace {

// What a run of statements ended with: the first row's first value, or the
// server's error.
struct TOutcome {
  bool Failed = false;
  QString Text;
};

class PsqlComparisonTest : public QueryWindowTest {
protected:
  static void SetUpTestSuite() {
    QueryWindowTest::SetUpTestSuite();
    Admin().Exec(Q("drop role if exists @lim"));
    Admin().Exec(Q("create role @lim"));
    for (const char *sql :
         {"create table @secret (id int primary key, v text)", "create table @ro (id int)",
          "insert into @ro select generate_series(1, 20)",
          "create table @shadow (id int primary key, v text)",
          "insert into @shadow values (1, 'permanent')",
          "create table @seq (id serial primary key, v text)", "create table @tx (id int)",
          "create table @prep (id int)", "create table @copied (id int)", "create sequence @many",
          "create table @logged (n int)",
          "create function @logit(int) returns int language sql as "
          "$$ insert into @logged values ($1) returning $1 $$",
          "grant usage on schema {schema} to @lim"})
      Admin().Exec(Q(sql));
  }
  static void TearDownTestSuite() {
    Admin().Exec(Q("drop owned by @lim"));
    Admin().Exec(Q("drop role if exists @lim"));
    QueryWindowTest::TearDownTestSuite();
  }

  // "@name" is a name of this suite's own (the role is the server's, shared
  // by every test program), "@" before a table its schema.
  static QString Q(const QString &sql) {
    return QString(sql)
        .replace("{schema}", Schema())
        .replace("@lim", Schema() + "_lim")
        .replace("@", Schema() + ".");
  }

  // psql, one session, the statements in order; the outcome of the last.
  static TOutcome Psql(const QStringList &statements) {
    const PgServer server = PgServer::FromEnv();
    QProcess psql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PGPASSWORD", server.password);
    psql.setProcessEnvironment(env);
    // Both streams in one, in order, so the last statement's part is known.
    psql.setProcessChannelMode(QProcess::MergedChannels);
    psql.start("psql", {"-X", "-q", "-A", "-t", "-h", server.host, "-p",
                        QString::number(server.port), "-U", server.user, "-d", server.database});
    EXPECT_TRUE(psql.waitForStarted());
    for (int i = 0; i < statements.size(); ++i) {
      if (i == statements.size() - 1)
        psql.write("\\echo ====\n");
      psql.write((statements[i] + ";\n").toUtf8());
    }
    psql.closeWriteChannel();
    EXPECT_TRUE(psql.waitForFinished(30000));
    const QString out = QString::fromUtf8(psql.readAll());
    const QString last = out.mid(out.lastIndexOf("====\n") + 5).trimmed();
    TOutcome outcome;
    const int error = last.indexOf("ERROR:  ");
    outcome.Failed = error >= 0;
    outcome.Text = outcome.Failed ? last.mid(error + 8).section('\n', 0, 0)
                                  : last.section('\n', 0, 0).section('|', 0, 0);
    return outcome;
  }

  // The window, the same statements run one by one as the user runs them.
  static TOutcome Window(TSqlForm *query, const QStringList &statements) {
    for (const QString &sql : statements) {
      query->SetSqlText(sql);
      drive::Click(query, "tbRun");
    }
    TOutcome outcome;
    outcome.Failed = !query->GridShown() && query->InfoColour() == QColor(Qt::red);
    outcome.Text =
        query->GridShown() ? Grid(query)->model()->index(0, 0).data().toString() : Memo(query);
    return outcome;
  }
  static qint64 Number(const char *sql) { return Admin().Value(Q(sql)).toLongLong(); }
};

} // namespace

TEST_F(PsqlComparisonTest, EachRunEndsAsInPsqlInTheSameSession) {
  const struct {
    const char *name;
    QStringList statements;
    bool compareValue; // the value shown is psql's (a sequence's is its own session's)
    const char *check; // a count the runs may change; "" for none
  } cases[] = {
      {"a role without rights, insert ... returning",
       {Q("set role @lim"), Q("insert into @secret values (2, 'x') returning current_user")},
       true,
       "select count(*) from @secret"},
      {"a read-only session, delete ... returning",
       {"set default_transaction_read_only = on", Q("delete from @ro where id <= 10 returning id")},
       true,
       "select count(*) from @ro"},
      {"a temporary table named like a permanent one",
       {"create temp table shadow (id int primary key, v text)",
        "insert into shadow values (1, 'temp')", Q("set search_path = {schema}"),
        "select v from shadow"},
       true,
       "select count(*) from @shadow where v = 'permanent'"},
      {"a read-only session, insert ... returning",
       {"set default_transaction_read_only = on", Q("insert into @ro values (99) returning id")},
       true,
       "select count(*) from @ro"},
      {"a role without rights, delete ... returning",
       {Q("set role @lim"), Q("delete from @ro returning id")},
       true,
       "select count(*) from @ro"},
      {"currval after an insert",
       {Q("insert into @seq (v) values ('a')"), Q("select currval('@seq_id_seq') > 0")},
       true,
       "select case when is_called then last_value else 0 end from @seq_id_seq"},
      {"currval before any nextval of the session",
       {Q("select currval('@seq_id_seq')")},
       true,
       "select case when is_called then last_value else 0 end from @seq_id_seq"},
      {"set TimeZone",
       {"set TimeZone = 'Asia/Tokyo'", "select current_setting('TimeZone')"},
       true,
       ""},
      {"set TimeZone, then a timestamptz",
       {"set TimeZone = 'Asia/Tokyo'", "select '2024-06-01 12:34:56.789+00'::timestamptz"},
       true,
       ""},
      {"set TimeZone, then a timestamptz before the year 1",
       {"set TimeZone = 'America/New_York'", "select '0044-03-15 12:00:00+00 BC'::timestamptz"},
       true,
       ""},
      {"set DateStyle, then a timestamptz",
       {"set DateStyle = 'German'", "set TimeZone = 'UTC'",
        "select '2024-06-01 12:34:56+00'::timestamptz"},
       true,
       ""},
      {"set IntervalStyle, then an interval",
       {"set IntervalStyle = 'iso_8601'", "select interval '1 day 2 hours'"},
       true,
       ""},
      {"prepare and execute an insert ... returning",
       {Q("prepare pins as insert into @prep values (1) returning id"), "execute pins"},
       true,
       "select count(*) from @prep"},
      {"copy an insert ... returning to stdout",
       {Q("copy (insert into @copied values (1) returning id) to stdout")},
       false,
       "select count(*) from @copied"},
      {"nextval over more rows than a page",
       {Q("select nextval('@many') from generate_series(1, 500)")},
       false,
       "select case when is_called then last_value else 0 end from @many"},
      {"nextval over more rows than a page, in a transaction",
       {"begin", Q("select nextval('@many') from generate_series(1, 500)"), "commit"},
       false,
       "select case when is_called then last_value else 0 end from @many"},
      {"a writing function over more rows than a page",
       {Q("select @logit(g) from generate_series(1, 450) g")},
       true,
       "select count(*) from @logged"},
      {"a write in a with clause, its rows selected",
       {Q("with w as (insert into @logged select generate_series(1, 300) returning n) "
          "select count(*) from w")},
       true,
       "select count(*) from @logged"},
      {"a prepared select of nextval",
       {Q("prepare pn as select nextval('@many') from generate_series(1, 250)"), "execute pn"},
       false,
       "select case when is_called then last_value else 0 end from @many"},
      {"a script that writes, then selects",
       {Q("insert into @logged values (1); select count(*) > 0 from @logged")},
       true,
       "select count(*) from @logged"},
      {"a script that writes with returning, then selects",
       {Q("insert into @logged values (1) returning n; select n from @logged limit 1")},
       true,
       "select count(*) from @logged"},
      {"show after set", {"set work_mem = '7MB'", "show work_mem"}, true, ""},
      {"prepare and execute", {"prepare p(int) as select $1 * 6", "execute p(7)"}, true, ""},
      {"select into a temporary table, then read it",
       {"select 41 + 1 as n into temp tt", "select n from tt"},
       true,
       ""},
      {"begin, a failing select, commit",
       {"begin", Q("insert into @tx values (1)"), "select 1/0", "commit"},
       false,
       "select count(*) from @tx"},
  };
  guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
    for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const qint64 before = *c.check ? Number(c.check) : 0;
      const TOutcome psql = Psql(c.statements);
      const qint64 afterPsql = *c.check ? Number(c.check) : 0;
      TSqlForm *query = NewQuery(form);
      const TOutcome window = Window(query, c.statements);
      const std::string both =
          "window: " + window.Text.toStdString() + "\npsql: " + psql.Text.toStdString();
      EXPECT_EQ(window.Failed, psql.Failed) << both;
      if (psql.Failed) {
        EXPECT_TRUE(window.Text.contains(psql.Text)) << both;
      } else if (c.compareValue) {
        EXPECT_EQ(window.Text, psql.Text) << both;
      }
      // A Refresh of rows a write returned is grey: two clicks write nothing.
      for (int click = 0; click < 2 && query->GridShown() &&
                          drive::Find<QToolButton>(query, "nbRefresh")->isEnabled();
           ++click)
        drive::Click(query, "nbRefresh");
      // What psql's run wrote, the window's wrote once more, no more.
      if (*c.check) {
        EXPECT_EQ(Number(c.check) - afterPsql, afterPsql - before) << c.check;
      }
      // The next case starts from a fresh session, as a new psql does.
      for (const char *reset : {"discard all", "reset role"}) {
        query->SetSqlText(reset);
        drive::Click(query, "tbRun");
      }
    }
  });
}

// A post from the grid where psql's update of the same row fails: in a
// read-only session, and under a role that may read the table but not change
// it. The post fails with psql's error, nothing is stored, and the row never
// shows the typed value as if stored.
TEST_F(PsqlComparisonTest, AGridPostFailsWherePsqlsUpdateFails) {
  Admin().Exec(Q("create table @posted (id int primary key, v text)"));
  Admin().Exec(Q("grant select on @posted to @lim"));
  const struct {
    const char *name;
    QString setting;
  } cases[] = {
      {"a read-only session", "set default_transaction_read_only = on"},
      {"a role that may only read", Q("set role @lim")},
  };
  guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
    for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      Admin().Exec(Q("delete from @posted; insert into @posted values (1, 'v1'), (2, 'v2')"));
      const TOutcome psql = Psql({c.setting, Q("update @posted set v = 'mine' where id = 1")});
      ASSERT_TRUE(psql.Failed) << psql.Text.toStdString();
      TSqlForm *query = NewQuery(form);
      Window(query, {c.setting, Q("select * from @posted order by id")});
      ASSERT_TRUE(query->GridShown()) << Memo(query).toStdString();
      TMessageRecorder messages(TMsgAnswer::Ok);
      drive::TypeInCell(Grid(query), 0, 1, "mine");
      drive::Click(query, "nbPost");
      const QString said = messages.Texts().join('\n') + "\n" + Memo(query);
      EXPECT_TRUE(said.contains(psql.Text)) << said.toStdString();
      EXPECT_EQ(Admin().Value(Q("select string_agg(v, ',' order by id) from @posted")), "v1,v2");
      if (query->DataSet().State() == TPgDataSet::dsBrowse)
        EXPECT_EQ(Grid(query)->model()->index(0, 1).data().toString(), "v1");
      else
        drive::Click(query, "nbCancel");
      EXPECT_EQ(Grid(query)->model()->index(0, 1).data().toString(), "v1");
      for (const char *reset : {"discard all", "reset role"}) {
        query->SetSqlText(reset);
        drive::Click(query, "tbRun");
      }
    }
  });
}

// A temporary table named like a permanent one, the temporary first on the
// path as in psql: the grid shows the temporary row, and its posts reach
// that row, never the permanent table's, even after the path puts the
// permanent one first.
TEST_F(PsqlComparisonTest, APostOfATemporaryTableNamedLikeAPermanentOneReachesTheTemporaryRow) {
  guitest::WithLoggedOnMainWindow([&](TMainForm &form) {
    TSqlForm *query = NewQuery(form);
    Window(query, {"create temp table shadow (id int primary key, v text)",
                   "insert into shadow values (1, 'temp')", Q("set search_path = {schema}"),
                   "select * from shadow"});
    ASSERT_TRUE(query->GridShown()) << Memo(query).toStdString();
    EXPECT_EQ(Grid(query)->model()->index(0, 1).data().toString(), "temp");
    TMessageRecorder messages(TMsgAnswer::Ok);
    drive::TypeInCell(Grid(query), 0, 1, "mine");
    drive::Click(query, "nbPost");
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('\n').toStdString();
    EXPECT_EQ(Admin().Value(Q("select v from @shadow where id = 1")), "permanent");
    // The path changed from another tab after the read: the next post still
    // reaches the row shown.
    const int tab = Tabs(form)->currentIndex();
    Window(NewQuery(form), {Q("set search_path = {schema}, pg_temp")});
    Tabs(form)->setCurrentIndex(tab);
    drive::TypeInCell(Grid(query), 0, 1, "again");
    drive::Click(query, "nbPost");
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('\n').toStdString();
    EXPECT_EQ(Admin().Value(Q("select v from @shadow where id = 1")), "permanent");
    EXPECT_EQ(Window(NewQuery(form), {"select v from pg_temp.shadow"}).Text, "again");
    Window(query, {"discard all"});
  });
}
