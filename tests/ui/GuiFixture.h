#pragma once
// Runs a test body inside a windowed run of the real application object:
// the window hooks are registered as at start-up, except that the exception
// report only records its messages, and the configuration folder is a fresh
// temporary one.

#include "app/App.h"
#include "app/LogModules.h"
#include "app/Settings.h"
#include "tasks/PGQuenby.h"
#include "ui/frame/MainForm.h"
#include "ui/frame/WindowHooks.h"
#include "ui/logon/PostgresLogonForm.h"

#include "support/TestEnv.h"
#include "support/WidgetDriver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QStringList>
#include <functional>

namespace guitest {

// XDG_CONFIG_HOME in a temporary folder for the scope.
class ConfigHome {
public:
  ConfigHome() : FOld(qgetenv("XDG_CONFIG_HOME")) {
    qputenv("XDG_CONFIG_HOME", FDir.Path().toUtf8());
  }
  ~ConfigHome() { qputenv("XDG_CONFIG_HOME", FOld); }
  QString Path() const { return FDir.Path(); }

private:
  testenv::TempDir FDir;
  QByteArray FOld;
};

// The messages the exception report was offered with.
inline QStringList &Reports() {
  static QStringList reports;
  return reports;
}

// Builds the application object, runs body as its windowed run and returns
// the run's exit status. The start page and the automatic update check are
// turned off, as a user can turn them off, so that a main window shows
// neither unless the test turns them on again.
inline int RunGui(const std::function<void(TPGQuenby &)> &body) {
  ConfigHome home;
  WriteAppSetting(QStringLiteral("ShowTaskListOnLaunch"), QStringLiteral("0"));
  WriteAppSetting(QStringLiteral("NotNotifyUpdate"), QStringLiteral("-1"));
  Reports().clear();
  const TLogModulesScope logging;
  RegisterWindowHooks();
  TApp::Hooks().ShowExceptionReport = [](const QString &message) { Reports() << message; };
  TApp::Hooks().RunGui = [&](TApp &app) {
    body(static_cast<TPGQuenby &>(app));
    return int(ExitOk);
  };
  int status = ExitFailed;
  {
    const auto app = TQuenby::Create<TPGQuenby>(QStringList{QStringLiteral("/opt/PGQuenby")});
    status = app->Run();
  }
  UnregisterWindowHooks();
  return status;
}

// Fills the PostgreSQL page of the logon dialog with the test server's values.
template <typename Dialog> void FillServerPage(Dialog &dialog, const QString &password = {}) {
  const testenv::PgServer s = testenv::PgServer::FromEnv();
  drive::Type(&dialog, "edServer", s.host);
  drive::Type(&dialog, "edtPort", QString::number(s.port));
  drive::Type(&dialog, "edUsername", s.user);
  drive::Type(&dialog, "edPassword", password.isNull() ? s.password : password);
  auto *database = drive::Find<QComboBox>(&dialog, "cbbDatabase");
  database->setEditText(s.database);
}

// Ticks the SSH tunnel on and fills its page with the test sshd's values; the
// server page names a host that cannot be reached directly, so only the
// tunnel leads to the database.
template <typename Dialog> void FillSshPage(Dialog &dialog) {
  const testenv::SshServer ssh = testenv::SshServer::FromEnv();
  drive::Type(&dialog, "edServer", "db.invalid");
  if (!drive::Find<QCheckBox>(&dialog, "chkUseSSH")->isChecked())
    drive::Click(&dialog, "chkUseSSH");
  drive::Type(&dialog, "edSSHHost", ssh.host);
  drive::Find<QSpinBox>(&dialog, "seSSHPort")->setValue(ssh.port);
  drive::Type(&dialog, "edSSHUserName", ssh.user);
  drive::Type(&dialog, "edSSHPassword", ssh.password);
}

// Logs on through the logon dialog, with the test server's values, once the
// dialog comes up while the answer lives.
[[nodiscard]] inline drive::Modals LogOnThroughTheDialog() {
  return drive::OnModal<TPostgresLogonForm>([](TPostgresLogonForm &dialog) {
    FillServerPage(dialog);
    drive::Click(&dialog, "btnConnect");
  });
}

// Runs body in a main window logged on to the test server through its logon
// dialog at the first showing; no exception report may be offered.
inline void WithLoggedOnMainWindow(const std::function<void(TMainForm &)> &body) {
  RunGui([&](TPGQuenby &) {
    TMainForm form;
    const auto logon = LogOnThroughTheDialog();
    form.show();
    ASSERT_TRUE(drive::WaitFor([&] { return form.LoggedOn(); }));
    body(form);
  });
  EXPECT_TRUE(Reports().isEmpty()) << Reports().join('\n').toStdString();
}

} // namespace guitest
