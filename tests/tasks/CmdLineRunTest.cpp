// The command line as a user runs it: the built program with name=value
// arguments against the test server. Its messages, run log lines, standard
// error and exit status; SQL scripts.

#include "CmdLineFixture.h"
#include "support/PgTools.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <sys/stat.h>

using namespace testenv;
using namespace cmdline;

namespace {

// Admin() is a connection of the test's own, separate from the program's, used to prepare tables
// and to check afterwards what the run left in the test schema.
class CmdLineRunTest : public PgSchemaTest {
protected:
  // The standard error lines of a run, without the line ends.
  static QStringList ErrLines(const RunResult &r) { return cmdline::StdErrAsLog(r.err); }
  QString Table(const QString &name) const { return Schema() + "." + name; }
  bool TableExists(const QString &name) {
    // to_regclass yields NULL for a relation that does not exist, so a null Value means the table
    // was never created; the tests use this to prove that a statement ran or did not.
    return !Admin().Value(QString("SELECT to_regclass('%1')").arg(Table(name))).isNull();
  }
};

} // namespace

TEST_F(CmdLineRunTest, FailuresGiveTheirMessagesAndStatus) {
  // A database name the test server lacks; it is passed once through the arguments and once
  // through a SourceDB section, so the two logon messages ("via cmd", "via ini") each name it.
  const QString noDb = "pgq_no_such_db";
  // prepare may be empty (checked before the call) and writes into the case's own folder; log
  // holds regular expressions, each matched against one whole run-log entry in order.
  const struct {
    const char *name;
    std::function<void(const TempDir &)> prepare;
    QStringList args;
    QStringList log;
  } cases[] = {
      {"username alone is no logon",
       {},
       {"postgres_username=someone", "port=5432"},
       {"\\[error\\]\tCan not logon Source DB, no cmd params, no ini values\\."}},
      {"sql without database arguments",
       {},
       {"sql=script.sql"},
       {"\\[error\\]\tCan not logon Source DB, no cmd params, no ini values\\."}},
      {"task without SourceDB and without database arguments",
       [](const TempDir &d) { WriteAll(d.File("job.elt"), "[Export]\r\nTable=t\r\n"); },
       {"task=job.elt"},
       {"\\[error\\]\tCan not logon Source DB, no cmd params, no ini values\\."}},
      {"missing task without database arguments",
       {},
       {"task=missing.elt"},
       {"\\[error\\]\tCan not logon Source DB, no cmd params, no ini values\\."}},
      {"database arguments naming no database",
       {},
       DbArgs(noDb),
       {"\\[error\\]\tException on logon\\.",
        "\\[error\\]\tCan not via cmd login database " + noDb + "\\. .*" + noDb + ".*"}},
      {"SourceDB naming no database",
       [noDb](const TempDir &d) { WriteSourceDB(d.File("job.elt"), noDb); },
       {"task=job.elt"},
       {"\\[error\\]\tException on logon\\.",
        "\\[error\\]\tCan not via ini login database " + noDb + "\\. .*" + noDb + ".*"}},
      {"missing task file",
       {},
       DbArgs() << "task=missing.elt",
       {"\\[error\\]\ttask file: missing\\.elt not exists\\."}},
      {"task that is a folder",
       [](const TempDir &d) { QDir(d.Path()).mkdir("folder.elt"); },
       DbArgs() << "task=folder.elt",
       {"\\[error\\]\ttask file: folder\\.elt is not a regular file\\."}},
      {"upper-case extension",
       [](const TempDir &d) { WriteAll(d.File("job.ELT"), "[Export]\r\n"); },
       DbArgs() << "task=job.ELT",
       {"\\[info\\]\tjob\\.ELT", "\\[error\\]\tinvalid task file\\."}},
      {"task file that cannot be read",
       // A file that opens but refuses every read, also to root, who may
       // read any ordinary file.
       [](const TempDir &d) {
         // The symbolic link keeps the ".elt" name, so the file passes the extension check and the
         // "[info]" line is logged; only the read itself fails.
         ASSERT_TRUE(QFile::link("/proc/self/clear_refs", d.File("job.elt")));
       },
       DbArgs() << "task=job.elt",
       {"\\[info\\]\tjob\\.elt", "\\[error\\]\tException on Execute Task\\.",
        "\\[error\\]\tCannot read \"(.+/)?job\\.elt\": .+"}},
      {"other extension",
       [](const TempDir &d) { WriteAll(d.File("job.txt"), "[Export]\r\n"); },
       DbArgs() << "task=  job.txt  ",
       {"\\[info\\]\tjob\\.txt", "\\[error\\]\tinvalid task file\\."}},
      {"task file in UTF-16",
       [](const TempDir &d) {
         // The bytes FF FE cannot occur in UTF-8, so the file is refused at the encoding check
         // even though its text, read as UTF-16, would hold an [Export] section.
         QByteArray utf16("\xFF\xFE");
         // Each ASCII character followed by a zero byte gives the little-endian UTF-16 form of the
         // text.
         for (const char c : QByteArray("[Export]\r\nTable=t\r\n"))
           utf16 += QByteArray(1, c) + QByteArray(1, '\0');
         WriteAll(d.File("job.elt"), utf16);
       },
       DbArgs() << "task=job.elt",
       {"\\[info\\]\tjob\\.elt",
        "\\[error\\]\ttask file: job\\.elt is not a task file: it is not UTF-8 text\\."}},
      {"task file of random bytes",
       [](const TempDir &d) { WriteAll(d.File("job.ilt"), RandomBytes(4096, 12)); },
       DbArgs() << "task=job.ilt",
       {"\\[info\\]\tjob\\.ilt",
        "\\[error\\]\ttask file: job\\.ilt is not a task file: it is not UTF-8 text\\."}},
      {"export task file without its section",
       [](const TempDir &d) { WriteAll(d.File("job.elt"), "[Import]\r\nTable=t\r\n"); },
       DbArgs() << "task=job.elt",
       {"\\[info\\]\tjob\\.elt",
        "\\[error\\]\ttask file: job\\.elt is not a task file: it has no \\[Export\\] "
        "section\\."}},
      {"import task file of plain text",
       [](const TempDir &d) { WriteAll(d.File("job.ilt"), "LoadFolder=/tmp\n"); },
       DbArgs() << "task=job.ilt",
       {"\\[info\\]\tjob\\.ilt",
        "\\[error\\]\ttask file: job\\.ilt is not a task file: it has no \\[Import\\] "
        "section\\."}},
      {"missing script",
       {},
       DbArgs() << "sql=missing.sql",
       {"\\[info\\]\tstart execute sql\\.", "\\[error\\]\tException on execute sql: .+",
        "\\[info\\]\tend execute sql\\."}},
  };
  // A fresh TempDir per case keeps the files and the log of one case out of the next.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.prepare)
      c.prepare(dir);
    // The case's arguments are copied so "logfile=run.log" can be added; the run's working folder
    // is the temporary one, so relative names such as "job.elt" resolve there.
    const RunResult r = RunProgram(QStringList(c.args) << "logfile=run.log", dir.Path());
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    // Failures are reported only through the log and standard error; standard output stays empty.
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    const QStringList log = RunLog(dir.File("run.log"));
    ExpectEntries(log, c.log);
    // Each error line reaches standard error once, and nothing else does.
    EXPECT_EQ(ErrLines(r), log.filter(QRegularExpression("^\\[error\\]\t")));
  }
}

// The script tests the statement splitting: a ";" inside 'a;b', an apostrophe inside $$...$$, a
// comment line, a non-ASCII letter and line breaks inside literals must not end a statement or be
// changed.
TEST_F(CmdLineRunTest, ScriptRunsAndItsTextIsLoggedBetweenStartAndEnd) {
  TempDir dir;
  const QString script = QString("CREATE TABLE %1 (id int, note text);\n"
                                 "INSERT INTO %1 VALUES (1, 'a;b'), (2, $$it's$$);\n"
                                 "-- a comment\n"
                                 "INSERT INTO %1 VALUES (3, 'ünï');\n"
                                 "INSERT INTO %1 VALUES (4, 'two\nlines'), (5, 'cr\r\nlf');\n")
                             .arg(Table("script_ok"));
  // A byte-order mark ahead of the first statement.
  WriteAll(dir.File("script.sql"), "\xEF\xBB\xBF" + script.toUtf8());
  const RunResult r = RunProgram(DbArgs() << "sql=script.sql"
                                          << "logfile=run.log",
                                 dir.Path());
  // Success means exit status 0 with both standard error and standard output empty.
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
  EXPECT_TRUE(r.out.isEmpty());
  // Column gives the raw bytes in id order, so "ünï" is compared as its UTF-8 bytes and the CR LF
  // of row 5 must arrive unchanged.
  EXPECT_EQ(Admin().Column(QString("SELECT note FROM %1 ORDER BY id").arg(Table("script_ok"))),
            (QList<QByteArray>{"a;b", "it's", "ünï", "two\nlines", "cr\r\nlf"}))
      << "string literals keep their line ends as written";
  // The script is logged as it runs, without its byte-order mark.
  EXPECT_EQ(
      RunLog(dir.File("run.log")),
      (QStringList{"[info]\tstart execute sql.", "[info]\t" + script, "[info]\tend execute sql."}));
  // The stat buffer is zero-initialised and stat is checked with ASSERT, so st_mode is never read
  // when the call fails.
  struct stat log {};
  ASSERT_EQ(::stat(QFile::encodeName(dir.File("run.log")).constData(), &log), 0);
  // Masking with 0777 keeps only the permission bits; 0600 means read and write for the owner and
  // nothing for group or others.
  EXPECT_EQ(log.st_mode & 0777, 0600u)
      << "the log holds the script's statements: only its owner reads it";
}

// The second statement inserts the key 1 twice and fails on the primary key; the third statement
// would insert 2 if the script went on.
TEST_F(CmdLineRunTest, FailingStatementStopsTheScriptAndFailsTheRun) {
  TempDir dir;
  const QString t = Table("script_fail");
  WriteAll(dir.File("script.sql"), QString("CREATE TABLE %1 (id int PRIMARY KEY);\n"
                                           "INSERT INTO %1 VALUES (1), (1);\n"
                                           "INSERT INTO %1 VALUES (2);\n")
                                       .arg(t)
                                       .toUtf8());
  const RunResult r = RunProgram(DbArgs() << "sql=script.sql"
                                          << "logfile=run.log",
                                 dir.Path());
  EXPECT_EQ(r.exitCode, 1);
  // Done before the failure stays done; nothing after it runs.
  EXPECT_TRUE(TableExists("script_fail"));
  // A count of 0 shows both that the failing INSERT left neither of its rows and that the INSERT
  // of 2 after it never ran.
  EXPECT_EQ(Admin().Value(QString("SELECT count(*) FROM %1").arg(t)), QByteArray("0"));
  const QStringList log = RunLog(dir.File("run.log"));
  // Four entries: start, the script text, the error, and the end line, which is still written
  // after a failure.
  ASSERT_EQ(log.size(), 4);
  EXPECT_EQ(log[2],
            "[error]\tException on execute sql: duplicate key value violates unique constraint "
            "\"script_fail_pkey\". Key (id)=(1) already exists.")
      << log[2].toStdString();
  EXPECT_EQ(log[3], "[info]\tend execute sql.");
  // StdErrAsLog turns "PGQuenby: error: ..." back into the log form, so standard error must hold
  // exactly the log's one error entry.
  EXPECT_EQ(ErrLines(r), QStringList{log[2]});
}

TEST_F(CmdLineRunTest, TaskWinsOverScriptAndNothingRunsWithNeither) {
  TempDir dir;
  WriteAll(dir.File("script.sql"),
           QString("CREATE TABLE %1 (id int);").arg(Table("never")).toUtf8());
  // Only a logon: nothing was asked beyond it, so the run succeeds.
  RunResult r = RunProgram(DbArgs() << "logfile=run.log", dir.Path());
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  // RunLog gives no entries both for an empty log and for a missing file, so this holds whether or
  // not run.log was created.
  EXPECT_TRUE(RunLog(dir.File("run.log")).isEmpty());
  // With a task the script is ignored, even when the task cannot run.
  r = RunProgram(DbArgs() << "task=missing.elt"
                          << "sql=script.sql"
                          << "logfile=run.log",
                 dir.Path());
  EXPECT_EQ(r.exitCode, 1);
  // The table is absent, so the script was skipped rather than run after the task failed; the log
  // has no "start execute sql." entry either.
  EXPECT_FALSE(TableExists("never"));
  EXPECT_EQ(RunLog(dir.File("run.log")),
            QStringList{"[error]\ttask file: missing.elt not exists."});
}

TEST_F(CmdLineRunTest, WithoutLogFileTheRunHappensAndLeavesNoFile) {
  TempDir dir;
  WriteAll(dir.File("script.sql"),
           QString("CREATE TABLE %1 (id int);").arg(Table("nolog")).toUtf8());
  const RunResult r = RunProgram(DbArgs() << "sql=script.sql", dir.Path());
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(TableExists("nolog"));
  // Only the script is in the folder, so without logfile= no log file is created in the working
  // folder.
  EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), QStringList{"script.sql"});
  // A failure still leaves its trace on standard error.
  const RunResult failed = RunProgram(DbArgs() << "sql=missing.sql", dir.Path());
  EXPECT_EQ(failed.exitCode, 1);
  // The prefix is the program name and level word that StdErrAsLog expects, so the failure is
  // visible even with no log file.
  EXPECT_TRUE(failed.err.startsWith("PGQuenby: error: Exception on execute sql: "))
      << failed.err.toStdString();
}

TEST_F(CmdLineRunTest, LogFileThatCannotBeWrittenNeverStopsTheRun) {
  TempDir dir;
  WriteAll(dir.File("script.sql"),
           QString("CREATE TABLE %1 (id int);").arg(Table("badlog")).toUtf8());
  // The folders in this path do not exist, so the log file cannot be opened or created.
  const QString log = dir.File("no/such/folder/run.log");
  const RunResult r = RunProgram(DbArgs() << "sql=script.sql"
                                          << "logfile=" + log,
                                 dir.Path());
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(TableExists("badlog"));
  // Exactly one report: the program says once that the log cannot be written and keeps running
  // rather than failing.
  EXPECT_EQ(QString::fromUtf8(r.err).count("cannot write the log file"), 1)
      << "reported once: " << r.err.toStdString();
}

// Language switches with their values are the one kind of argument without a
// name; they do not stop the run. Any other name does, before anything runs.
TEST_F(CmdLineRunTest, LanguageSwitchesAreAllowedAndUnknownNamesRefused) {
  TempDir dir;
  WriteAll(dir.File("script.sql"),
           QString("CREATE TABLE %1 (id int);").arg(Table("extra")).toUtf8());
  // Both the long "--lang" and the short "-l" switch are given, each followed by its value as a
  // separate argument.
  const RunResult r =
      RunProgram(QStringList{"--lang", "de", "-l", "fr"} << DbArgs() << "sql=script.sql"
                                                         << "logfile=run.log",
                 dir.Path());
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(TableExists("extra"));

  WriteAll(dir.File("script.sql"),
           QString("CREATE TABLE %1 (id int);").arg(Table("refused")).toUtf8());
  const RunResult refused =
      RunProgram(QStringList{"user=dba"} << DbArgs() << "sql=script.sql", dir.Path());
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.err.startsWith("PGQuenby: error: Unknown argument \"user\"."))
      << refused.err.toStdString();
  // The table is absent, so the unknown name stopped the run before the script could run.
  EXPECT_FALSE(TableExists("refused"));
}

// A log written to /dev/null is a log nobody wants: the run says nothing.
TEST_F(CmdLineRunTest, LogFileOnDevNullIsQuiet) {
  TempDir dir;
  WriteAll(dir.File("script.sql"), "select 1;");
  const RunResult r = RunProgram(DbArgs() << "sql=script.sql"
                                          << "logfile=/dev/null",
                                 dir.Path());
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  // An empty standard error also shows that /dev/null is not reported as a log file that cannot be
  // written.
  EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
}

// The password need not be on the command line: libpq's environment variable
// and password file serve a run whose arguments leave it out.
TEST_F(CmdLineRunTest, PasswordFromTheEnvironmentOrThePasswordFile) {
  TempDir dir;
  const PgServer s = PgServer::FromEnv();
  QStringList args = DbArgs();
  // Without a password= argument the logon has to get its password from libpq's own sources.
  args.removeIf([](const QString &a) { return a.startsWith("password="); });
  WriteAll(dir.File("script.sql"), "select 1;");
  const QString passFile = dir.File("pgpass");
  // The password file line has libpq's form host:port:database:user:password, with "*" matching
  // any database.
  WriteAll(passFile,
           QString("%1:%2:*:%3:%4\n").arg(s.host).arg(s.port).arg(s.user, s.password).toUtf8());
  // libpq ignores a password file that group or others may read, so the file is limited to its
  // owner.
  ASSERT_TRUE(QFile::setPermissions(passFile, QFile::ReadOwner | QFile::WriteOwner));
  const struct {
    const char *variable;
    QByteArray value;
  } cases[] = {{"PGPASSWORD", s.password.toUtf8()}, {"PGPASSFILE", passFile.toUtf8()}};
  // The test's own environment might hold PGPASSWORD; removing it first makes each case depend
  // only on the variable it sets.
  qunsetenv("PGPASSWORD");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.variable);
    // Each variable is set only around its one run and removed afterwards, so the two cases cannot
    // help each other.
    qputenv(c.variable, c.value);
    const RunResult r = RunProgram(args << "sql=script.sql", dir.Path());
    qunsetenv(c.variable);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  }
  // Without either, the logon fails: the cases above did not pass by chance.
  qputenv("PGPASSFILE", dir.File("none").toUtf8());
  const RunResult none = RunProgram(args << "sql=script.sql", dir.Path());
  qunsetenv("PGPASSFILE");
  EXPECT_EQ(none.exitCode, 1);
}

// sql= reads and checks a file as the query window does: a plain dump of the
// installed pg_dump (--inserts) of a LATIN2 database runs whole, its
// \restrict lines passed over and said in the log, and stores what the
// source holds; a default dump, with its rows as COPY data, is refused naming
// the COPY line before anything of it runs, and the run fails.
TEST_F(CmdLineRunTest, DumpsRunAsFarAsTheProgramCanRunThem) {
  // Both names are built from the test's schema name, so runs of other tests on the same server do
  // not collide.
  const QString source = Schema() + "_dumpsrc", table = Schema() + "_dumped";
  CreateDatabaseWith(source, "LATIN2", table, {"Łódź"});
  TempDir dir;
  // --inserts makes pg_dump write the rows as INSERT statements the program can run; the default
  // dump at the next line writes them as COPY ... FROM stdin data.
  ASSERT_EQ(
      RunPgTool(PgDumpProgram(), {"--inserts", "-f", dir.File("inserts.sql")}, source).exitCode, 0);
  ASSERT_EQ(RunPgTool(PgDumpProgram(), {"-f", dir.File("copy.sql")}, source).exitCode, 0);
  // The source database is dropped once both dumps exist, so the runs below restore into the test
  // database and nothing reads the source again.
  DropDatabase(source);
  const QString testDb = PgServer::FromEnv().database;
  struct Case {
    const char *file;
    int exitCode;
    const char *log; // a line of the run's log
    QStringList rows;
  } cases[] = {
      {"inserts.sql",
       0,
       "\\[info\\]\tPassed over the psql commands that carry no SQL: \\\\restrict \\(line \\d+\\), "
       "\\\\unrestrict \\(line \\d+\\)\\.",
       {"1=" + HexOf("Łódź")}},
      {"copy.sql",
       1,
       "\\[error\\]\tException on execute sql: Line \\d+ copies rows from data inline \\(COPY "
       "\\.\\.\\. FROM stdin\\), which this program cannot run; nothing of the script was run\\.",
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    // The dumped table lands in public, outside the test schema, so it is dropped before each
    // case; without this the copy case would see the inserts case's table.
    Admin().Exec("drop table if exists public." + table);
    const RunResult r =
        RunProgram(DbArgs() << QString("sql=%1").arg(c.file) << "logfile=run.log", dir.Path());
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
    const QStringList log = RunLog(dir.File("run.log"));
    // Anchored with \A and \z, the pattern must match one whole entry, and at least one entry of
    // the log has to.
    EXPECT_FALSE(log.filter(QRegularExpression(QString("\\A") + c.log + "\\z")).isEmpty())
        << log.join("\n").toStdString();
    // An empty rows list means the table must not exist, proving nothing of the refused dump ran.
    if (c.rows.isEmpty())
      EXPECT_TRUE(Admin().Value(QString("SELECT to_regclass('public.%1')").arg(table)).isNull());
    else
      EXPECT_EQ(RowsOf(testDb, "public." + table), c.rows);
    // Removing the log lets the next case read only the entries of its own run.
    QFile::remove(dir.File("run.log"));
  }
  // The table in public is dropped at the end, so no table from this test stays there.
  Admin().Exec("drop table if exists public." + table);
}
