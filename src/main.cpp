// The main program. Any command-line argument selects the unattended run on a
// QCoreApplication, which never creates a widget and so needs no display; no
// argument starts the windowed program on a QApplication.

#include "app/DBImportSettings.h"
#include "app/LogModules.h"
#include "app/QuenbySettings.h"
#include "tasks/PGQuenby.h"
#include "ui/WindowHooks.h"
#include "ui/toolkit/QuenbyApplication.h"

#include <QCoreApplication>
#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<QCoreApplication> CreateQtApplication(int &argc, char **argv) {
  if (argc > 1)
    return std::make_unique<QCoreApplication>(argc, argv);
  return std::make_unique<TQuenbyApplication>(argc, argv);
}

void ReportStartFailure(const QString &message) {
  std::fputs(("PGQuenby could not start: " + message + "\n").toUtf8().constData(), stderr);
}

} // namespace

int main(int argc, char **argv) {
  // Destroyed last, after the application object and the logging modules.
  const std::unique_ptr<QCoreApplication> qtApp = CreateQtApplication(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("PGQuenby"));
  const TLogModulesScope logging;
  try {
    if (argc <= 1)
      RegisterWindowHooks();
    TDBImportSettings::Load();
    TQuenbySettings::Load();
    const std::unique_ptr<TPGQuenby> app =
        TQuenby::Create<TPGQuenby>(QCoreApplication::arguments());
    return app->Run();
  } catch (...) {
    ReportStartFailure(TApp::CurrentExceptionMessage());
    return ExitFailed;
  }
}
