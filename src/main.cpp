// The main program. Any command-line argument selects the unattended run on a
// QCoreApplication, which never creates a widget and so needs no display; no
// argument starts the windowed program on a QApplication. The windows live in
// a module beside the program, loaded only by a windowed run, so that a
// command-line run does not map the window libraries at all.

#include "app/DBImportSettings.h"
#include "app/LogModules.h"
#include "app/QuenbySettings.h"
#include "app/StartUp.h"
#include "app/StdErrLogAppender.h"
#include "db/PostgresDBLogonOption.h"
#include "platform/core/Exception.h"
#include "tasks/PGQuenby.h"
#include "ui/frame/WindowModule.h"

#include <QCoreApplication>
#include <QFile>
#include <climits>
#include <dlfcn.h>
#include <memory>
#include <unistd.h>

namespace {

struct TWindowModule {
  TCreateWindowApplicationProc CreateApplication = nullptr;
  TRegisterWindowHooksProc RegisterHooks = nullptr;
};

// The module's path beside the program's own file. QCoreApplication, which
// knows that folder too, does not exist yet.
QByteArray WindowModulePath() {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self);
  // A bare name would have the loader search its library path for some other
  // file of that name.
  if (length <= 0 || length >= static_cast<ssize_t>(sizeof self))
    throw EQuenbyError(QStringLiteral("the window module %1 could not be found: the program's own "
                                      "folder is unknown (/proc/self/exe)")
                           .arg(QStringLiteral(PGQ_WINDOW_MODULE)));
  QByteArray path(self, length);
  return path.left(path.lastIndexOf('/') + 1) + PGQ_WINDOW_MODULE;
}

QString DlError() {
  const char *error = dlerror();
  return error ? QString::fromLocal8Bit(error) : QStringLiteral("unknown error");
}

[[noreturn]] void ThrowLoadFailure(const QByteArray &path) {
  // One pass of arg, so that a "%" in the path is left alone.
  throw EQuenbyError(QStringLiteral("the window module %1 could not be loaded: %2")
                         .arg(QFile::decodeName(path), DlError()));
}

// Loaded for good: its code runs until the process ends. RTLD_NOW so that a
// module that does not fit the program fails here, not at its first window.
TWindowModule LoadWindowModule() {
  const QByteArray path = WindowModulePath();
  void *handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle)
    ThrowLoadFailure(path);
  TWindowModule module;
  module.CreateApplication =
      reinterpret_cast<TCreateWindowApplicationProc>(dlsym(handle, CreateWindowApplicationName));
  if (module.CreateApplication)
    module.RegisterHooks =
        reinterpret_cast<TRegisterWindowHooksProc>(dlsym(handle, RegisterWindowHooksName));
  if (!module.RegisterHooks)
    ThrowLoadFailure(path);
  return module;
}

// Qt's own warnings go to standard error named like the program's lines.
void WriteQtMessage(QtMsgType, const QMessageLogContext &, const QString &message) {
  WriteStdErrLines(message);
}

} // namespace

int main(int argc, char **argv) {
  // Qt would abort on the missing display; a user at a terminal is better
  // told how to run without one.
  if (argc <= 1 && !HasDisplay()) {
    WriteStdErrLines(NoDisplayMessage());
    return ExitFailed;
  }
  const bool windowed = argc <= 1;
  TWindowModule windows;
  if (windowed) {
    try {
      windows = LoadWindowModule();
    } catch (const EQuenbyError &error) {
      WriteStdErrLines(QStringLiteral("could not start: ") + error.Message());
      return ExitFailed;
    }
  }
  // Before anything else, so that a password is shown for as short a time as
  // can be.
  const QStringList arguments =
      TakeArguments(argc, argv, TPostgresDBLogonOption::SecretParamNames());
  if (!windowed)
    qInstallMessageHandler(WriteQtMessage);
  // Destroyed last, after the application object and the logging modules.
  const std::unique_ptr<QCoreApplication> qtApp(windowed ? windows.CreateApplication(argc, argv)
                                                         : new QCoreApplication(argc, argv));
  QCoreApplication::setApplicationName(QStringLiteral("PGQuenby"));
  const TLogModulesScope logging;
  try {
    if (windowed)
      windows.RegisterHooks();
    TDBImportSettings::Load();
    TQuenbySettings::Load();
    const std::unique_ptr<TPGQuenby> app = TQuenby::Create<TPGQuenby>(arguments);
    return app->Run();
  } catch (...) {
    WriteStdErrLines(QStringLiteral("could not start: ") + TApp::CurrentExceptionMessage());
    return ExitFailed;
  }
}
