// The executors and the session object factory inside one process, on the
// program's own application object logged on to the test server: how a run
// that an exception ends is reported, stopping, and the objects made for a
// task file.

#include "CmdLineFixture.h"

#include "app/Log.h"
#include "app/LogAppender.h"
#include "conversion/loop/ConvertStatus.h"
#include "conversion/loop/LogConvertOutputer.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/NameValueList.h"
#include "platform/core/Exception.h"
#include "tasks/LobExportSessionExecutor.h"
#include "tasks/LobImportSessionExecutor.h"
#include "tasks/PGQuenby.h"
#include "tasks/QuenbySessionObjectFactory.h"

#include <QDir>
#include <functional>

using namespace testenv;
using namespace cmdline;

namespace {

// Keeps the error-level lines of the global log.
class TErrorLines final : public TLogAppender {
public:
  // Sets the error level and joins the global log in the constructor, so only error lines logged
  // while this object lives are kept; each test makes one just before the run it checks.
  TErrorLines() {
    WithErrorLevel();
    TLog::Global().AddAppender(this);
  }
  // Leaves every logger before destruction, since the global log was handed this stack object's
  // address in the constructor.
  ~TErrorLines() override { DetachFromLoggers(); }
  void Append(const QString &message) override { Lines << message; }
  QStringList Lines;
};

// A run-log outputer that can act after each record.
class TActingOutputer final : public TLogConvertOutputer {
public:
  // Called from DoProgress after each record; left empty, DoProgress does nothing at all.
  std::function<void()> AfterRecord;

protected:
  // Replaces the base DoProgress without calling it, so this outputer only runs the callback.
  void DoProgress() override {
    if (AfterRecord)
      AfterRecord();
  }
};

// Each test gets its own application object logged on to the test server, with the window layer's
// report hook recording into Reports instead of showing anything.
class SessionExecutorTest : public PgSchemaTest {
protected:
  void SetUp() override {
    // The list stands in for the program's command line, with the executable path as its only
    // item.
    App = TQuenby::Create<TPGQuenby>(QStringList{"/usr/bin/PGQuenby"});
    TNameValueList params;
    // Each argument is split at its first '=' only, so "a=b=c" gives the name "a" and the value
    // "b=c".
    for (const QString &arg : DbArgs())
      params.SetValue(arg.section('=', 0, 0), arg.section('=', 1));
    // A failed logon ends the test here, before any executor runs against a missing connection.
    ASSERT_TRUE(App->DBObjectFactory()->GetDBLogon()->LogonFromParams(params));
    // The hook captures this fixture, so it must not outlive the test.
    TSessionExecutor::Hooks().CheckAndReport = [this](const QString &text) { Reports << text; };
  }
  void TearDown() override {
    // Restores the default hooks so a later test never calls a lambda whose captured fixture is
    // gone.
    TSessionExecutor::Hooks() = TSessionExecutor::THooks();
    // Releases the application before the fixture's other members are destroyed.
    App.reset();
  }

  // A table of three LOB rows named a, b and c.
  QString LobTable(const QString &name) {
    // Built in the fixture's schema through the admin connection; each row holds the same two
    // bytes of data.
    Admin().Exec(QString("CREATE TABLE %1.%2 (id int, name text, data bytea)").arg(Schema(), name));
    // i = 0, 1, 2 gives the rows (1, 'a'), (2, 'b') and (3, 'c'); the export names its files after
    // the name column.
    for (int i = 0; i < 3; ++i)
      Admin().Exec(QString("INSERT INTO %1.%2 VALUES (%3, '%4', '\\x0102')")
                       .arg(Schema(), name)
                       .arg(i + 1)
                       .arg(QChar('a' + i)));
    // The name is returned so a call can be passed straight to ExportTask.
    return name;
  }
  // Both task helpers use Out as the task's folder, so files a run writes or reads are in Out.
  TLobExportSession ExportTask(const QString &table) {
    return cmdline::ExportTask(table, Out.Path());
  }
  TLobImportSession ImportTask(const QString &table) {
    return cmdline::ImportTask(table, Out.Path());
  }

  std::unique_ptr<TPGQuenby> App;
  QStringList Reports;
  TempDir Out;
  TempDir Logs;
};

} // namespace

TEST_F(SessionExecutorTest, ExceptionThatEndsTheRunIsOutputLoggedAndReported) {
  // Gives the import a file to load, so its run gets as far as the missing table.
  WriteAll(Out.File("1.bin"), "x");
  TLobExportSession exportTask = ExportTask("no_such_table");
  TLobImportSession importTask = ImportTask("no_such_table");
  TLobExportSessionExecutor exporter;
  TLobImportSessionExecutor importer;
  // The members are references, so both cases share the executors and tasks made above.
  const struct {
    const char *executor;
    TSessionExecutor &run;
    TTaskSession &session;
    const char *report;
  } cases[] = {
      {"TLobExportSessionExecutor", exporter, exportTask, "Lob Export Has Exception."},
      {"TLobImportSessionExecutor", importer, importTask, "Lob Import Has Exception."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.executor);
    // Reports lives in the fixture and would otherwise carry the first case's report into the
    // second.
    Reports.clear();
    const QString logFile = Logs.File(QString(c.executor) + ".log");
    // A fresh outputer per case, each writing to its own log file named after the executor.
    TLogConvertOutputer outputer;
    outputer.SetLogFile(logFile);
    c.run.SetSession(&c.session);
    c.run.SetOutputer(&outputer);
    // Made after the setup calls, so it holds only what Execute logs; it goes out of scope at the
    // end of the iteration.
    TErrorLines errors;

    // The exception ends the run but is not passed on: Execute returns false instead.
    EXPECT_FALSE(c.run.Execute());

    const QStringList log = RunLog(logFile);
    EXPECT_EQ(log.size(), 1) << log.join('|').toStdString();
    EXPECT_TRUE(log.value(0).contains("no_such_table")) << log.value(0).toStdString();
    EXPECT_EQ(errors.Lines,
              QStringList{"[error]\tIn " + QString(c.executor) + ".Execute, " + log.value(0)});
    // Exactly one report is made, with the executor's fixed text.
    EXPECT_EQ(Reports, QStringList{c.report});
  }
}

TEST_F(SessionExecutorTest, CleanRunReturnsTrueAndLeavesTheReportToTheWindowLayer) {
  TLobExportSession task = ExportTask(LobTable("clean"));
  TLobExportSessionExecutor executor;
  TLogConvertOutputer outputer;
  executor.SetSession(&task);
  executor.SetOutputer(&outputer);
  TErrorLines errors;
  EXPECT_TRUE(executor.Execute());
  // Done counts the three rows of the table; none failed.
  EXPECT_EQ(executor.Status()->Done, 3);
  EXPECT_EQ(executor.Status()->Failed, 0);
  EXPECT_TRUE(errors.Lines.isEmpty()) << errors.Lines.join('|').toStdString();
  // Asked every time; with an empty error log the window layer shows nothing.
  EXPECT_EQ(Reports, QStringList{"Lob Export Has Exception."});
  // One file per row, named from the name column with the ".bin" extension.
  EXPECT_EQ(QDir(Out.Path()).entryList(QDir::Files), (QStringList{"a.bin", "b.bin", "c.bin"}));
  // The executor is reused for the next run of its dialog.
  EXPECT_TRUE(executor.Execute());
  // Done is three again, not six, so the count starts over with each run.
  EXPECT_EQ(executor.Status()->Done, 3);
}

TEST_F(SessionExecutorTest, StopEndsTheRunBeforeTheNextRecord) {
  TLobExportSession task = ExportTask(LobTable("stopped"));
  // The ordering makes row id 1, named a, the first record, so the single file written is
  // predictable.
  task.Where = "true ORDER BY id";
  TLobExportSessionExecutor executor;
  TActingOutputer outputer;
  // Stopping after the first record ends the run early; Execute still returns true.
  outputer.AfterRecord = [&executor] { executor.StopExecution(); };
  executor.SetSession(&task);
  executor.SetOutputer(&outputer);
  EXPECT_TRUE(executor.Execute());
  EXPECT_EQ(executor.Status()->Done, 1);
  EXPECT_EQ(QDir(Out.Path()).entryList(QDir::Files), QStringList{"a.bin"});
}

// Each mismatch throws EQuenbyError out of Execute rather than returning false, and nothing is
// reported or written.
TEST_F(SessionExecutorTest, WrongKindsRaiseBeforeAnythingRuns) {
  TLobExportSession exportTask = ExportTask(LobTable("kinds"));
  TLobImportSession importTask = ImportTask("kinds");
  TLogConvertOutputer logOutputer;
  // A bare TOutputer that is not a TLogConvertOutputer, which the executors do not accept.
  struct TPlainOutputer final : TOutputer {
    void Prepare() override {}
  } plainOutputer;
  TLobExportSessionExecutor exporter;
  TLobImportSessionExecutor importer;
  const struct {
    const char *name;
    TSessionExecutor &executor;
    TTaskSession *session;
    TOutputer *outputer;
  } cases[] = {
      {"import session to the exporter", exporter, &importTask, &logOutputer},
      {"export session to the importer", importer, &exportTask, &logOutputer},
      {"no session", exporter, nullptr, &logOutputer},
      {"outputer of no conversion", exporter, &exportTask, &plainOutputer},
      {"no outputer", importer, &importTask, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    c.executor.SetSession(c.session);
    c.executor.SetOutputer(c.outputer);
    // The same two executors are reused across cases with different sessions and outputers.
    EXPECT_THROW(c.executor.Execute(), EQuenbyError);
  }
  EXPECT_TRUE(Reports.isEmpty());
  EXPECT_TRUE(QDir(Out.Path()).entryList(QDir::Files).isEmpty());
}

TEST_F(SessionExecutorTest, FactoryMakesTheObjectsOfTheTaskKind) {
  TLobExportSession exportTask = ExportTask("t_export");
  exportTask.Where = "id > 5";
  // The extension written here, .elt or .ilt, is what the factory later chooses the session class
  // by.
  exportTask.SaveToFile(Logs.File("job.elt"));
  TLobImportSession importTask = ImportTask("t_import");
  importTask.IncludeSubFolder = true;
  importTask.SaveToFile(Logs.File("job.ilt"));

  TQuenbySessionObjectFactory factory;
  const std::unique_ptr<TTaskSession> exported = factory.CreateSession(Logs.File("job.elt"));
  const auto *e = dynamic_cast<TLobExportSession *>(exported.get());
  ASSERT_NE(e, nullptr);
  // The session read back matches the task that was saved, including its Where and
  // IncludeSubFolder settings.
  EXPECT_TRUE(e->SameAs(exportTask));
  // The session keeps the path it was read from.
  EXPECT_EQ(e->FileName(), Logs.File("job.elt"));
  const std::unique_ptr<TTaskSession> imported = factory.CreateSession(Logs.File("job.ilt"));
  const auto *i = dynamic_cast<TLobImportSession *>(imported.get());
  ASSERT_NE(i, nullptr);
  EXPECT_TRUE(i->SameAs(importTask));

  // Executors are chosen by the name's extension alone; the file need not exist.
  EXPECT_NE(dynamic_cast<TLobExportSessionExecutor *>(factory.CreateExecutor("a.elt").get()),
            nullptr);
  EXPECT_NE(dynamic_cast<TLobImportSessionExecutor *>(factory.CreateExecutor("a.ilt").get()),
            nullptr);
  // The outputer is a run-log outputer writing to the log path it was given.
  const std::unique_ptr<TOutputer> outputer = factory.CreateOutputer("a.elt", "/tmp/run.log");
  EXPECT_NE(dynamic_cast<TLogConvertOutputer *>(outputer.get()), nullptr);
  EXPECT_EQ(outputer->LogFile(), QString("/tmp/run.log"));
  // Extension matching is case-sensitive: ".ELT" is refused.
  EXPECT_THROW(factory.CreateSession("a.ELT"), EQuenbyError);
  // An extension with no task kind throws rather than returning an empty pointer.
  EXPECT_THROW(factory.CreateExecutor("a.txt"), EQuenbyError);
}
