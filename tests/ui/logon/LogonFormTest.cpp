// The logon dialog against the test server, driven by its controls' names:
// defaults, the SSH checks, a wrong password, the recent entry, and the
// database list on demand.

#include "ui/logon/PostgresLogonForm.h"

#include "db/DBConnection.h"
#include "db/DBLogon.h"
#include "db/DBLogonOption.h"
#include "db/PostgresDBLogonOption.h"
#include "ui/toolkit/DesktopService.h"
#include "ui/toolkit/DropDownComboBox.h"
#include "ui/toolkit/MessageService.h"

#include "support/QtPrint.h"
#include "ui/GuiFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QSpinBox>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace testenv;

namespace {

QString StatusOf(const QWidget &dialog) {
  return drive::Find<QLabel>(&dialog, "lblConnect")->text();
}

QColor StatusColour(const QWidget &dialog) {
  return drive::Find<QLabel>(&dialog, "lblConnect")->palette().color(QPalette::WindowText);
}

} // namespace

TEST(LogonFormTest, FirstShowingChecksSshSettlesAWrongPasswordAndLogsOn) {
  bool connected = false;
  bool stayedOpenAfterFailure = false;
  QStringList messages;
  guitest::RunGui([&](TPGQuenby &app) {
    TMessageRecorder boxes;
    const auto logon = drive::OnModal<TPostgresLogonForm>([&](TPostgresLogonForm &dialog) {
      EXPECT_EQ(dialog.windowTitle(), "Logon - PGQuenby");
      EXPECT_EQ(StatusOf(dialog), "Not Connected.");
      EXPECT_EQ(drive::Find<QLineEdit>(&dialog, "edServer")->text(), "localhost");
      EXPECT_EQ(drive::Find<QLineEdit>(&dialog, "edtPort")->text(), "5432");
      EXPECT_EQ(drive::Find<QComboBox>(&dialog, "cbbDatabase")->currentText(), "postgres");
      EXPECT_TRUE(drive::Find<QCheckBox>(&dialog, "chkUseUnicode")->isChecked());
      EXPECT_EQ(drive::Find<QComboBox>(&dialog, "cbbRecentDatabases")->count(), 0);
      EXPECT_FALSE(drive::Find<QLineEdit>(&dialog, "edSSHHost")->isEnabled());

      // SSH on: each missing setting stops the attempt with its message on the SSH page.
      auto *pages = drive::Find<QTabWidget>(&dialog, "pgc1");
      drive::Click(&dialog, "chkUseSSH");
      EXPECT_TRUE(drive::Find<QLineEdit>(&dialog, "edSSHHost")->isEnabled());
      const struct {
        const char *edit;
        const char *value;
        const char *message;
      } checks[] = {{"edSSHHost", "ssh.invalid", "Please input SSH Host Address."},
                    {"edSSHUserName", "tunnel", "Please input SSH Username."},
                    {"edSSHPassword", "secret", "Please input SSH Password."}};
      for (const auto &check : checks) {
        pages->setCurrentIndex(0);
        drive::Click(&dialog, "btnConnect");
        EXPECT_EQ(boxes.LastText(), check.message);
        EXPECT_EQ(pages->currentWidget()->objectName(), "tsSSH");
        EXPECT_EQ(StatusOf(dialog), "Not Connected.");
        drive::Type(&dialog, check.edit, check.value);
      }
      drive::Click(&dialog, "chkUseSSH");
      EXPECT_FALSE(drive::Find<QLineEdit>(&dialog, "edSSHHost")->isEnabled());

      guitest::FillServerPage(dialog, "wrong password");
      drive::Click(&dialog, "btnConnect");
      EXPECT_EQ(StatusOf(dialog), "Cannot Connect.");
      EXPECT_EQ(StatusColour(dialog), QColor(Qt::red));
      stayedOpenAfterFailure = dialog.isVisible();

      // The password is used without the blank typed after it.
      drive::Type(&dialog, "edPassword", PgServer::FromEnv().password + " ");
      drive::Click(&dialog, "btnConnect");
      EXPECT_EQ(StatusOf(dialog), "Connected.");
    });
    connected = app.Logon();
    messages = boxes.Texts();
  });
  EXPECT_TRUE(stayedOpenAfterFailure);
  EXPECT_TRUE(connected);
  ASSERT_EQ(guitest::Reports().size(), 1);
  EXPECT_TRUE(guitest::Reports().at(0).contains("password authentication failed"))
      << guitest::Reports().at(0).toStdString();
  EXPECT_EQ(messages.size(), 3);
}

TEST(LogonFormTest, TheNewestRecentEntryIsShownOnOpening) {
  const PgServer server = PgServer::FromEnv();
  QString description;
  guitest::RunGui([&](TPGQuenby &app) {
    const auto first = drive::OnModal<TPostgresLogonForm>([&](TPostgresLogonForm &dialog) {
      guitest::FillServerPage(dialog);
      drive::Click(&dialog, "chkSavePassword");
      drive::Click(&dialog, "btnConnect");
    });
    ASSERT_TRUE(app.Logon());
    const auto second = drive::OnModal<TPostgresLogonForm>([&](TPostgresLogonForm &dialog) {
      auto *recent = drive::Find<QComboBox>(&dialog, "cbbRecentDatabases");
      ASSERT_EQ(recent->count(), 1);
      description = recent->currentText();
      EXPECT_EQ(StatusOf(dialog), "Not Connected.");
      EXPECT_EQ(drive::Find<QLineEdit>(&dialog, "edServer")->text(), server.host);
      EXPECT_EQ(drive::Find<QLineEdit>(&dialog, "edtPort")->text(), QString::number(server.port));
      EXPECT_EQ(drive::Find<QLineEdit>(&dialog, "edUsername")->text(), server.user);
      EXPECT_EQ(drive::Find<QLineEdit>(&dialog, "edPassword")->text(), server.password);
      EXPECT_EQ(drive::Find<QComboBox>(&dialog, "cbbDatabase")->currentText(), server.database);
      drive::Click(&dialog, "btnConnect");
    });
    EXPECT_TRUE(app.Logon());
  });
  EXPECT_EQ(
      description,
      QString("%1@%2:%3:%4").arg(server.user, server.host).arg(server.port).arg(server.database));
  EXPECT_TRUE(guitest::Reports().isEmpty());
}

// The configuration a sandbox run starts with (scripts/sandbox.sh seeds it
// through scripts/sandbox-config.sh): the logon dialog opens filled with the
// sandbox's logon, password included, and logs on as it stands.
TEST(LogonFormTest, TheSandboxsSeededConfigurationFillsTheDialog) {
  const PgServer server = PgServer::FromEnv();
  bool filled = false;
  // Runs the script on the configuration folder of the run; its exit status.
  const auto seed = [&server] {
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PGQ_TEST_HOST", server.host);
    env.insert("PGQ_TEST_PORT", QString::number(server.port));
    env.insert("PGQ_TEST_DB", server.database);
    env.insert("PGQ_TEST_USER", server.user);
    env.insert("PGQ_TEST_PASSWORD", server.password);
    script.setProcessEnvironment(env);
    script.start("bash", {QStringLiteral(QT_TESTCASE_SOURCEDIR "/../scripts/sandbox-config.sh"),
                          qEnvironmentVariable("XDG_CONFIG_HOME")});
    EXPECT_TRUE(script.waitForFinished(30000));
    return script.exitCode();
  };
  guitest::RunGui([&](TPGQuenby &app) {
    ASSERT_EQ(seed(), 0);
    const auto logon = drive::OnModal<TPostgresLogonForm>([&](TPostgresLogonForm &dialog) {
      EXPECT_EQ(drive::Find<QComboBox>(&dialog, "cbbRecentDatabases")->currentText(),
                QString("%1@%2:%3:%4")
                    .arg(server.user, server.host)
                    .arg(server.port)
                    .arg(server.database));
      EXPECT_EQ(drive::Find<QLineEdit>(&dialog, "edServer")->text(), server.host);
      EXPECT_EQ(drive::Find<QLineEdit>(&dialog, "edtPort")->text(), QString::number(server.port));
      EXPECT_EQ(drive::Find<QLineEdit>(&dialog, "edUsername")->text(), server.user);
      EXPECT_EQ(drive::Find<QLineEdit>(&dialog, "edPassword")->text(), server.password);
      EXPECT_TRUE(drive::Find<QCheckBox>(&dialog, "chkSavePassword")->isChecked());
      EXPECT_EQ(drive::Find<QComboBox>(&dialog, "cbbDatabase")->currentText(), server.database);
      EXPECT_FALSE(drive::Find<QCheckBox>(&dialog, "chkUseSSH")->isChecked());
      filled = true;
      drive::Click(&dialog, "btnConnect");
    });
    EXPECT_TRUE(app.Logon());

    // A folder that already holds recent connections is never seeded over.
    EXPECT_NE(seed(), 0);
  });
  EXPECT_TRUE(filled);
  EXPECT_TRUE(guitest::Reports().isEmpty()) << guitest::Reports().join("\n").toStdString();
}

class LogonDatabaseListTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form.SetSSHConnection(&Logon.SSHConnection());
    Form.SetDBLogonOption(Logon.LogonOption());
    Form.SetConnection(&Logon.Connection());
    Form.SetFormUseMode(fumSingleLogon);
    Form.show();
    guitest::FillServerPage(Form);
    Combo = drive::Find<TDropDownComboBox>(&Form, "cbbDatabase");
  }
  // Opens and closes the list as the user does.
  void DropDown() {
    Combo->showPopup();
    Combo->hidePopup();
  }
  // Replaces the items by a marker and keeps the text, to see whether a
  // later drop-down loads the list again.
  void MarkItems() {
    const QString text = Combo->currentText();
    Combo->clear();
    Combo->addItem("marker");
    Combo->setCurrentIndex(-1);
    Combo->setEditText(text);
  }

  guitest::ConfigHome Home;
  TLogModulesScope Logging;
  TDBLogon Logon{"PostgreSQL"};
  TPostgresLogonForm Form;
  TDropDownComboBox *Combo = nullptr;
};

TEST_F(LogonDatabaseListTest, LoadsOnceAndAgainWhenAnySettingChanges) {
  Combo->setEditText("no_such_database");
  DropDown();
  EXPECT_GE(Combo->findText("postgres"), 0);
  // A name not in the list is replaced by the first entry.
  EXPECT_EQ(Combo->currentText(), Combo->itemText(0));
  EXPECT_FALSE(Logon.Connection().Connected());

  MarkItems();
  DropDown();
  EXPECT_EQ(Combo->itemText(0), "marker") << "loaded again with nothing changed";

  drive::Type(&Form, "edPassword", "changed");
  TMessageRecorder boxes;
  DropDown();
  ASSERT_EQ(boxes.Requests().size(), 1);
  EXPECT_EQ(boxes.Requests().at(0).Icon, TMsgIcon::Error);
  EXPECT_TRUE(boxes.LastText().contains("password authentication failed"));
  EXPECT_EQ(Combo->itemText(0), "marker") << "a failed load keeps the items";

  drive::Type(&Form, "edPassword", PgServer::FromEnv().password);
  DropDown();
  EXPECT_GE(Combo->findText("postgres"), 0);
}

TEST_F(LogonDatabaseListTest, ListsForAUserWithoutADatabaseOfItsName) {
  PgAdmin admin;
  admin.Exec("DROP ROLE IF EXISTS pgq_ui_lister");
  admin.Exec("CREATE ROLE pgq_ui_lister LOGIN PASSWORD 'lister-pw'");
  drive::Type(&Form, "edUsername", "pgq_ui_lister");
  drive::Type(&Form, "edPassword", "lister-pw");
  DropDown();
  EXPECT_GE(Combo->findText("postgres"), 0);
  admin.Exec("DROP ROLE pgq_ui_lister");
}

class LogonRecentEntriesTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto &option = static_cast<TPostgresDBLogonOption &>(*Logon.LogonOption());
    option.OpenRecentList(QString());
    option.Server = "alpha.invalid";
    option.Port = "5433";
    option.Username = "ua";
    option.Database = "da";
    option.UseSSH = true;
    option.SSHOption.SSHHost = "ssh-a.invalid";
    option.SSHOption.SSHPort = 2222;
    option.SSHOption.SSHUserName = "tunnel-a";
    option.SaveToRecent("entry A");
    option.Server = "beta.invalid";
    option.Port = "5434";
    option.Username = "ub";
    option.Database = "db";
    option.UseSSH = false;
    option.SSHOption = TSSHConnectionOption();
    option.SaveToRecent("entry B");

    Form.SetSSHConnection(&Logon.SSHConnection());
    Form.SetDBLogonOption(Logon.LogonOption());
    Form.SetConnection(&Logon.Connection());
    Form.SetFormUseMode(fumSingleLogon);
    Form.show();
  }
  QString Text(const char *edit) { return drive::Find<QLineEdit>(&Form, edit)->text(); }

  guitest::ConfigHome Home;
  TLogModulesScope Logging;
  TDBLogon Logon{"PostgreSQL"};
  TPostgresLogonForm Form;
};

TEST_F(LogonRecentEntriesTest, ChoosingAnEntryShowsItsSettings) {
  auto *recent = drive::Find<QComboBox>(&Form, "cbbRecentDatabases");
  ASSERT_EQ(recent->count(), 2);
  EXPECT_EQ(recent->currentText(), "entry B");
  EXPECT_EQ(Text("edServer"), "beta.invalid");
  EXPECT_FALSE(drive::Find<QCheckBox>(&Form, "chkUseSSH")->isChecked());

  drive::Pick(recent, "entry A");
  EXPECT_EQ(Text("edServer"), "alpha.invalid");
  EXPECT_EQ(Text("edtPort"), "5433");
  EXPECT_EQ(Text("edUsername"), "ua");
  EXPECT_EQ(drive::Find<QComboBox>(&Form, "cbbDatabase")->currentText(), "da");
  EXPECT_TRUE(drive::Find<QCheckBox>(&Form, "chkUseSSH")->isChecked());
  EXPECT_EQ(Text("edSSHHost"), "ssh-a.invalid");
  EXPECT_EQ(drive::Find<QSpinBox>(&Form, "seSSHPort")->value(), 2222);
  EXPECT_TRUE(drive::Find<QLineEdit>(&Form, "edSSHHost")->isEnabled());

  // An entry without SSH keeps the SSH values, greyed.
  drive::Pick(recent, "entry B");
  EXPECT_EQ(Text("edServer"), "beta.invalid");
  EXPECT_FALSE(drive::Find<QCheckBox>(&Form, "chkUseSSH")->isChecked());
  EXPECT_EQ(Text("edSSHHost"), "ssh-a.invalid");
  EXPECT_FALSE(drive::Find<QLineEdit>(&Form, "edSSHHost")->isEnabled());
}

TEST_F(LogonRecentEntriesTest, HelpOpensTheLogonPageOfTheWebHost) {
  const QByteArray old = qgetenv("PGQUENBY_WEB_HOST");
  qputenv("PGQUENBY_WEB_HOST", "http://127.0.0.1:8080");
  TDesktopRecorder desktop;
  drive::Click(&Form, "btnHelp");
  qputenv("PGQUENBY_WEB_HOST", old);
  EXPECT_EQ(desktop.Urls(),
            QList<QUrl>({QUrl("http://127.0.0.1:8080/database/postgresql_logon.html")}));
}
