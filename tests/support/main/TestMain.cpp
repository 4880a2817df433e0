// Every test program starts here: HOME and XDG_CONFIG_HOME point into a
// temporary folder so that no test reads or writes the user's own files.
// Window tests get a QApplication, and every message box, file chooser or
// desktop launch that a test did not expect fails that test at once instead
// of blocking the run on a modal window.
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef PGQ_TEST_WIDGETS
#include "ui/toolkit/DesktopService.h"
#include "ui/toolkit/FileDialogs.h"
#include "ui/toolkit/MessageService.h"
#include "ui/toolkit/QuenbyApplication.h"

namespace {

void FailOnUnexpectedWindows() {
  TMessages::SetResponder([](const TMessageRequest &request) {
    ADD_FAILURE() << "unexpected message box: " << request.Text.toStdString();
    return request.Buttons == TMsgButtons::Ok ? TMsgAnswer::Ok : TMsgAnswer::Cancel;
  });
  TFileDialogs::SetResponder([](const TFileDialogRequest &) {
    ADD_FAILURE() << "unexpected file chooser";
    return QString();
  });
  TDesktop::SetResponder([](const QUrl &url) {
    ADD_FAILURE() << "unexpected desktop launch: " << url.toString().toStdString();
    return false;
  });
}

} // namespace
#else
#include <QCoreApplication>
#endif

int main(int argc, char **argv) {
  QTemporaryDir home(QDir::tempPath() + "/pgq-home-XXXXXX");
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
#ifdef PGQ_TEST_WIDGETS
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // No window test reaches the real web host: a port where nothing listens
  // fails a request at once, unless a test points it at a server of its own.
  if (qEnvironmentVariableIsEmpty("PGQUENBY_WEB_HOST"))
    qputenv("PGQUENBY_WEB_HOST", "http://127.0.0.1:9");
  TQuenbyApplication app(argc, argv);
  FailOnUnexpectedWindows();
#else
  QCoreApplication app(argc, argv);
#endif
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
