// Task files run by the built program as a batch file or a scheduler runs
// them: the logon from the task's "SourceDB" section or from arguments, the
// exported and imported values compared with the server's, the run log's
// lines and the exit status of clean, partly failed and failed runs.

#include "CmdLineFixture.h"

#include "platform/ini/IniFile.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <functional>

using namespace testenv;
using namespace cmdline;

namespace {

// Runs the built program as a child process through RunProgram on task files written by ExportTask
// or ImportTask, then checks its exit code, its stdout and stderr, the run log read by RunLog and
// the files or rows the run produced. Files and server values are compared as sorted "name=sha256"
// lists built the same way on both sides, so one wrong byte, missing file or extra file fails the
// comparison. Log and stderr entries are matched by ExpectEntries against regular expressions,
// which is why dots and brackets are escaped. Elapsed is the pattern of the run time in a summary
// line, such as 00:00:01.234.
const QString Elapsed = "\\d\\d:\\d\\d:\\d\\d\\.\\d{3}";

// Each test works in the schema given by PgSchemaTest through Schema() and Admin(), and keeps its
// task file, run log and export folder in Dir.
class CmdLineTaskTest : public PgSchemaTest {
protected:
  // A table of LOB rows (id, name, data) with the given names and values.
  QString LobTable(const QString &table, const QList<std::pair<QString, QByteArray>> &rows) {
    // Rows get ids 1, 2, 3 in list order; the bytes go in through InsertBytes, and the name is set
    // afterwards by an UPDATE on that id, with the name placed between single quotes in the
    // statement.
    Admin().Exec(
        QString("CREATE TABLE %1.%2 (id int, name text, data bytea)").arg(Schema(), table));
    qint64 id = 0;
    for (const auto &[name, data] : rows) {
      // Pre-increment makes the first id 1, which is the id the UPDATE below then matches.
      Admin().InsertBytes(Schema() + "." + table, "data", ++id, data);
      Admin().Exec(
          QString("UPDATE %1.%2 SET name = '%3' WHERE id = %4").arg(Schema(), table, name).arg(id));
    }
    // The table name is returned so that a call can be used directly as the table argument of
    // ExportTask or ServerHashes.
    return table;
  }
  // "name=sha256" of each exported file, sorted; with below, of every file
  // below the folder, named by its path relative to it.
  static QStringList FileHashes(const QString &folder, bool below = false) {
    QStringList hashes;
    // Hidden files are included, so a written name that starts with a dot is still counted.
    QDirIterator it(folder, QDir::Files | QDir::Hidden,
                    below ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
      const QString path = it.next();
      // Paths are relative to the folder, so a file in a sub-folder appears as "2020_01/null.bin",
      // which is the form the expected lists use.
      hashes << QDir(folder).relativeFilePath(path) + "=" + Sha256Hex(ReadAll(path));
    }
    // Sorting removes any dependence on the order of the directory walk before the whole list is
    // compared.
    hashes.sort();
    return hashes;
  }
  // The server side of FileHashes: one "name + suffix = sha256" entry per row, in byte order of
  // name. A NULL data is hashed as empty bytes because the export writes an empty file for it.
  QStringList ServerHashes(const QString &table, const QString &suffix = ".bin") {
    QStringList hashes;
    for (const QByteArray &row : Admin().Column(
             QString("SELECT name || '%1=' || encode(sha256(coalesce(data, '')), 'hex') FROM %2.%3 "
                     "ORDER BY name COLLATE \"C\"")
                 .arg(suffix, Schema(), table)))
      hashes << QString::fromUtf8(row);
    return hashes;
  }
  // Stderr is split into entries so it can be checked with ExpectEntries in the same way as the
  // run log.
  static QStringList ErrLines(const RunResult &r) { return cmdline::StdErrAsLog(r.err); }

  // The table-driven tests make a TempDir per case instead, so files and logs from one case cannot
  // reach the next.
  TempDir Dir;
};

} // namespace

// No database arguments are passed, so the logon can only come from the SourceDB section. The rows
// cover a large value, NULs and line breaks, an empty value, a non-ASCII name and a NULL.
TEST_F(CmdLineTaskTest, ExportTaskLogsOnFromItsSourceDBSection) {
  const QString table = LobTable("from_ini", {{"one", RandomBytes(100000, 1)},
                                              {"two", QByteArray("\0\r\n\0", 4)},
                                              {"empty", QByteArray("")},
                                              {"ünï", RandomBytes(7, 2)}});
  // The NULL row is the fifth record counted in the summary, and it must still produce null.bin.
  Admin().Exec(QString("INSERT INTO %1.from_ini VALUES (9, 'null', NULL)").arg(Schema()));
  const QString out = Dir.File("out");
  QDir().mkpath(out);
  ExportTask(table, out).SaveToFile(Dir.File("job.elt"));
  WriteSourceDB(Dir.File("job.elt"));

  // Both arguments are relative and resolve against the working folder Dir.Path(), which is where
  // run.log is read from below.
  const RunResult r = RunProgram({"task=job.elt", "logfile=run.log"}, Dir.Path());

  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_EQ(FileHashes(out), ServerHashes(table));
  EXPECT_EQ(ReadAll(out + "/null.bin").size(), 0) << "a NULL value gives an empty file";
  // The info line shows the task file exactly as it was given on the command line, here the bare
  // relative name.
  ExpectEntries(RunLog(Dir.File("run.log")),
                {"\\[info\\]\tjob\\.elt", "5 records    Elapsed: " + Elapsed});

  // The list under XDG_CONFIG_HOME separates its entries with CRLF and stores the absolute path
  // even though the run was given a relative one.
  const QString savedTasks = qEnvironmentVariable("XDG_CONFIG_HOME") + "/PGQuenby/saved_tasks.txt";
  EXPECT_TRUE(QString::fromUtf8(ReadAll(savedTasks)).split("\r\n").contains(Dir.File("job.elt")))
      << "a task run from the command line joins the recent-task list by its full path";
}

// The SourceDB section names a database that does not exist, so the run can only succeed if the
// DbArgs on the command line are used in its place.
TEST_F(CmdLineTaskTest, DatabaseArgumentsWinOverTheSourceDBSection) {
  const QString table = LobTable("from_args", {{"a", "1"}, {"b", "22"}});
  const QString out = Dir.File("out");
  QDir().mkpath(out);
  ExportTask(table, out).SaveToFile(Dir.File("job.elt"));
  WriteSourceDB(Dir.File("job.elt"), "pgq_no_such_db");

  // Absolute paths are passed here, so the info line must show the full task path.
  const RunResult r = RunProgram(
      QStringList{"task=" + Dir.File("job.elt"), "logfile=" + Dir.File("run.log")} << DbArgs(),
      Dir.Path());

  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(FileHashes(out), ServerHashes(table));
  ExpectEntries(RunLog(Dir.File("run.log")),
                {"\\[info\\]\t" + Quoted(Dir.File("job.elt")), "2 records    Elapsed: " + Elapsed});
}

// Exit codes: 0 for a clean run, 2 when single rows fail while the rest complete, and 1 when the
// task fails as a whole before any row.
TEST_F(CmdLineTaskTest, ExitStatusTellsCleanPartlyFailedAndFailedRuns) {
  // A name longer than a file name may be: that row alone fails.
  const QString longName(300, QChar('n'));
  LobTable("mixed", {{"ok1", "1"}, {longName, "2"}, {"ok2", "3"}});
  LobTable("clean", {{"c", "1"}});
  // All import cases share this table. The final check shows that only the case with the bad key
  // file wrote rows.
  Admin().Exec(QString("CREATE TABLE %1.imported (id int PRIMARY KEY, data bytea)").arg(Schema()));

  // Each case runs in its own folder. prepare receives the task path and an empty "files" folder
  // and writes the task, plus any input files.
  const struct {
    const char *name;
    std::function<void(const QString &taskFile, const QString &folder)> prepare;
    const char *taskFile;
    int exitCode;
    QStringList log; // after the task file's info line
    QStringList stderrPatterns;
  } cases[] = {
      {"clean export",
       [this](const QString &f, const QString &out) { ExportTask("clean", out).SaveToFile(f); },
       "job.elt",
       0,
       {"1 records    Elapsed: " + Elapsed},
       {}},
      {"export with a failing row",
       [this](const QString &f, const QString &out) {
         TLobExportSession task = ExportTask("mixed", out);
         // Ordering by id makes the row with the long name serial 2, which is the serial the log
         // pattern expects.
         task.Where = "true ORDER BY id";
         task.SaveToFile(f);
       },
       "job.elt",
       2,
       {"Serial: 2\r\n.+\\. On Save LOB to file\\.",
        "2 records    Elapsed: " + Elapsed + "\\.  1 rows can not convert\\."},
       {"\\[error\\]\t.+\\. On Save LOB to file\\."}},
      {"export of a missing table",
       [this](const QString &f, const QString &out) {
         ExportTask("no_such_table", out).SaveToFile(f);
       },
       "job.elt",
       1,
       {".*no_such_table.* does not exist.*"},
       {"\\[error\\]\tIn TLobExportSessionExecutor\\.Execute, .*no_such_table.* does not exist.*"}},
      {"import with a file whose name is no key",
       [this](const QString &f, const QString &folder) {
         WriteAll(folder + "/1.dat", "one");
         // "abc" is not an integer key, so only this file fails. Files 1 and 2 load, and their
         // contents are checked after the loop.
         WriteAll(folder + "/abc.dat", "x");
         WriteAll(folder + "/2.dat", RandomBytes(5000, 3));
         ImportTask("imported", folder).SaveToFile(f);
       },
       "job.ilt",
       2,
       {".+/abc\\.dat\r\n\"abc\" can not insert to field \"id\"",
        "2 records    Elapsed: " + Elapsed + "\\.  1 rows can not convert\\."},
       {"\\[error\\]\t\"abc\" can not insert to field \"id\""}},
      {"import into a missing table",
       [this](const QString &f, const QString &folder) {
         WriteAll(folder + "/1.dat", "one");
         ImportTask("no_such_table", folder).SaveToFile(f);
       },
       "job.ilt",
       1,
       {".*no_such_table.*"},
       {"\\[error\\]\tIn TLobImportSessionExecutor\\.Execute, .*no_such_table.*"}},
      {"import from a folder that does not exist (an unmounted share)",
       [this](const QString &f, const QString &folder) {
         // The "gone" folder is never created, so the run stops with 1 and the table is left
         // untouched.
         ImportTask("imported", folder + "/gone").SaveToFile(f);
       },
       "job.ilt",
       1,
       {".*The folder \".+/files/gone\" to import the files from does not exist\\..*"},
       {"\\[error\\]\tIn TLobImportSessionExecutor\\.Execute, The folder \".+/files/gone\" to "
        "import the files from does not exist\\..*"}},
      {"import from an empty folder",
       [this](const QString &f, const QString &folder) {
         // An empty folder is a clean run of 0 records, not a failure.
         ImportTask("imported", folder).SaveToFile(f);
       },
       "job.ilt",
       0,
       {"0 records    Elapsed: " + Elapsed},
       {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir run;
    const QString folder = run.File("files");
    QDir().mkpath(folder);
    c.prepare(run.File(c.taskFile), folder);
    const RunResult r = RunProgram(
        QStringList{"task=" + QString(c.taskFile), "logfile=run.log"} << DbArgs(), run.Path());
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    ExpectEntries(RunLog(run.File("run.log")),
                  QStringList{"\\[info\\]\t" + Quoted(c.taskFile)} + c.log);
    ExpectEntries(ErrLines(r), c.stderrPatterns);
  }
  // After all cases, only 1.dat and 2.dat from the bad-key import are in the table. The other
  // import cases added nothing.
  EXPECT_EQ(Admin().Column(QString("SELECT id::text || '=' || encode(sha256(data), 'hex') FROM "
                                   "%1.imported ORDER BY id")
                               .arg(Schema())),
            (QList<QByteArray>{"1=" + Sha256Hex("one").toUtf8(),
                               "2=" + Sha256Hex(RandomBytes(5000, 3)).toUtf8()}));
}

// Names and sub-folders from field values that must be cleaned, block sizes
// that can and cannot place a row, a folder that is no folder, and statements
// ending in two semicolons or a line comment: every row lands where it belongs
// or fails alone, and nothing is written outside the export folder.
TEST_F(CmdLineTaskTest, FieldValuesBlockSizesAndStatementEndings) {
  Admin().Exec(
      QString("CREATE TABLE %1.faults (id int, name text, grp text, data bytea)").arg(Schema()));
  // Row 1 holds random bytes, row 2 holds a NUL and CRLF, and row 3 is inserted below with a NULL
  // data.
  Admin().InsertBytes(Schema() + ".faults", "data", 1, RandomBytes(3000, 7));
  Admin().InsertBytes(Schema() + ".faults", "data", 2, QByteArray("\0\r\n", 3));
  Admin().Exec(QString("INSERT INTO %1.faults (id) VALUES (3)").arg(Schema()));
  // The expected files show how these values are cleaned: 'a:b/c?"d' becomes a_b_c_d, '2020/01'
  // becomes the single folder 2020_01, and '..\..\x' becomes _/_/x, so each backslash becomes a
  // level and each '..' becomes '_'.
  Admin().Exec(QString(R"(UPDATE %1.faults SET
                            name = CASE id WHEN 1 THEN 'a:b/c?"d' WHEN 2 THEN 'plain' ELSE 'null' END,
                            grp = CASE id WHEN 2 THEN '..\..\x' ELSE '2020/01' END)")
                   .arg(Schema()));
  QHash<QString, QString> sha; // by id; a NULL value as an empty one
  // Keyed by the id before '='. Expected files name an id, and the hash is looked up from it.
  for (const QByteArray &row :
       Admin().Column(QString("SELECT id || '=' || encode(sha256(coalesce(data, '')), 'hex') FROM "
                              "%1.faults")
                          .arg(Schema())))
    sha.insert(QString::fromUtf8(row).section('=', 0, 0), QString::fromUtf8(row).section('=', 1));
  const QString select =
      QString("select id, name, grp, data from %1.faults order by id").arg(Schema());
  // Expected once per row when SubCount is 0; %1 is the row's serial.
  const QString blockOfNothing =
      "Serial: %1\r\nThe number of rows per sub-folder is 0; it must be at least 1\\.";
  const QString noFolder = "Cannot write to the folder \".+/file\": Not a directory";
  const QString summary = "%1 records    Elapsed: " + Elapsed;
  // All three rows fail in the zero-block case, and this is appended to that case's summary.
  const QString failures = "\\.  3 rows can not convert\\.";

  const struct {
    const char *name;
    std::function<void(TLobExportSession &task, const QString &folder)> edit;
    QString handWrittenQuery; // stored in the task file as it is
    int exitCode;
    QStringList files; // "path=id"
    QStringList log;   // after the task file's info line
  } cases[] = {
      {"names and sub-folders from field values stay inside the folder",
       [](TLobExportSession &t, const QString &) {
         // Sub-folders are taken from the grp column, so rows 1 and 3 share 2020_01.
         t.SetSubFolderCreateType(TSubFolderCreateType::ByField);
         t.SubField = "grp";
       },
       {},
       0,
       {"2020_01/a_b_c_d.bin=1", "2020_01/null.bin=3", "_/_/x/plain.bin=2"},
       {summary.arg(3)}},
      {"blocks of two",
       [](TLobExportSession &t, const QString &) {
         t.NameType = TNameType::BySerial;
         t.SetSubFolderCreateType(TSubFolderCreateType::Blocks);
         // With serial names and blocks of two, serials 1 and 2 go to 1-2 and serial 3 goes to
         // 3-4: a block folder is named by its full range even when it is not full.
         t.SubCount = 2;
       },
       {},
       0,
       {"1-2/1.bin=1", "1-2/2.bin=2", "3-4/3.bin=3"},
       {summary.arg(3)}},
      {"blocks of no row",
       [](TLobExportSession &t, const QString &) {
         t.NameType = TNameType::BySerial;
         t.SetSubFolderCreateType(TSubFolderCreateType::Blocks);
         // With zero rows per block, every row fails on its own and nothing is written, giving
         // exit 2 and a summary of 0 records.
         t.SubCount = 0;
       },
       {},
       2,
       {},
       {blockOfNothing.arg(1), blockOfNothing.arg(2), blockOfNothing.arg(3),
        summary.arg(0) + failures}},
      {"an export folder that is a regular file",
       [](TLobExportSession &t, const QString &folder) {
         // A regular file stands where the export folder should be. The run ends with 1, and the
         // file keeps its content.
         WriteAll(folder + "/file", "kept");
         t.UnloadFolder = folder + "/file";
         t.NameType = TNameType::BySerial;
       },
       {},
       1,
       {"file=kept"},
       // The folder fails the run once, whatever the number of rows.
       {noFolder, summary.arg(0)}},
      {"a query ending in two semicolons",
       [select](TLobExportSession &t, const QString &) {
         t.FromType = TFromType::Query;
         // The doubled semicolon must still leave a single statement that exports all three rows.
         t.Query = select + ";;";
         t.NameType = TNameType::BySerial;
       },
       {},
       0,
       {"1.bin=1", "2.bin=2", "3.bin=3"},
       {summary.arg(3)}},
      {"a query ending in a line comment",
       [](TLobExportSession &t, const QString &) {
         // The query for this case comes from handWrittenQuery and is written straight into the
         // task file, so the trailing line comment reaches the program as it is.
         t.FromType = TFromType::Query;
         t.NameType = TNameType::BySerial;
       },
       select + " -- every row",
       0,
       {"1.bin=1", "2.bin=2", "3.bin=3"},
       {summary.arg(3)}},
  };
  // Lets the regular-file case expect its untouched content under the key "kept".
  sha.insert("kept", Sha256Hex("kept"));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir run;
    const QString folder = run.File("out");
    QDir().mkpath(folder);
    TLobExportSession task = ExportTask("faults", folder);
    // The fixed order makes serial n equal to id n in every case that names files by serial.
    task.Where = "true ORDER BY id";
    c.edit(task, folder);
    task.SaveToFile(run.File("job.elt"));
    // Overwrites the Query key after SaveToFile, so the stored text is exactly the hand-written
    // one.
    if (!c.handWrittenQuery.isEmpty())
      TIniFile(run.File("job.elt")).WriteString("Export", "Query", c.handWrittenQuery);

    const RunResult r =
        RunProgram(QStringList{"task=job.elt", "logfile=run.log"} << DbArgs(), run.Path());

    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
    ExpectEntries(RunLog(run.File("run.log")), QStringList{"\\[info\\]\tjob\\.elt"} + c.log);
    QStringList expected;
    for (const QString &file : c.files)
      expected << file.section('=', 0, 0) + "=" + sha.value(file.section('=', 1));
    EXPECT_EQ(FileHashes(folder, true), expected);
  }
}

// The log's folder does not exist. The export must still end with 0 and name the log path on
// stderr.
TEST_F(CmdLineTaskTest, LogFileThatCannotBeWrittenNeverStopsAnExport) {
  const QString table = LobTable("badlog", {{"a", "1"}, {"b", "2"}});
  const QString out = Dir.File("out");
  QDir().mkpath(out);
  ExportTask(table, out).SaveToFile(Dir.File("job.elt"));
  const RunResult r = RunProgram(
      QStringList{"task=job.elt", "logfile=no/such/folder/run.log"} << DbArgs(), Dir.Path());
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(FileHashes(out), ServerHashes(table));
  EXPECT_TRUE(r.err.contains("no/such/folder/run.log")) << r.err.toStdString();
}

// A task file may hold any number of sections up to the size limit of task
// files; a batch run of one with 160,000 empty sections beside its own must
// not take the time of their square (it took 50 s). The limit is generous:
// the run takes well under a second.
TEST_F(CmdLineTaskTest, ATaskOfManySectionsRunsInTimeLinearInItsSize) {
  const QString table = LobTable("many_sections", {{"a", "1"}, {"b", "22"}});
  const QString out = Dir.File("out");
  QDir().mkpath(out);
  const QString task = Dir.File("job.elt");
  ExportTask(table, out).SaveToFile(task);
  WriteSourceDB(task);
  QByteArray sections;
  // Sections E0 to E159999, each on its own CRLF line.
  for (int i = 0; i < 160000; ++i)
    sections += "[E" + QByteArray::number(i) + "]\r\n";
  QFile file(task);
  // Appending keeps the sections written by SaveToFile and WriteSourceDB at the top of the file.
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write(sections);
  file.close();

  QElapsedTimer timer;
  timer.start();
  // The timer spans the whole child run, start-up included. RunProgram is given 30000 here, and
  // the test itself requires the run to finish in under 10000 ms.
  const RunResult r = RunProgram({"task=job.elt", "logfile=run.log"}, Dir.Path(), 30000);
  const qint64 elapsed = timer.elapsed();

  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(FileHashes(out), ServerHashes(table));
  EXPECT_LT(elapsed, 10000);
}
