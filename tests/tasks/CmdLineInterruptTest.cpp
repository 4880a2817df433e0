// Runs of the built program ended from outside, as a scheduler, an operator
// or a server does: a signal that stops an export at a row boundary, a
// process killed while writing a large value, and a server session ended in
// the middle of an import. Whatever is left is whole, nothing temporary
// stays, and the log says once why the run ended and how far it came.

#include "CmdLineFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <csignal>

using namespace testenv;
using namespace cmdline;

namespace {

const QString Elapsed = "\\d\\d:\\d\\d:\\d\\d\\.\\d{3}";
constexpr qint64 MiB = 1024 * 1024;
constexpr int GateLock = 424242;

class CmdLineInterruptTest : public PgSchemaTest {
protected:
  static QString T(const QString &table) { return Schema() + "." + table; }

  // A table of rows (id, data) with values of the given size, seeded by id.
  static void LobTable(const QString &table, int rows, qint64 size) {
    Admin().Exec("CREATE TABLE " + T(table) + " (id int, data bytea)");
    for (int id = 1; id <= rows; ++id)
      Admin().InsertBytes(T(table), "data", id, RandomBytes(size, quint32(id)));
  }

  // An export task whose statement is the query, files named by row number.
  void WriteExportTask(const QString &query) {
    TLobExportSession task;
    task.FromType = TFromType::Query;
    task.Query = query;
    task.LobField = "data";
    task.NameType = TNameType::BySerial;
    task.ExtType = TExtType::Custom;
    task.Ext = "bin";
    task.UnloadFolder = Out();
    task.SaveToFile(Dir.File("job.elt"));
  }

  QString Out() const { return Dir.File("out"); }

  // Every file below the export folder, hidden ones included, sorted.
  QStringList OutFiles() const {
    QStringList files;
    QDirIterator it(Out(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
      files << QDir(Out()).relativeFilePath(it.next());
    files.sort();
    return files;
  }

  // Whether a session other than the admin's waits for a lock while running
  // a statement that names the text.
  bool SessionWaits(const QString &text) {
    return Admin().Value("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                         "AND query LIKE '%" +
                         text + "%' AND pid <> pg_backend_pid()") == "1";
  }

  static QStringList ErrLines(const RunResult &r) {
    QStringList lines = QString::fromUtf8(r.err).split('\n');
    lines.removeAll(QString());
    return lines;
  }

  void SetUp() override { ASSERT_TRUE(QDir().mkpath(Out())); }

  TempDir Dir;
};

// The export's rows pass a gate at row 5 (the count before them passes it
// freely), which the test holds closed with an advisory lock: the run waits
// there while the signal arrives, then the gate opens, and the run stops
// before the row it was waiting for.
TEST_F(CmdLineInterruptTest, ASignalStopsTheRunAtARowBoundary) {
  LobTable("gated", 9, MiB);
  Admin().Exec(QString("CREATE FUNCTION %1.gate(id int) RETURNS boolean LANGUAGE plpgsql AS $$ "
                       "BEGIN IF id = 5 AND position('count(' in lower(current_query())) = 0 THEN "
                       "PERFORM pg_advisory_lock(%2); "
                       "PERFORM pg_advisory_unlock(%2); END IF; RETURN true; END $$")
                   .arg(Schema())
                   .arg(GateLock));
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    const QString name = signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : "SIGHUP";
    SCOPED_TRACE(name.toStdString());
    QDir(Out()).removeRecursively();
    QDir().mkpath(Out());
    QFile::remove(Dir.File("run.log"));
    WriteExportTask(QString("select id, data from %1 where %2.gate(id)").arg(T("gated"), Schema()));
    Admin().Exec(QString("SELECT pg_advisory_lock(%1)").arg(GateLock));
    bool gateReached = false;
    const RunResult r = RunProgramWhile(
        QStringList{"task=job.elt", "logfile=run.log"} << DbArgs(), Dir.Path(),
        [&](QProcess &program) {
          // The server waits at row 5; the end of row 4 may wait with it in
          // its output buffer.
          gateReached = WaitFor([&] { return SessionWaits("gate(id)") && OutFiles().size() >= 3; });
          ::kill(pid_t(program.processId()), signal);
          Admin().Exec(QString("SELECT pg_advisory_unlock(%1)").arg(GateLock));
        });
    ASSERT_TRUE(gateReached);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    // No row after the one it waited for when the signal came is written.
    const QStringList files = OutFiles();
    ASSERT_GE(files.size(), 3);
    ASSERT_LE(files.size(), 4);
    const QString stopped =
        QString("The run was stopped by %1 after %2 records.").arg(name).arg(files.size());
    ExpectEntries(RunLog(Dir.File("run.log")),
                  {"\\[info\\]\tjob\\.elt",
                   QString::number(files.size()) + " records    Elapsed: " + Elapsed,
                   "\\[error\\]\t" + Quoted(stopped)});
    EXPECT_EQ(ErrLines(r), QStringList{"PGQuenby: error: " + stopped});
    EXPECT_EQ(files, QStringList({"1.bin", "2.bin", "3.bin", "4.bin"}).mid(0, files.size()));
    for (int id = 1; id <= files.size(); ++id)
      EXPECT_EQ(ReadAll(Out() + QString("/%1.bin").arg(id)), RandomBytes(MiB, quint32(id)));
  }
}

// Killed outright while large values are written: every file that has its
// name holds its whole value, and no temporary file is left.
TEST_F(CmdLineInterruptTest, AKilledRunLeavesOnlyWholeFiles) {
  constexpr qint64 Size = 16 * MiB;
  LobTable("killed", 8, Size);
  WriteExportTask("select id, data from " + T("killed") + " order by id");
  for (const int round : {1, 2}) {
    SCOPED_TRACE(round);
    const RunResult r = RunProgramWhile(
        QStringList{"task=job.elt", "logfile=run.log"} << DbArgs(), Dir.Path(),
        [&](QProcess &program) {
          // The moment the first name shows, the second value is being written.
          WaitFor([&] { return !QDir(Out()).entryList(QDir::Files | QDir::Hidden).isEmpty(); });
          ::kill(pid_t(program.processId()), SIGKILL);
        });
    EXPECT_EQ(r.exitCode, -3) << "killed";
    const QStringList files = OutFiles();
    EXPECT_FALSE(files.isEmpty());
    EXPECT_LT(files.size(), 8);
    for (const QString &file : files) {
      EXPECT_TRUE(file.endsWith(".bin")) << file.toStdString();
      EXPECT_EQ(Sha256Hex(ReadAll(Out() + "/" + file)),
                Sha256Hex(RandomBytes(Size, file.section('.', 0, 0).toUInt())))
          << file.toStdString();
    }
  }
}

// The server ends the import's session while it waits on file 600, batches
// of earlier files committed: the run ends once with the server's words, and the rows stored are
// exactly the files reported done.
TEST_F(CmdLineInterruptTest, ALostConnectionEndsTheRunOnceWithItsCause) {
  Admin().Exec("CREATE TABLE " + T("landing") + " (id int, data bytea)");
  Admin().Exec(QString("CREATE FUNCTION %1.hold() RETURNS trigger LANGUAGE plpgsql AS $$ "
                       "BEGIN IF NEW.id = 600 THEN PERFORM pg_advisory_lock(%2); END IF; "
                       "RETURN NEW; END $$")
                   .arg(Schema())
                   .arg(GateLock));
  Admin().Exec(QString("CREATE TRIGGER hold BEFORE INSERT ON %1 FOR EACH ROW EXECUTE FUNCTION "
                       "%2.hold()")
                   .arg(T("landing"), Schema()));
  // 64 KiB files: a batch commits 16 MiB, 256 files.
  const QString folder = Dir.File("files");
  for (int id = 1; id <= 800; ++id)
    WriteAll(folder + QString("/%1.bin").arg(id, 3, 10, QChar('0')), QByteArray(64 * 1024, 'v'));
  ImportTask("landing", folder).SaveToFile(Dir.File("job.ilt"));

  Admin().Exec(QString("SELECT pg_advisory_lock(%1)").arg(GateLock));
  bool held = false;
  const RunResult r = RunProgramWhile(
      QStringList{"task=job.ilt", "logfile=run.log"} << DbArgs(), Dir.Path(), [&](QProcess &) {
        held = WaitFor([&] { return SessionWaits("landing"); });
        Admin().Exec("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity WHERE "
                     "wait_event_type = 'Lock' AND query LIKE '%landing%'");
      });
  Admin().Exec(QString("SELECT pg_advisory_unlock(%1)").arg(GateLock));
  ASSERT_TRUE(held);

  EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
  const QByteArray stored = Admin().Value("SELECT count(*) FROM " + T("landing"));
  EXPECT_GT(stored.toInt(), 0);
  EXPECT_LT(stored.toInt(), 600);
  const QString cause = "terminating connection due to administrator command";
  ExpectEntries(RunLog(Dir.File("run.log")),
                {"\\[info\\]\tjob\\.ilt", Quoted(cause),
                 QString::fromLatin1(stored) + " records    Elapsed: " + Elapsed});
  EXPECT_EQ(ErrLines(r),
            QStringList{"PGQuenby: error: In TLobImportSessionExecutor.Execute, " + cause});
}

} // namespace
