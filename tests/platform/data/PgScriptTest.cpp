/*
 * Checks how a SQL script is cut into statements and vetted before it runs. A table of cases
 * drives Split through quotes, dollar quotes, comments, parentheses, function bodies and the
 * standard_conforming_strings setting. Plan is checked for which psql lines it passes over and
 * which it refuses, naming the line. The ScriptTest cases then run scripts on a live connection: a
 * refused script runs nothing, a run stops at the first failing statement and keeps the ones
 * before it, and a script of nothing runs nothing.
 */
#include "platform/data/PgScript.h"
#include "DataFixture.h"

namespace {

// One splitter case: a label shown on failure, the script as UTF-8 text, and the statements
// expected back, trimmed and without their ending semicolon.
struct SplitCase {
  const char *what;
  const char *script;
  QStringList expected;
};

// The expectations show that semicolons stay inside quotes, comments, parentheses and BEGIN ATOMIC
// bodies, and that empty statements are dropped. A SET of standard_conforming_strings inside the
// script changes how backslashes in later strings are read.
const SplitCase SplitCases[] = {
    {"plain", "select 1; select 2", {"select 1", "select 2"}},
    {"trailing semicolon and blanks", "  select 1 ;\n\n ; ;  ", {"select 1"}},
    {"empty", "", {}},
    {"only comments", "-- one\n/* two */ ; -- three", {}},
    {"semicolon in a string", "select 'a;b'; select 2", {"select 'a;b'", "select 2"}},
    {"doubled quote", "select 'it''s; fine'; x", {"select 'it''s; fine'", "x"}},
    {"E string with backslash quote", "select E'a\\';b'; y", {"select E'a\\';b'", "y"}},
    {"E string with backslash backslash", "select e'\\\\'; z", {"select e'\\\\'", "z"}},
    {"backslash in a standard string", "select 'a\\'; select 2", {"select 'a\\'", "select 2"}},
    {"identifier ending in e", "select name'x;y'; w", {"select name'x;y'", "w"}},
    {"quoted identifier", "select 1 as \"a;\"\"b\"; v", {"select 1 as \"a;\"\"b\"", "v"}},
    {"dollar quote",
     "create function f() returns int as $$ select 1; $$ language sql; select f()",
     {"create function f() returns int as $$ select 1; $$ language sql", "select f()"}},
    {"tagged dollar quote holding $$",
     "do $body$ begin perform 1; raise notice '$$;'; end $body$; select 1",
     {"do $body$ begin perform 1; raise notice '$$;'; end $body$", "select 1"}},
    {"parameter is not a dollar quote", "select $1; select $2", {"select $1", "select $2"}},
    {"dollar inside an identifier", "select a$b$c; select 2", {"select a$b$c", "select 2"}},
    {"line comment", "select 1 -- not ; here\n; select 2", {"select 1 -- not ; here", "select 2"}},
    // The server ends a "--" comment at a CR as at a LF.
    {"line comment ended by a lone CR",
     "select 1 -- not ; here\r; select 2 -- x\r",
     {"select 1 -- not ; here", "select 2 -- x"}},
    {"nested block comment",
     "select /* a /* b; */ c; */ 1; select 2",
     {"select /* a /* b; */ c; */ 1", "select 2"}},
    {"comment marks inside strings",
     "select '--', '/*'; select 2",
     {"select '--', '/*'", "select 2"}},
    {"parentheses hold semicolons",
     "create rule r as on insert to t do also (insert into a values (1); insert into b "
     "values (2)); select 3",
     {"create rule r as on insert to t do also (insert into a values (1); insert into b "
      "values (2))",
      "select 3"}},
    {"sql-standard function body",
     "CREATE OR REPLACE FUNCTION f(x int) RETURNS int LANGUAGE sql BEGIN ATOMIC "
     "SELECT CASE WHEN x > 0 THEN 1 ELSE 0 END; SELECT 2; END; select f(1)",
     {"CREATE OR REPLACE FUNCTION f(x int) RETURNS int LANGUAGE sql BEGIN ATOMIC "
      "SELECT CASE WHEN x > 0 THEN 1 ELSE 0 END; SELECT 2; END",
      "select f(1)"}},
    {"transaction begin is not a block", "begin; select 1; end;", {"begin", "select 1", "end"}},
    {"backslashes escape in plain strings while standard strings are off",
     "set standard_conforming_strings = off; select 'it\\'s; one'; SET "
     "standard_conforming_strings TO on; select 'a\\'; select 2",
     {"set standard_conforming_strings = off", "select 'it\\'s; one'",
      "SET standard_conforming_strings TO on", "select 'a\\'", "select 2"}},
    {"unterminated string runs to the end", "select 'abc; select 2", {"select 'abc; select 2"}},
    {"non-ASCII text", "select 'Grüße;'; select 日本", {"select 'Grüße;'", "select 日本"}},
};

// Each case is split on its own, and its label is printed with any mismatch.
TEST(ScriptSplitter, TrickyScripts) {
  for (const SplitCase &c : SplitCases)
    EXPECT_EQ(TPgScript::Split(QString::fromUtf8(c.script)), c.expected) << c.what;
}

// What a script asks for is checked whole before it runs: psql's lines that
// carry no SQL are passed over, and anything this program cannot run refuses
// the script naming its line.
TEST(ScriptPlan, PassesOverOrRefusesPsqlLines) {
  struct Case {
    const char *what;
    const char *script;
    QStringList statements;
    const char *skipped; // part of the skipped line, or of the refusal when refused
    bool refused;
  } cases[] = {
      {"a dump's restrict lines",
       "--\n\\restrict AbC123\n\nSET x = 1;\ninsert into t values (1);\n\n\\unrestrict "
       "AbC123\n",
       {"SET x = 1", "insert into t values (1)"},
       "\\restrict (line 2), \\unrestrict (line 7)",
       false},
      {"an encoding line",
       "\\encoding LATIN1\nselect 1;",
       {"select 1"},
       "\\encoding (line 1)",
       false},
      {"a backslash inside a string is no command",
       "select '\\restrict';",
       {"select '\\restrict'"},
       "",
       false},
      {"another psql command",
       "select 1;\n\\connect other\nselect 2;",
       {},
       "Line 2 holds the psql command \"\\connect other\"",
       true},
      {"lines ended by a lone CR count as the editor shows them",
       "select 1;\r-- a\r\n\\connect other\r",
       {},
       "Line 3 holds the psql command \"\\connect other\"",
       true},
      {"a command inside a statement",
       "select 1\n\\restrict x\n;",
       {},
       "Line 2 holds the psql command",
       true},
      {"COPY from stdin without a semicolon",
       "select 1;\ncopy t from STDIN",
       {},
       "Line 2 copies rows from data inline",
       true},
      {"COPY from a server file runs",
       "copy t from '/tmp/x';",
       {"copy t from '/tmp/x'"},
       "",
       false},
      {"COPY from stdin with its data",
       "create table t (a text);\nCOPY public.t (a) FROM stdin;\nit's; \\restrict\n\\.\nselect 1;",
       {},
       "Line 2 copies rows from data inline (COPY ... FROM stdin)",
       true},
  };
  // A refused case must reach the catch block with its text in the message. A passing case must
  // give exactly its statements, and its Skipped text must hold the given part and be empty just
  // when that part is empty.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    try {
      const TScriptPlan plan = TPgScript::Plan(QString::fromUtf8(c.script));
      EXPECT_FALSE(c.refused);
      EXPECT_EQ(plan.Statements, c.statements);
      EXPECT_TRUE(plan.Skipped.contains(c.skipped)) << plan.Skipped.toStdString();
      EXPECT_EQ(plan.Skipped.isEmpty(), QString(c.skipped).isEmpty());
    } catch (const EQuenbyError &e) {
      EXPECT_TRUE(c.refused) << e.what();
      EXPECT_TRUE(e.Message().contains(c.skipped)) << e.what();
    }
  }
}

class ScriptTest : public DataTest {};

TEST_F(ScriptTest, RefusedScriptRunsNothing) {
  const QString table = T("script_refused");
  TPgScript script(Conn);
  // The \gexec line refuses the whole script at planning, so the CREATE TABLE before it must not
  // run: ExecutedCount stays 0.
  EXPECT_THROW(script.Execute(QString("CREATE TABLE %1 (id int);\n\\gexec\n").arg(table)),
               EQuenbyError);
  EXPECT_EQ(script.ExecutedCount(), 0);
  // Checked on the Admin connection, where to_regclass gives null for a table that does not exist.
  EXPECT_EQ(Admin().Value(QString("SELECT to_regclass('%1') IS NULL").arg(table)), "t");
}

TEST_F(ScriptTest, StopsAtTheFirstFailureKeepingWhatRan) {
  const QString table = T("script_rows");
  TPgScript script(Conn);
  QStringList seen;
  // OnStatement hears each statement as it starts, the failing one included. That is why seen
  // holds two while ExecutedCount holds one.
  script.OnStatement = [&](const QString &statement) { seen << statement; };
  try {
    script.Execute(QString("CREATE TABLE %1 (id int); INSERT INTO %1 VALUES ('x'); "
                           "INSERT INTO %1 VALUES (3);")
                       .arg(table));
    FAIL() << "the failing statement was not reported";
  } catch (const EQuenbyError &e) {
    EXPECT_EQ(e.SqlState(), "22P02");
    EXPECT_TRUE(e.Message().contains("invalid input syntax for type integer")) << e.what();
  }
  EXPECT_EQ(script.ExecutedCount(), 1);
  EXPECT_EQ(seen.size(), 2);
  // The table exists but is empty, since the failed INSERT added nothing, and the connection is
  // left outside a transaction.
  EXPECT_EQ(Admin().Value("SELECT count(*) FROM " + table), "0");
  EXPECT_EQ(Conn.InTransaction(), false);

  // The same object runs a second script. ExecutedCount counts only this script's two statements:
  // the INSERT, and the DO block whose $$ body holds a semicolon. The trailing comment is no
  // statement.
  script.Execute(QString("INSERT INTO %1 VALUES (1); -- done\n"
                         "DO $$ BEGIN INSERT INTO %1 VALUES (2); END $$;")
                     .arg(table));
  EXPECT_EQ(script.ExecutedCount(), 2);
  // The sum 1 + 2 = 3 shows both inserts of the second script landed.
  EXPECT_EQ(Admin().Value("SELECT sum(id) FROM " + table), "3");
}

TEST_F(ScriptTest, ScriptOfNothingRunsNothing) {
  TPgScript script(Conn);
  // Only a comment and empty statements, so nothing reaches the server.
  script.Execute("  -- nothing here\n ;; ");
  EXPECT_EQ(script.ExecutedCount(), 0);
}

} // namespace
