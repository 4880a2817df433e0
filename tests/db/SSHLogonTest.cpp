// Logging on from a task file's "SourceDB" section that says UseSSH: the logon
// object opens its tunnel to the test sshd, which forwards to the test
// PostgreSQL server. A run without windows uses only host keys stored before.

#include "db/DBConnection.h"
#include "db/DBLogon.h"
#include "db/SSHConnection.h"
#include "db/SSHTunnelIntf.h"
#include "platform/core/Exception.h"
#include "platform/data/PgConnection.h"
#include "platform/ssh/KnownHostsStore.h"
#include "support/TestEnv.h"
#include "support/ssh/SshTestSupport.h"
#include "ui/ScopedEnv.h"

#include <QFile>

using namespace sshtest;
using testenv::PgServer;
using testenv::SshServer;

namespace {

class SSHLogonTest : public ::testing::Test {
protected:
  void SetUp() override {
    Ssh = SshServer::FromEnv();
    Pg = PgServer::FromEnv();
  }

  // The key as an earlier windowed run would have stored it, in the store of
  // the configuration folder.
  void TrustServer(int port) const {
    const TKnownHostsStore store(TSSHConnection::KeyStorageFileName());
    const QByteArray key = ServerKeyBlob(Ssh, "ed25519");
    if (store.Check(Ssh.host, port, key) != THostKeyMatch::Known)
      store.Add(Ssh.host, port, key);
  }

  // A task file whose "SourceDB" section logs on through the SSH server at
  // sshPort; the database server named there is not reachable directly.
  QString TaskFile(int sshPort) const {
    const QString path = Dir.File(QStringLiteral("task%1.elt").arg(sshPort));
    const QString text =
        QString("[Export]\r\nTable=t\r\n[SourceDB]\r\nSavePassword=1\r\nPasswordEncrypted=0\r\n"
                "Password=%1\r\nUseUnicode=1\r\nUseSSH=1\r\nDBType=PostgreSQL\r\n"
                "SSHHost=%2\r\nSSHPort=%3\r\nSSHUserName=%4\r\nSSHSavePassword=1\r\n"
                "SSHPasswordEncrypted=0\r\nSSHPassword=%5\r\n"
                "Server=db.invalid\r\nPort=%6\r\nUsername=%7\r\nDatabase=%8\r\n")
            .arg(Pg.password, Ssh.host)
            .arg(sshPort)
            .arg(Ssh.user, Ssh.password)
            .arg(Pg.port)
            .arg(Pg.user, Pg.database);
    testenv::WriteAll(path, text.toUtf8());
    return path;
  }

  // The same logon with no database password saved: the run must find it.
  QString TaskFileWithoutPassword(int sshPort) const {
    const QString path = TaskFile(sshPort);
    QString text = QString::fromUtf8(testenv::ReadAll(path));
    text.replace("SavePassword=1\r\nPasswordEncrypted=0\r\nPassword=" + Pg.password,
                 "SavePassword=0\r\nPasswordEncrypted=0\r\nPassword=");
    testenv::WriteAll(path, text.toUtf8());
    return path;
  }

  QString LogonError(const QString &taskFile) {
    try {
      Logon.LogonFromIni(taskFile, "SourceDB");
    } catch (const EQuenbyError &error) {
      return error.Message();
    }
    return {};
  }

  QString ServerPort() const {
    return Logon.Connection().Pg().FirstValue("SELECT current_setting('port')").value_or("");
  }

  SshServer Ssh;
  PgServer Pg;
  testenv::TempDir Dir;
  TDBLogon Logon{"PostgreSQL"};
};

TEST_F(SSHLogonTest, ASourceDBSectionWithUseSSHLogsOnThroughTheTunnel) {
  TrustServer(Ssh.port);
  ASSERT_TRUE(Logon.LogonFromIni(TaskFile(Ssh.port), "SourceDB"));
  const int localPort = Logon.SSHConnection().LocalPort();
  EXPECT_GE(localPort, TSSHConnection::FirstLocalPort);
  EXPECT_TRUE(Logon.SSHConnection().IsConnected());
  EXPECT_EQ(Logon.Connection().Server(), "127.0.0.1");
  EXPECT_EQ(Logon.Connection().Port(), localPort);
  EXPECT_EQ(ListeningAddresses(localPort), QStringList{"0100007F"});
  EXPECT_EQ(ServerPort(), QString::number(Pg.port));
  EXPECT_EQ(Logon.Connection().Pg().FirstValue("SELECT current_user"), Pg.user);

  Logon.Logoff();
  EXPECT_FALSE(Logon.IsConnected());
  EXPECT_FALSE(Logon.SSHConnection().IsConnected());
  EXPECT_TRUE(ListeningAddresses(localPort).isEmpty());
}

// libpq would look the password file up by the tunnel's 127.0.0.1 and local
// port; the line for the server and port the logon names is the one a user
// writes, and it is found. Other lines, and a file others may read, are not.
TEST_F(SSHLogonTest, ThroughTheTunnelThePasswordFileLineOfTheRealServerIsFound) {
  TrustServer(Ssh.port);
  const QString task = TaskFileWithoutPassword(Ssh.port);
  const QString passFile = Dir.File("pgpass");
  const ScopedEnv noPassword("PGPASSWORD", "");
  const ScopedEnv named("PGPASSFILE", passFile.toUtf8());
  const QString line = QString("%1:%2:%3\n").arg(Pg.database, Pg.user, Pg.password);
  const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  const struct {
    const char *name;
    QString text;
    QFileDevice::Permissions mode;
    bool connects;
  } cases[] = {
      {"the server and port of the logon",
       QString("127.0.0.1:%1:*:*:wrong\ndb.invalid:%2:")
               .arg(TSSHConnection::FirstLocalPort)
               .arg(Pg.port) +
           line,
       owner, true},
      {"the SSH host and the port", QString("%1:%2:").arg(Ssh.host).arg(Pg.port) + line, owner,
       true},
      {"wildcards", QString("*:*:") + line, owner, true},
      {"another port", QString("db.invalid:%1:").arg(Pg.port + 1) + line, owner, false},
      {"a file others may read", QString("db.invalid:%1:").arg(Pg.port) + line,
       owner | QFileDevice::ReadOther, false},
  };
  for (const auto &c : cases) {
    testenv::WriteAll(passFile, c.text.toUtf8());
    ASSERT_TRUE(QFile(passFile).setPermissions(c.mode)) << c.name;
    const QString error = LogonError(task);
    EXPECT_EQ(error.isEmpty(), c.connects) << c.name << ": " << error.toStdString();
    if (c.connects) {
      EXPECT_EQ(Logon.Connection().Pg().FirstValue("SELECT current_user"), Pg.user) << c.name;
    }
    Logon.Logoff();
  }
}

TEST_F(SSHLogonTest, AnotherSSHServerInTheSectionOpensANewTunnel) {
  TDropProxy first(Ssh.port), second(Ssh.port);
  TrustServer(first.Port());
  TrustServer(second.Port());
  ASSERT_TRUE(Logon.LogonFromIni(TaskFile(first.Port()), "SourceDB"));
  ASSERT_TRUE(Logon.LogonFromIni(TaskFile(first.Port()), "SourceDB"));
  EXPECT_EQ(first.Accepted(), 1);

  ASSERT_TRUE(Logon.LogonFromIni(TaskFile(second.Port()), "SourceDB"));
  EXPECT_EQ(second.Accepted(), 1);
  EXPECT_EQ(Logon.Connection().Port(), Logon.SSHConnection().LocalPort());
  EXPECT_EQ(ServerPort(), QString::number(Pg.port));
}

TEST_F(SSHLogonTest, TakenLocalPortsGiveTheBindError) {
  TrustServer(Ssh.port);
  const int first = TSSHConnection::FirstLocalPort;
  THeldPorts held({first, first + 1, first + 2});
  EXPECT_EQ(LogonError(TaskFile(Ssh.port)),
            "Can not via ini login database " + Pg.database +
                ". At SSH connect: Can not use SSH tunneling: bind listen port error.");
  EXPECT_FALSE(Logon.IsConnected());
}

TEST_F(SSHLogonTest, AnUnknownHostKeyIsRefusedWithoutWindows) {
  // A server address never seen before: its key is in no store.
  TDropProxy unseen(Ssh.port);
  const QString error = LogonError(TaskFile(unseen.Port()));
  EXPECT_TRUE(error.startsWith("Can not via ini login database " + Pg.database +
                               ". At SSH connect: The SSH server "))
      << error.toStdString();
  EXPECT_TRUE(error.contains("is not known yet")) << error.toStdString();
  EXPECT_FALSE(Logon.IsConnected());
  EXPECT_FALSE(Logon.SSHConnection().IsConnected());
}

} // namespace
