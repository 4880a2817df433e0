// The application object: its single instance, the choice between the
// command-line and the windowed run through the hooks, exception handling,
// the services it owns, and the environment routines.

#include "app/App.h"
#include "app/AppEnvironment.h"
#include "app/DebugHelper.h"
#include "app/FileLogAppender.h"
#include "app/Log.h"
#include "app/LogModules.h"
#include "app/Quenby.h"
#include "app/Settings.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace testenv;

namespace {

// The smallest concrete application object, with seams a test can fill.
class TTestQuenby : public TQuenby {
public:
  // The program arguments go to TQuenby unchanged; MakeApp and the service tests build this class
  // through TQuenby::Create.
  explicit TTestQuenby(const QStringList &arguments) : TQuenby(arguments) {}

  // There are no logon options and the logon reports failure, so no test in this file reaches a
  // database.
  TDBLogonOption *GetSourceLogonOption() override { return nullptr; }
  TDBLogonOption *GetTargetLogonOption() override { return nullptr; }
  bool Logon() override { return false; }

  // Falls back to the base runner when no function is set; the empty-runner case below expects
  // that fallback to fail with "This build has no command-line runner."
  int RunCommandLine() override { return CommandLine ? CommandLine() : TQuenby::RunCommandLine(); }
  // An empty version means not connected: GetSystemInfo then gives the OS name alone.
  QString ConnectedServerVersion() override { return ServerVersion; }

  std::function<int()> CommandLine;
  QString ServerVersion;
};

// Puts an executable path first, so params are only the arguments after the program name;
// HasParams looks at those.
std::unique_ptr<TTestQuenby> MakeApp(const QStringList &params = {}) {
  return TQuenby::Create<TTestQuenby>(QStringList{"/opt/pgq/PGQuenby"} + params);
}

class AppTest : public ::testing::Test {
protected:
  // The hooks are global, so each test starts from empty hooks and sets only the ones it needs;
  // TearDown puts the saved set back for later tests.
  void SetUp() override {
    SavedHooks = TApp::Hooks();
    TApp::Hooks() = TAppHooks();
  }
  void TearDown() override { TApp::Hooks() = SavedHooks; }

  TLogModulesScope Modules;
  TAppHooks SavedHooks;
};

} // namespace

// Before any object exists and after it is destroyed, each of the three Instance calls throws
// EQuenbyError with its own class's message; while the object lives, all three return that one
// object.
TEST_F(AppTest, InstanceExistsOnlyWhileTheObjectDoes) {
  const auto expectMissing = [] {
    const struct {
      std::function<void()> call;
      const char *message;
    } cases[] = {{[] { TApp::Instance(); }, "TApp not create."},
                 {[] { TDataApp::Instance(); }, "TDataApp not create."},
                 {[] { TQuenby::Instance(); }, "TQuenby not create."}};
    for (const auto &c : cases) {
      try {
        c.call();
        ADD_FAILURE() << "no exception for " << c.message;
      } catch (const EQuenbyError &e) {
        EXPECT_EQ(e.Message(), QString(c.message));
      }
    }
  };
  expectMissing();
  {
    const auto app = MakeApp();
    EXPECT_EQ(&TApp::Instance(), app.get());
    EXPECT_EQ(&TDataApp::Instance(), app.get());
    EXPECT_EQ(&TQuenby::Instance(), app.get());
    // A second Create throws while the first object lives, and the first stays the instance.
    EXPECT_THROW(MakeApp(), EQuenbyError); // never a second one
    EXPECT_EQ(&TQuenby::Instance(), app.get());
  }
  expectMissing();
}

// Any argument after the program name picks the command-line run, even an empty string; with none,
// Run calls the RunGui hook. The counters show that exactly one of the two runs.
TEST_F(AppTest, AnyArgumentSelectsTheCommandLineRun) {
  const struct {
    QStringList params;
    bool commandLine;
  } cases[] = {{{}, false}, {{"-l"}, true}, {{""}, true}, {{"task=a.elt", "logfile=b.log"}, true}};
  for (const auto &c : cases) {
    int guiRuns = 0;
    // The hook is global, so each case sets it again to capture its own counter before the object
    // is made.
    TApp::Hooks().RunGui = [&](TApp &) {
      ++guiRuns;
      return int(ExitOk);
    };
    const auto app = MakeApp(c.params);
    int commandLineRuns = 0;
    app->CommandLine = [&] {
      ++commandLineRuns;
      return int(ExitOk);
    };
    EXPECT_EQ(app->HasParams(), c.commandLine) << c.params.join(' ').toStdString();
    EXPECT_EQ(app->Run(), ExitOk);
    EXPECT_EQ(commandLineRuns, c.commandLine ? 1 : 0);
    EXPECT_EQ(guiRuns, c.commandLine ? 0 : 1);
    EXPECT_EQ(app->GuiMode(), !c.commandLine);
  }
}

// MaxProgressStep is zeroed first, so the check of 1000 proves Run sets it; the debug log line
// ends in CR LF.
TEST_F(AppTest, RunLogsTheStartAndSetsTheDefaults) {
  MaxProgressStep = 0;
  const auto app = MakeApp({"x"});
  app->CommandLine = [] { return int(ExitOk); };
  app->Run();
  EXPECT_TRUE(TDebugHelper::GetLog().contains("[debug]\tStart PGQuenby\r\n"));
  EXPECT_EQ(MaxProgressStep, 1000);
}

// Each case checks the status Run returns and what reaches standard error: only error lines, each
// prefixed "PGQuenby: error: ". Standard output stays empty.
TEST_F(AppTest, CommandLineRunStatusAndErrorsOnStandardError) {
  const struct {
    std::function<int()> run; // empty: no runner
    int status;
    const char *stderrText;
  } cases[] = {
      {{}, ExitFailed, "PGQuenby: error: This build has no command-line runner.\n"},
      {[] { return int(ExitSomeRecordsFailed); }, ExitSomeRecordsFailed, ""},
      {[]() -> int { throw EQuenbyError("Can not logon."); }, ExitFailed,
       "PGQuenby: error: Can not logon.\n"},
      {[] {
         TLog::GetLogger("cmdline").Info("progress");
         TLog::GetLogger("cmdline").Error("task file: x not exists.");
         return int(ExitFailed);
       },
       ExitFailed, "PGQuenby: error: task file: x not exists.\n"},
  };
  for (const auto &c : cases) {
    const auto app = MakeApp({"task=x"});
    app->CommandLine = c.run;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(app->Run(), c.status);
    // This error must not appear in the captured text, which shows the appender is removed when
    // Run returns.
    TLog::Global().Error("after the run"); // the stderr appender is gone
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrText);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
}

// The hooks record the order start, gui, stop. The exception log appender exists only inside
// RunGui, and the file keeps error lines but neither info lines nor lines logged after the window
// closes.
TEST_F(AppTest, WindowedRunKeepsTheExceptionLogForItsDuration) {
  // Removing the folder makes the run create it again, so the permission check sees the mode the
  // run gives it.
  QDir(GetAppConfigFolder()).removeRecursively();
  std::vector<std::string> events;
  TApp::Hooks().ExceptionStatStart = [&] { events.push_back("start"); };
  TApp::Hooks().ExceptionStatStop = [&] { events.push_back("stop"); };
  TApp::Hooks().RunGui = [&](TApp &app) {
    events.push_back("gui");
    EXPECT_TRUE(TApp::IsGui());
    EXPECT_NE(app.ExceptionLogAppender(), nullptr);
    TLog::Global().Info("an info line");
    TLog::Global().Error("an error line");
    return int(ExitOk);
  };
  const auto app = MakeApp();
  EXPECT_FALSE(TApp::IsGui());
  EXPECT_EQ(app->Run(), ExitOk);
  TLog::Global().Error("after the window closed");

  EXPECT_EQ(events, (std::vector<std::string>{"start", "gui", "stop"}));
  EXPECT_EQ(app->ExceptionLogAppender(), nullptr);
  const QFileInfo folder(GetAppConfigFolder());
  // In Qt's permission flags 0x0077 covers the group and other bits, so the folder must be open to
  // its owner alone.
  EXPECT_EQ(folder.permissions() & 0x0077, 0) << "config folder readable by others";
  const QString log = QString::fromUtf8(ReadAll(GetExceptionLogFileName()));
  EXPECT_TRUE(log.contains("] [error]\tan error line\r\n")) << log.toStdString();
  EXPECT_FALSE(log.contains("an info line"));
  EXPECT_FALSE(log.contains("after the window closed"));
}

// With no RunGui hook set, the windowed run returns ExitFailed and names the missing windowed
// program on standard error.
TEST_F(AppTest, WindowedRunWithoutWindowLayerFails) {
  const auto app = MakeApp();
  testing::internal::CaptureStderr();
  EXPECT_EQ(app->Run(), ExitFailed);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no windowed program"), std::string::npos);
}

// An exception inside Guard is reported and the loop goes on; an exception escaping RunGui is
// reported too, and Run returns ExitFailed. Each report is followed by two clears, and the failure
// raised inside the report hook is logged but never reported.
TEST_F(AppTest, ExceptionInTheWindowedRunIsLoggedReportedAndCleared) {
  std::vector<std::string> events;
  TApp::Hooks().ShowExceptionReport = [&](const QString &message) {
    events.push_back("report " + message.toStdString());
    // A failure while the report shows is only logged.
    TApp::Instance().HandleException("while reporting");
  };
  TApp::Hooks().ExceptionStatClear = [&] { events.push_back("clear"); };
  TApp::Hooks().RunGui = [&](TApp &) -> int {
    TApp::Guard([] { throw EQuenbyError("slot failed"); });
    events.push_back("loop goes on");
    throw std::runtime_error("window failed");
  };
  const auto app = MakeApp();
  EXPECT_EQ(app->Run(), ExitFailed);
  EXPECT_EQ(events,
            (std::vector<std::string>{"report slot failed", "clear", "clear", "loop goes on",
                                      "report window failed", "clear", "clear"}));
  const QString log = TDebugHelper::GetLog();
  for (const char *message : {"slot failed", "while reporting", "window failed"})
    EXPECT_TRUE(log.contains(QString("[error]\t") + message)) << message;
}

// An argument makes this a command-line object, so Guard only logs the error and never calls
// ShowExceptionReport.
TEST_F(AppTest, NoReportOutsideTheWindowedRun) {
  int reports = 0;
  TApp::Hooks().ShowExceptionReport = [&](const QString &) { ++reports; };
  const auto app = MakeApp({"x"});
  TApp::Guard([] { throw EQuenbyError("unattended"); });
  EXPECT_EQ(reports, 0);
  EXPECT_TRUE(TDebugHelper::GetLog().contains("[error]\tunattended"));
}

// With no application object, Guard still catches a thrown int and logs "Unknown error."
TEST_F(AppTest, GuardWithoutApplicationObjectLogs) {
  TApp::Guard([] { throw 42; });
  EXPECT_TRUE(TDebugHelper::GetLog().contains("[error]\tUnknown error."));
}

// After a version is set, it is appended after CR LF as "DB Version: 15.4".
TEST_F(AppTest, SystemInfoAddsTheServerVersionOnceConnected) {
  const auto app = MakeApp();
  EXPECT_EQ(app->GetSystemInfo(), GetOSName());
  app->ServerVersion = "15.4";
  EXPECT_EQ(app->GetSystemInfo(), GetOSName() + "\r\nDB Version: 15.4");
}

// The directory part is dropped and the first exact-case ".exe" is removed wherever it stands:
// "my.exe-tool" gives "my-tool", "a.exe.exe" keeps one ".exe", and ".EXE" stays.
TEST(AppNameTest, FirstExactExeRemoved) {
  const struct {
    const char *path;
    const char *name;
  } cases[] = {{"/usr/local/bin/PGQuenby", "PGQuenby"}, {"PGQuenby.exe", "PGQuenby"},
               {"PGQuenby.EXE", "PGQuenby.EXE"},        {"/x/a.exe.exe", "a.exe"},
               {"/x/my.exe-tool", "my-tool"},           {"/x.exe/PGQuenby", "PGQuenby"}};
  for (const auto &c : cases)
    EXPECT_EQ(TApp::AppNameFromPath(c.path), QString(c.name)) << c.path;
}

namespace {

// Services of classes this layer never sees: tokens stand in for them, and the
// deleters record the order of release.
std::vector<std::string> &Released() {
  // A function-local static gives the capture-free deleters a shared place to record releases.
  static std::vector<std::string> released;
  return released;
}
// The address of each char serves as a distinct pointer of a service type; the tests only compare
// these pointers and hand them to the deleters.
char DbToken, LobToken, BatchToken, SessionToken;

template <class T> T *Token(char &token) {
  return reinterpret_cast<T *>(&token);
}

// Each factory method first calls Step with its build number, and the step equal to FailAt throws.
// FailAt 0 matches no step, so all four services are built.
class TServiceQuenby final : public TTestQuenby {
public:
  explicit TServiceQuenby(const QStringList &arguments, int failAt)
      : TTestQuenby(arguments), FailAt(failAt) {}

  TLogonBatchFileCreator *GivenCreator = nullptr;

protected:
  TServicePtr<TDBObjectFactory> CreateDBObjectFactory() override {
    Step(1);
    return {Token<TDBObjectFactory>(DbToken),
            [](TDBObjectFactory *) { Released().push_back("db"); }};
  }
  TServicePtr<TLobObjectFactory> CreateObjectFactory() override {
    Step(2);
    return {Token<TLobObjectFactory>(LobToken),
            [](TLobObjectFactory *) { Released().push_back("lob"); }};
  }
  TServicePtr<TLogonBatchFileCreator> CreateBatchFileCreator() override {
    Step(3);
    return {Token<TLogonBatchFileCreator>(BatchToken),
            [](TLogonBatchFileCreator *) { Released().push_back("batch"); }};
  }
  // The creator it receives is kept so the test can check it is the one built in step 3.
  TServicePtr<TSessionManager> CreateSessionManager(TLogonBatchFileCreator *creator) override {
    Step(4);
    GivenCreator = creator;
    return {Token<TSessionManager>(SessionToken),
            [](TSessionManager *) { Released().push_back("session"); }};
  }

private:
  void Step(int step) {
    if (step == FailAt)
      throw EQuenbyError("Can not create service " + QString::number(step) + ".");
  }
  int FailAt;
};

} // namespace

// Services are built in steps 1 to 4, and the deleters must run in that same order, db first and
// session last.
TEST_F(AppTest, ServicesBuiltInOrderAndReleasedInTheirOrder) {
  Released().clear();
  {
    const auto app = TQuenby::Create<TServiceQuenby>(QStringList{"PGQuenby"}, 0);
    EXPECT_EQ(app->DBObjectFactory(), Token<TDBObjectFactory>(DbToken));
    EXPECT_EQ(app->LobObjectFactory(), Token<TLobObjectFactory>(LobToken));
    EXPECT_EQ(app->BatchFileCreator(), Token<TLogonBatchFileCreator>(BatchToken));
    EXPECT_EQ(app->SessionManager(), Token<TSessionManager>(SessionToken));
    EXPECT_EQ(app->GivenCreator, app->BatchFileCreator());
  }
  // The object has been destroyed at the closing brace, so all four deleters must have run by
  // here.
  EXPECT_EQ(Released(), (std::vector<std::string>{"db", "lob", "batch", "session"}));
}

// When step 3 throws, Create passes the error on after releasing db and lob; batch and session
// never exist. No instance remains, the error is logged, and a report is shown only when there are
// no arguments beyond the program name.
TEST_F(AppTest, FailedBuildReleasesWhatExistsAndReportsOnlyWithoutArguments) {
  const struct {
    QStringList arguments;
    int reports;
  } cases[] = {{{"PGQuenby"}, 1}, {{"PGQuenby", "task=x.elt"}, 0}};
  for (const auto &c : cases) {
    Released().clear();
    QStringList reported;
    TApp::Hooks().ShowExceptionReport = [&](const QString &m) { reported.append(m); };
    try {
      TQuenby::Create<TServiceQuenby>(c.arguments, 3);
      ADD_FAILURE() << "built";
    } catch (const EQuenbyError &e) {
      EXPECT_EQ(e.Message(), QString("Can not create service 3."));
    }
    EXPECT_EQ(Released(), (std::vector<std::string>{"db", "lob"}));
    EXPECT_EQ(reported.size(), c.reports);
    EXPECT_THROW(TQuenby::Instance(), EQuenbyError);
    EXPECT_TRUE(TDebugHelper::GetLog().contains("[error]\tCan not create service 3."));
  }
}

// The last "-l" or exact-case "--lang" that has a following argument wins, and that argument is
// taken whatever it is. So "-l --lang" gives "--lang", a trailing flag is ignored, and with no
// flag the second argument is used, or the third when it is empty.
TEST(AppEnvironmentTest, LanguageIdRule) {
  const struct {
    QStringList params;
    const char *lang;
    const char *expected;
  } cases[] = {
      {{}, "de_DE.UTF-8", "de_DE.UTF-8"},
      {{}, "", "system"},
      {{"-l"}, "fr", "fr"}, // the last argument is never a flag
      {{"task=x", "-l"}, "fr", "fr"},
      {{"--LANG", "ru"}, "fr", "ru"},
      {{"--lang", "A", "-l", "B", "x"}, "fr", "B"}, // the last flag wins
      {{"--Lang", "ru"}, "fr", "fr"},               // exact case only
      {{"-l", "-l", "z"}, "", "z"},
      {{"-l", "--lang"}, "", "--lang"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(GetLanguageID(c.params, c.lang, "system"), QString(c.expected))
        << c.params.join(' ').toStdString();
}

// The exception log lies in a PGQuenby folder under XDG_CONFIG_HOME, and the documents folder ends
// with a slash.
TEST(AppEnvironmentTest, FoldersAndNames) {
#if defined(Q_OS_LINUX) && QT_POINTER_SIZE == 8
  EXPECT_EQ(GetOSName(), "Linux64");
#endif
  EXPECT_EQ(GetExceptionLogFileName(),
            qEnvironmentVariable("XDG_CONFIG_HOME") + "/PGQuenby/exception.log");
  EXPECT_EQ(GetDocumentsFolder(), qEnvironmentVariable("HOME") + "/Documents/");
}
