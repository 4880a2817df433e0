// The main program. Any command-line argument selects the unattended run on a
// QCoreApplication, which never creates a widget and so needs no display; no
// argument starts the windowed program on a QApplication.

#include "app/DBImportSettings.h"
#include "app/LogModules.h"
#include "app/QuenbySettings.h"
#include "app/StartUp.h"
#include "app/StdErrLogAppender.h"
#include "db/PostgresDBLogonOption.h"
#include "tasks/PGQuenby.h"
#include "ui/WindowHooks.h"
#include "ui/toolkit/QuenbyApplication.h"

#include <QCoreApplication>
#include <memory>

namespace {

std::unique_ptr<QCoreApplication> CreateQtApplication(int &argc, char **argv) {
  if (argc > 1)
    return std::make_unique<QCoreApplication>(argc, argv);
  return std::make_unique<TQuenbyApplication>(argc, argv);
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
  // Before anything else, so that a password is shown for as short a time as
  // can be.
  const QStringList arguments =
      TakeArguments(argc, argv, TPostgresDBLogonOption::SecretParamNames());
  if (argc > 1)
    qInstallMessageHandler(WriteQtMessage);
  // Destroyed last, after the application object and the logging modules.
  const std::unique_ptr<QCoreApplication> qtApp = CreateQtApplication(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("PGQuenby"));
  const TLogModulesScope logging;
  try {
    if (argc <= 1)
      RegisterWindowHooks();
    TDBImportSettings::Load();
    TQuenbySettings::Load();
    const std::unique_ptr<TPGQuenby> app = TQuenby::Create<TPGQuenby>(arguments);
    return app->Run();
  } catch (...) {
    WriteStdErrLines(QStringLiteral("could not start: ") + TApp::CurrentExceptionMessage());
    return ExitFailed;
  }
}
