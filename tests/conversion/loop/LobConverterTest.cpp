// What the LOB converters share: the connection they run on, the reader that
// Close must end so the connection is free again, and the copy of the task
// that a windowed run keeps as "recent.<ext>".

#include "conversion/loop/LobConverter.h"
#include "app/App.h"
#include "app/Log.h"
#include "app/LogModules.h"
#include "app/MemoryLogAppender.h"
#include "app/Quenby.h"
#include "app/Settings.h"
#include "conversion/sessions/LobExportSession.h"
#include "db/DBConnection.h"
#include "db/DBObjectFactory.h"
#include "platform/core/Exception.h"
#include "platform/data/PgConnection.h"
#include "platform/data/PgReader.h"
#include "support/DbTestConnection.h"
#include "support/MessageOf.h"
#include "support/QtPrint.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace testenv;

namespace {

// Reads the statement's rows, the second column of each into Buffer.
class TRowConverter : public TLobConverter {
public:
  using TLobConverter::TLobConverter;

  // The statement Open runs; Next copies its second column (index 1) into Buffer, so any statement
  // given here needs at least two columns.
  QString Sql = "select 1, 'x'::bytea";
  // ConvertOneRecord calls Stop once Values holds this many entries; -1 matches no size, so the
  // run reads to the end.
  int StopAfter = -1;
  // The Position at which Next throws before reading; -1 never matches, since Position starts at 0
  // and only grows.
  int FailInNext = -1;
  // Put into Session by Open just before SaveRecentSessionCopy, so the recent copy is written from
  // this task.
  TTaskSession *TaskSession = nullptr;
  QList<QByteArray> Values;

  // False both when no reader was made and when Close has ended it, so after a run it tells
  // whether a reader still holds the connection.
  bool ReaderActive() const { return Query && Query->Active(); }
  const QByteArray &LastBuffer() const { return Buffer; }

protected:
  // The first row is read here, so HasNext can answer from More before any Next; Position counts
  // the rows Next has taken.
  void Open() override {
    Session = TaskSession;
    SaveRecentSessionCopy();
    Query = std::make_unique<TPgReader>(Connection().Pg(), Sql);
    More = Query->Next();
    Position = 0;
  }
  void CountTotal() override { Status().Total = -1; }
  bool HasNext() override { return More; }
  // The check comes before the read: with FailInNext 3, rows 1 to 3 are read and converted,
  // Position reaches 3, and the fourth call throws, leaving 3 values.
  void Next() override {
    if (Position == FailInNext)
      throw EQuenbyError("reading failed");
    Buffer = Query->AsBytes(1);
    More = Query->Next();
    ++Position;
  }
  // With StopAfter 2, Stop follows the second stored value, so rows 3 to 5 stay unread in the
  // reader that Close must still end.
  void ConvertOneRecord() override {
    Values << Buffer;
    if (Values.size() == StopAfter)
      Stop();
  }

private:
  bool More = false;
};

// The smallest application object, with or without a database object factory.
class TTestQuenby : public TQuenby {
public:
  // withFactory decides whether CreateDBObjectFactory yields a PostgreSQL factory, whose
  // connection a converter built without one falls back to.
  TTestQuenby(const QStringList &arguments, bool withFactory)
      : TQuenby(arguments), WithFactory(withFactory) {}

  TDBLogonOption *GetSourceLogonOption() override { return nullptr; }
  TDBLogonOption *GetTargetLogonOption() override { return nullptr; }
  bool Logon() override { return false; }
  // A command-line run executes the test body through WhileRunning instead of a task; with no body
  // it returns ExitOk.
  int RunCommandLine() override { return WhileRunning ? WhileRunning() : int(ExitOk); }

  std::function<int()> WhileRunning;

protected:
  TServicePtr<TDBObjectFactory> CreateDBObjectFactory() override {
    return WithFactory ? OwnService(new TDBObjectFactory("PostgreSQL"))
                       : NoService<TDBObjectFactory>();
  }

private:
  bool WithFactory;
};

// Runs body inside a windowed or a command-line run of a test application.
void RunAsApplication(bool windowed, const std::function<void()> &body) {
  // The hooks are global, so they are saved, cleared for this run and put back at the end, keeping
  // the RunGui hook set below out of later tests.
  const TAppHooks saved = TApp::Hooks();
  TApp::Hooks() = TAppHooks();
  // A lone program name makes Run take the windowed path through the RunGui hook; adding a task
  // argument makes it take RunCommandLine.
  const auto app = TQuenby::Create<TTestQuenby>(
      windowed ? QStringList{"PGQuenby"} : QStringList{"PGQuenby", "task=x.elt"}, false);
  int ran = 0;
  // Catching everything turns an exception from the body into a test failure instead of letting it
  // leave Run; the counter lets the check below prove the body ran exactly once, whichever path
  // Run took.
  const auto guarded = [&] {
    ++ran;
    try {
      body();
    } catch (...) {
      ADD_FAILURE() << TApp::CurrentExceptionMessage().toStdString();
    }
    return int(ExitOk);
  };
  TApp::Hooks().RunGui = [&](TApp &) { return guarded(); };
  app->WhileRunning = guarded;
  app->Run();
  EXPECT_EQ(ran, 1);
  TApp::Hooks() = saved;
}

using testenv::MessageOf;

// Each test gets a debug-level memory log on the global log, so debug and warning lines written
// during a run can be read back through LogLines.
class LobConverterTest : public ::testing::Test {
protected:
  LobConverterTest() {
    Log.WithDebugLevel();
    TLog::Global().AddAppender(&Log);
  }
  // Keeps the lines that contain the level marker and returns what follows its first occurrence,
  // so "x[warn]\tmsg" gives "msg".
  QStringList LogLines(const QString &level) const {
    QStringList lines;
    for (const QString &line : Log.Lines())
      if (line.contains(level))
        lines << line.section(level, 1);
    return lines;
  }

  TLogModulesScope Modules;
  TMemoryLogAppender Log;
};

} // namespace

TEST_F(LobConverterTest, RunsOnTheApplicationsConnectionUnlessGivenOne) {
  // Without an application object a converter given no connection cannot be built; an application
  // without a factory fails next, with its own message.
  EXPECT_EQ(MessageOf([] { TRowConverter converter; }), "TQuenby not create.");
  {
    const auto app = TQuenby::Create<TTestQuenby>(QStringList{"PGQuenby"}, false);
    EXPECT_EQ(MessageOf([] { TRowConverter converter; }),
              "There is no database connection to convert with.");
  }
  {
    // A converter built without a connection uses the factory's; one given a connection keeps that
    // one.
    const auto app = TQuenby::Create<TTestQuenby>(QStringList{"PGQuenby"}, true);
    TRowConverter converter;
    EXPECT_EQ(&converter.Connection(), &app->DBObjectFactory()->GetConnection());
    TDBConnection given;
    TRowConverter injected(&given);
    EXPECT_EQ(&injected.Connection(), &given);
  }
}

TEST_F(LobConverterTest, CloseEndsTheReaderWhateverEndedTheRun) {
  // The three cases end the run by reaching the end, by Stop and by an exception; after each, the
  // reader must be inactive, Buffer null and the connection free for another statement.
  const auto connection = ConnectToTestServer();
  const struct {
    const char *name;
    int stopAfter;
    int failInNext;
    int converted;
  } cases[] = {
      {"read to the end", -1, -1, 5},
      {"stopped with rows unread", 2, -1, 2},
      {"ended by a failing read", -1, 3, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TRowConverter converter(connection.get());
    // Row g holds g copies of 'v', so the second value is "vv" in every case, as each case
    // converts at least two rows.
    converter.Sql = "select g, convert_to(repeat('v', g), 'UTF8') from generate_series(1, 5) g";
    converter.StopAfter = c.stopAfter;
    converter.FailInNext = c.failInNext;
    if (c.failInNext >= 0)
      EXPECT_EQ(MessageOf([&] { converter.Run(); }), "reading failed");
    else
      EXPECT_TRUE(converter.Run());
    EXPECT_EQ(converter.Values.size(), c.converted);
    EXPECT_EQ(converter.Values.value(1), "vv");
    EXPECT_FALSE(converter.ReaderActive());
    EXPECT_TRUE(converter.LastBuffer().isNull());
    // The connection answers at once: no reader holds it.
    EXPECT_EQ(connection->Pg().FirstValue("select 42"), QString("42"));
  }
}

TEST_F(LobConverterTest, KeepsACopyOfTheTaskInAWindowedRunOnly) {
  const auto connection = ConnectToTestServer();
  // expected.elt is the task saved directly, the reference the recent copy must match byte for
  // byte.
  TempDir dir;
  TLobExportSession session;
  session.Table = "Verkäufe";
  session.LobField = "data";
  session.UnloadFolder = dir.Path();
  session.SaveToIni(dir.File("expected.elt"));
  const QString recent = GetAppConfigFolder() + "recent.elt";

  for (const bool windowed : {false, true}) {
    SCOPED_TRACE(windowed ? "windowed" : "command line");
    // Removed first, so the existence check below sees only this pass's run.
    QFile::remove(recent);
    Log.Clear();
    RunAsApplication(windowed, [&] {
      TRowConverter converter(connection.get());
      converter.TaskSession = &session;
      EXPECT_TRUE(converter.Run());
    });
    EXPECT_EQ(QFile::exists(recent), windowed);
    if (!windowed)
      continue;
    EXPECT_EQ(ReadAll(recent), ReadAll(dir.File("expected.elt")));
    const QStringList debug = LogLines("[debug]\t");
    ASSERT_GE(debug.size(), 2);
    // The description must be a debug line, and the very next debug line must hold the task's ini
    // text, section header and folder included.
    const int at = debug.indexOf("Session Desc: " + session.GetDescription());
    ASSERT_GE(at, 0) << debug.join('\n').toStdString();
    EXPECT_TRUE(debug.value(at + 1).contains("[Export]")) << debug.value(at + 1).toStdString();
    EXPECT_TRUE(debug.value(at + 1).contains("UnloadFolder=" + dir.Path()));
  }
}

TEST_F(LobConverterTest, ARecentCopyThatCannotBeWrittenNeverStopsTheRun) {
  const auto connection = ConnectToTestServer();
  TLobExportSession session;
  session.Table = "t";
  const QString recent = GetAppConfigFolder() + "recent.elt";
  QFile::remove(recent);
  // A folder at the file's path makes writing the copy fail.
  ASSERT_TRUE(QDir().mkpath(recent)); // a folder where the file should go
  RunAsApplication(true, [&] {
    TRowConverter converter(connection.get());
    converter.TaskSession = &session;
    converter.Sql = "select g, 'x'::bytea from generate_series(1, 3) g";
    EXPECT_TRUE(converter.Run());
    EXPECT_EQ(converter.Status().Done, 3);
  });
  // Removed before the assertions, so a failing one cannot leave the folder for other tests.
  QDir(recent).removeRecursively();
  const QStringList warnings = LogLines("[warn]\t");
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_TRUE(warnings[0].startsWith("The copy of the recent task could not be written: "));
}
