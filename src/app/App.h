#pragma once
// The base of the application object: the process lives as long as one of
// these. Run chooses the mode: any command-line argument gives the unattended
// command-line run, none the windowed program. The windows live in a higher
// layer, which fills the hooks at start-up; in a command-line run they stay
// empty and no window is ever made.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TApp;
class TFileLogAppender;

// The process's exit status: 0 when the run did all it was asked, 1 when it
// could not run or a failure ended it, 2 when some records failed.
enum TExitStatus : int { ExitOk = 0, ExitFailed = 1, ExitSomeRecordsFailed = 2 };

// What the window layer registers at start-up.
struct TAppHooks {
  // Shows the main window on the existing QApplication and runs the message
  // loop until it closes; returns the exit status.
  std::function<int(TApp &app)> RunGui;
  // Offers the exception report for the message (a modal window).
  std::function<void(const QString &message)> ShowExceptionReport;
  // The error memory log of the windowed run: started before the main window,
  // stopped after it, cleared once an error was handled.
  std::function<void()> ExceptionStatStart;
  std::function<void()> ExceptionStatStop;
  std::function<void()> ExceptionStatClear;
};

class TApp {
public:
  virtual ~TApp();
  TApp(const TApp &) = delete;
  TApp &operator=(const TApp &) = delete;

  // The one application object; throws "TApp not create." when there is none.
  static TApp &Instance();
  // True while a windowed run of the application object goes on.
  static bool IsGui();
  static TAppHooks &Hooks();

  // The executable's file name with the first ".exe" (exact case) removed.
  const QString &AppName() const { return FAppName; }
  static QString AppNameFromPath(const QString &path);
  // The command-line arguments, without the program's path.
  const QStringList &Params() const { return FParams; }
  bool GuiMode() const { return FGuiMode; }
  // The "exception.log" appender; present only during a windowed run.
  TFileLogAppender *ExceptionLogAppender() const { return FExceptionLogAppender.get(); }

  virtual bool HasParams() const;
  virtual void InitDefaults();
  // Logs the start, sets the defaults and runs the chosen mode; returns the
  // exit status. Never lets an exception of the run escape.
  virtual int Run();
  // The unattended run; its error lines also reach standard error. Returns the
  // exit status. This base has no runner and fails.
  virtual int RunCommandLine();
  // Starts the window layer's main window and message loop (TAppHooks::RunGui).
  virtual int RunGui();
  virtual QString GetSystemInfo();

  // Top-level handling of an exception nothing else handled: logged at error
  // level, offered as a report in a windowed run, error memory log cleared.
  void HandleException(const QString &message) noexcept;
  // Offers the report in a windowed run; while one is showing, a further
  // exception is only logged.
  void ReportException(const QString &message) noexcept;
  void CreateExceptionLog();
  void BeforeGuiRun();
  void AfterGuiRun();

  // The message of the exception being handled, whatever its type. Only
  // inside a catch block.
  static QString CurrentExceptionMessage();
  // Hands the exception being handled to the application object's
  // HandleException, or logs it when there is none. Only inside a catch block.
  static void HandleCurrentException() noexcept;
  // Runs body; an exception from it goes to HandleCurrentException. For the
  // bodies of slots and event handlers: no exception crosses Qt's dispatch.
  template <typename F> static void Guard(F &&body) noexcept {
    try {
      body();
    } catch (...) {
      HandleCurrentException();
    }
  }

protected:
  // arguments as QCoreApplication::arguments(): the program's path first.
  explicit TApp(const QStringList &arguments);

  static TApp *AppInstance();
  static void SetAppInstance(TApp *app);

private:
  int RunCommandLineMode();
  int RunGuiMode();

  bool FGuiMode = false;
  std::unique_ptr<TFileLogAppender> FExceptionLogAppender;
  QString FAppName;
  QStringList FParams;
  bool ReportShowing = false;
};
