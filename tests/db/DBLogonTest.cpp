// The logon object on the real server: logon from a task file's "SourceDB"
// section and from command-line arguments, the messages of failed logons, the
// dialog reached only through the window layer's hook, and the order in
// which the owned objects go.
#include "db/DBLogon.h"
#include "db/DBConnection.h"
#include "db/DBObjectFactory.h"
#include "db/LogonFormIntf.h"
#include "db/NameValueList.h"
#include "db/PostgresDBLogonOption.h"
#include "platform/core/Exception.h"
#include "platform/data/PgConnection.h"
#include "support/DbTestConnection.h"
#include "support/QtPrint.h"
#include "support/TestEnv.h"

#include <functional>
#include <gtest/gtest.h>

using testenv::PgServer;

namespace {

// Returns the EQuenbyError message of a failed logon, or an empty string when the logon did not
// throw.
QString LogonError(const std::function<void()> &logon) {
  try {
    logon();
  } catch (const EQuenbyError &e) {
    return e.Message();
  }
  return QString();
}

// Builds the argument list of a command-line logon against the test server. A port of 0 means the
// server's own port, so callers pass 1 to aim at a port where nothing listens.
TNameValueList Params(const QString &password, int port = 0) {
  const PgServer server = PgServer::FromEnv();
  TNameValueList params;
  params.SetValue("postgres_username", server.user);
  params.SetValue("postgres_password", password);
  params.SetValue("postgres_server", server.host);
  params.SetValue("postgres_database", server.database);
  params.SetValue("port", QString::number(port ? port : server.port));
  params.SetValue("unicode", "True");
  return params;
}

class DBLogonTest : public ::testing::Test {
protected:
  // A task file with a "SourceDB" section as a batch run reads it.
  QString TaskFile(const QString &password, int port = 0, bool useSSH = false) {
    // The section stores the password unencrypted so it can be written in plain text here;
    // UseUnicode=1 and DBType pick the encoding and provider.
    const PgServer server = PgServer::FromEnv();
    const QString path = dir.File("task.elt");
    QString text = QString("[Export]\r\nTable=t\r\n[SourceDB]\r\nSavePassword=1\r\n"
                           "PasswordEncrypted=0\r\nPassword=%1\r\nUseUnicode=1\r\nUseSSH=%2\r\n"
                           "DBType=PostgreSQL\r\n")
                       .arg(password)
                       .arg(useSSH ? 1 : 0);
    // With SSH on, the tunnel points at port 1 on the local host, so the logon stops at the tunnel
    // before reaching the database.
    if (useSSH)
      text += "SSHHost=127.0.0.1\r\nSSHPort=1\r\nSSHUserName=nobody\r\nSSHPasswordEncrypted=0\r\n"
              "SSHPassword=x\r\n";
    text += QString("Server=%1\r\nPort=%2\r\nUsername=%3\r\nDatabase=%4\r\n")
                .arg(server.host)
                .arg(port ? port : server.port)
                .arg(server.user, server.database);
    // Each test writes its own file inside its own temporary folder.
    testenv::WriteAll(path, text.toUtf8());
    return path;
  }

  // Declared before logon, so the folder holding the task file outlives the logon object that read
  // it.
  testenv::TempDir dir;
  const PgServer server = PgServer::FromEnv();
  TDBLogon logon{"PostgreSQL"};
};

} // namespace

TEST_F(DBLogonTest, LogsOnFromATaskFilesSourceDBSection) {
  EXPECT_FALSE(logon.IsConnected());
  // LogonFromIni reads the section named by its second argument; UseUnicode=1 in the file arrives
  // on the connection as True.
  EXPECT_TRUE(logon.LogonFromIni(TaskFile(server.password), "SourceDB"));
  EXPECT_TRUE(logon.IsConnected());
  EXPECT_EQ(logon.Connection().Database(), server.database);
  EXPECT_EQ(logon.Connection().Port(), server.port);
  EXPECT_EQ(logon.Connection().SpecificOption("UseUnicode"), "True");
  logon.Logoff();
  EXPECT_FALSE(logon.IsConnected());
  logon.Logoff(); // harmless on a closed connection and tunnel
}

TEST_F(DBLogonTest, LogsOnFromCommandLineArguments) {
  EXPECT_TRUE(logon.LogonFromParams(Params(server.password)));
  EXPECT_TRUE(logon.IsConnected());
  EXPECT_EQ(logon.Connection().Pg().FirstValue("select current_user"), server.user);
}

// Each failure message starts with a prefix naming the way used, cmd or ini, and the database,
// then carries the server's cause on the same line.
TEST_F(DBLogonTest, FailedLogonsNameTheWayTheDatabaseAndTheCause) {
  const QString cmd = "Can not via cmd login database " + server.database + ". ";
  const QString ini = "Can not via ini login database " + server.database + ". ";
  const struct {
    const char *what;
    std::function<void()> logon;
    QString prefix;
    QString cause;
  } cases[] = {
      {"cmd, wrong password", [&] { logon.LogonFromParams(Params("wrong-password")); }, cmd,
       "password authentication failed"},
      {"cmd, nothing listening", [&] { logon.LogonFromParams(Params(server.password, 1)); }, cmd,
       "port 1 failed"},
      {"ini, wrong password", [&] { logon.LogonFromIni(TaskFile("wrong-password"), "SourceDB"); },
       ini, "password authentication failed"},
      {"ini, nothing listening",
       [&] { logon.LogonFromIni(TaskFile(server.password, 1), "SourceDB"); }, ini, "port 1 failed"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const QString message = LogonError(c.logon);
    EXPECT_TRUE(message.startsWith(c.prefix)) << message.toStdString();
    EXPECT_TRUE(message.contains(c.cause)) << message.toStdString();
    EXPECT_FALSE(message.contains('\n'));
    // A failed logon always leaves the object disconnected.
    EXPECT_FALSE(logon.IsConnected());
  }
}

// After a successful logon, a second logon with a wrong password must fail and leave nothing
// connected, so the earlier session is not kept under the new settings.
TEST_F(DBLogonTest, ANewLogonNeverKeepsTheOldSessionUnderNewSettings) {
  ASSERT_TRUE(logon.LogonFromParams(Params(server.password)));
  EXPECT_FALSE(LogonError([&] { logon.LogonFromParams(Params("wrong-password")); }).isEmpty());
  EXPECT_FALSE(logon.IsConnected());
}

// An ini section with UseSSH fails at the tunnel, and the message says so right after the common
// prefix. LogonOption keeps UseSSH afterwards, yet a logon from arguments still connects directly
// to the server and port it was given.
TEST_F(DBLogonTest, ASectionWithSSHGoesThroughTheTunnelAndArgumentsNeverDo) {
  const QString message =
      LogonError([&] { logon.LogonFromIni(TaskFile(server.password, 0, true), "SourceDB"); });
  EXPECT_TRUE(message.startsWith("Can not via ini login database " + server.database +
                                 ". At SSH connect: "))
      << message.toStdString();
  EXPECT_FALSE(logon.IsConnected());
  ASSERT_TRUE(logon.LogonOption()->UseSSH);

  // The option still says UseSSH; arguments connect directly all the same.
  EXPECT_TRUE(logon.LogonFromParams(Params(server.password)));
  EXPECT_EQ(logon.Connection().Server(), server.host);
  EXPECT_EQ(logon.Connection().Port(), server.port);
}

// SwitchDatabase leaves an open PostgreSQL connection on its database, but changes a MySQL
// connection's database even without a logon.
TEST_F(DBLogonTest, SwitchDatabaseChangesOnlyAMySQLConnection) {
  ASSERT_TRUE(logon.LogonFromParams(Params(server.password)));
  logon.SwitchDatabase("other");
  EXPECT_EQ(logon.Connection().Database(), server.database);
  EXPECT_TRUE(logon.IsConnected());

  TDBLogon mysql("MySQL");
  mysql.SwitchDatabase("other");
  EXPECT_EQ(mysql.Connection().Database(), "other");
}

// MySQL has no logon option object, so LogonOption is null and a logon from arguments fails with
// the unsupported-type message.
TEST_F(DBLogonTest, ATypeWithoutLogonSettingsFailsClearly) {
  TDBLogon mysql("MySQL");
  EXPECT_EQ(mysql.LogonOption(), nullptr);
  EXPECT_EQ(LogonError([&] { mysql.LogonFromParams(Params(server.password)); }),
            "Database type MySQL is not supported.");
  EXPECT_FALSE(mysql.IsConnected());
}

namespace {

// Stands in for the window layer's dialog: records what the logon object
// asks of it, and on showing does what the test says the user did.
struct TFormLog {
  int created = 0;
  int shown = 0;
  int broughtToFront = 0;
  int destroyed = 0;
  // Each setter call of the dialog, in order, plus one final line written on destruction.
  QStringList calls;
};

class TFakeLogonForm final : public IDBLogonForm {
public:
  TFakeLogonForm(TFormLog &log, std::function<void(TDBConnection &)> user, bool showing)
      : FLog(log), FUser(std::move(user)), FShowing(showing) {
    ++FLog.created;
  }
  ~TFakeLogonForm() override {
    // Still borrowed here: the logon object frees the dialog first.
    FLog.calls << "destroyed with database " + FConnection->Database() + " and option " +
                      FOption->GetDBType();
    ++FLog.destroyed;
  }
  void SetSSHConnection(ISSHTunnel *tunnel) override {
    FLog.calls << (tunnel ? "tunnel" : "no tunnel");
  }
  void SetDBLogonOption(TDBLogonOption *option) override {
    FOption = option;
    FLog.calls << "option";
  }
  void SetConnection(TDBConnection *connection) override {
    FConnection = connection;
    FLog.calls << "connection";
  }
  void SetFormUseMode(TFormUseMode mode) override {
    FLog.calls << QString("mode %1").arg(int(mode));
  }
  // Runs the scripted user action against the connection handed over earlier, which may connect it
  // or leave it closed.
  void ShowModal() override {
    ++FLog.shown;
    FUser(*FConnection);
  }
  // Fixed at construction; true makes the logon object treat the dialog as already on screen.
  bool IsShowing() const override { return FShowing; }
  void BringToFront() override { ++FLog.broughtToFront; }

private:
  TFormLog &FLog;
  std::function<void(TDBConnection &)> FUser;
  bool FShowing;
  TDBConnection *FConnection = nullptr;
  TDBLogonOption *FOption = nullptr;
};

class DBLogonFormTest : public ::testing::Test {
protected:
  // Registers a factory for PostgreSQL dialogs; every dialog it makes writes to formLog and
  // replays the given user action.
  void Register(std::function<void(TDBConnection &)> user, bool showing = false) {
    TDBObjectFactory::RegisterLogonForm("PostgreSQL", [this, user, showing] {
      return std::make_unique<TFakeLogonForm>(formLog, user, showing);
    });
  }
  // Clears the registration so later tests find no dialog; the factory captures this, so it must
  // not outlive the fixture.
  void TearDown() override { TDBObjectFactory::RegisterLogonForm("PostgreSQL", {}); }

  const PgServer server = PgServer::FromEnv();
  TFormLog formLog; // outlives the logon object, whose dialog writes to it as it goes
  TDBLogon logon{"PostgreSQL"};
};

} // namespace

// With nothing registered, ShowLogonForm throws a message naming the type.
TEST_F(DBLogonFormTest, WithoutAWindowLayerThereIsNoDialog) {
  EXPECT_EQ(LogonError([&] { logon.ShowLogonForm(); }),
            "There is no logon dialog for database type PostgreSQL in this run.");
}

// The dialog is made on the first ShowLogonForm and reused. The first showing sets tunnel, option,
// connection and mode; the second sets only connection and mode. It is destroyed with the logon
// object but before the connection and option it borrows, since its destructor still reads both.
TEST_F(DBLogonFormTest, TheDialogIsMadeOnFirstShowingAndKeptForTheRun) {
  Register([](TDBConnection &c) { ConnectToTestServer(c); });
  // A logon object of its own, so its destruction can be triggered and observed through reset.
  auto owned = std::make_unique<TDBLogon>("PostgreSQL");
  EXPECT_EQ(formLog.created, 0) << "building the logon object makes no window";

  EXPECT_TRUE(owned->ShowLogonForm());
  EXPECT_TRUE(owned->IsConnected());
  owned->Logoff();
  EXPECT_TRUE(owned->ShowLogonForm());
  EXPECT_EQ(formLog.created, 1);
  EXPECT_EQ(formLog.shown, 2);
  EXPECT_EQ(formLog.calls,
            QStringList({"tunnel", "option", "connection", "mode 1", "connection", "mode 1"}));
  owned.reset();
  EXPECT_EQ(formLog.destroyed, 1);
  EXPECT_EQ(formLog.calls.last(),
            "destroyed with database " + server.database + " and option PostgreSQL");
}

// A dialog closed without connecting makes ShowLogonForm return false.
TEST_F(DBLogonFormTest, ClosingTheDialogWithoutConnectingGivesFalse) {
  Register([](TDBConnection &) {});
  EXPECT_FALSE(logon.ShowLogonForm());
  EXPECT_FALSE(logon.IsConnected());
}

// When the dialog reports it is already showing, ShowLogonForm only brings it to the front, never
// shows it again, and returns false.
TEST_F(DBLogonFormTest, ADialogAlreadyOnScreenIsOnlyBroughtToTheFront) {
  Register([](TDBConnection &c) { ConnectToTestServer(c); }, true);
  EXPECT_FALSE(logon.ShowLogonForm());
  EXPECT_EQ(formLog.shown, 0);
  EXPECT_EQ(formLog.broughtToFront, 1);
}
