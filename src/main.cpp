// The main program. Any command-line argument selects the unattended run on a
// QCoreApplication, which never creates a widget and so needs no display; no
// argument starts the windowed program on a QApplication.

#include "app/DBImportSettings.h"
#include "app/LogModules.h"
#include "app/Quenby.h"
#include "app/QuenbySettings.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <memory>

namespace {

// Stands in for the concrete application object until the database, task and
// window layers provide theirs: it builds no service, so a command-line run
// ends at once saying it has no runner, and a windowed run that it has no window.
class TStartupQuenby final : public TQuenby {
public:
  explicit TStartupQuenby(const QStringList &arguments) : TQuenby(arguments) {}

  TDBLogonOption *GetSourceLogonOption() override { return nullptr; }
  TDBLogonOption *GetTargetLogonOption() override { return nullptr; }
  bool Logon() override { return false; }
};

std::unique_ptr<QCoreApplication> CreateQtApplication(int &argc, char **argv) {
  if (argc > 1)
    return std::make_unique<QCoreApplication>(argc, argv);
  return std::make_unique<QApplication>(argc, argv);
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
    TDBImportSettings::Load();
    TQuenbySettings::Load();
    const std::unique_ptr<TQuenby> app =
        TQuenby::Create<TStartupQuenby>(QCoreApplication::arguments());
    return app->Run();
  } catch (...) {
    ReportStartFailure(TApp::CurrentExceptionMessage());
    return ExitFailed;
  }
}
