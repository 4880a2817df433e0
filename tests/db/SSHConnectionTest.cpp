// The SSH tunnel against the test sshd, forwarding to the test PostgreSQL
// server: the forwarding, the host-key question and store, the port retries,
// and when an open tunnel is reused or opened again.

#include "db/SSHConnection.h"
#include "db/DBConnection.h"
#include "platform/core/Exception.h"
#include "platform/data/PgConnection.h"
#include "support/TestEnv.h"
#include "support/ssh/SshFixture.h"

#include <QFile>
#include <memory>

using namespace sshtest;
using testenv::PgServer;

namespace {

// Answers the host-key question as told and keeps what it was asked.
struct TRecordedQuestions {
  // Answer is returned to every question, and Asked records each question text in order so the
  // tests can count them.
  explicit TRecordedQuestions(bool answer) : Answer(answer) {}
  TSSHHostKeyQuestion Hook() {
    // The hook captures this, so the TRecordedQuestions must outlive every tunnel holding its
    // hook.
    return [this](const QString &question) {
      Asked.append(question);
      return Answer;
    };
  }
  bool Answer;
  QStringList Asked;
};

class SSHConnectionTest : public SshFixture {
protected:
  void SetUp() override {
    SshFixture::SetUp();
    Pg = PgServer::FromEnv();
  }

  // sshPort 0 means the fixture's own server. Tests pass a proxy's port instead, to count or drop
  // SSH sessions. The fixture's store file is used, so keys added by TrustServer are seen.
  std::unique_ptr<TSSHConnection> NewTunnel(int sshPort = 0) const {
    auto tunnel = std::make_unique<TSSHConnection>(StoreFile());
    tunnel->SetHost(Server.host);
    tunnel->SetPort(sshPort ? sshPort : Server.port);
    tunnel->SetUserName(Server.user);
    tunnel->SetPassword(Server.password);
    tunnel->SetDestPort(Pg.port);
    return tunnel;
  }

  // The program's connection to the test database through the tunnel.
  std::unique_ptr<TDBConnection> ConnectThrough(const TSSHConnection &tunnel) const {
    auto connection = std::make_unique<TDBConnection>();
    connection->SetProviderName("PostgreSQL");
    // The database connection goes to the tunnel's local end, never to the database server's own
    // address.
    connection->SetServer("127.0.0.1");
    connection->SetPort(tunnel.LocalPort());
    connection->SetDatabase(Pg.database);
    connection->SetUsername(Pg.user);
    connection->SetPassword(Pg.password);
    connection->SetConnectTimeout(20);
    connection->Connect();
    return connection;
  }

  // The server's own port, as the server reports it: proof of where a query went.
  QString ServerPort(TDBConnection &connection) const {
    // current_setting('port') is the port the server listens on, so equality with Pg.port proves
    // the query reached that server through the forwarding.
    return connection.Pg().FirstValue("SELECT current_setting('port')").value_or(QString());
  }

  // An empty result means the tunnel opened. Only EQuenbyError is turned into its message; other
  // exceptions pass through.
  static QString OpenError(TSSHConnection &tunnel) {
    try {
      tunnel.OpenTunnel();
    } catch (const EQuenbyError &error) {
      return error.Message();
    }
    return {};
  }

  PgServer Pg;
};

TEST_F(SSHConnectionTest, ForwardsFromLoopbackOnlyToTheDatabase) {
  // The server's key is put in the store first, so no host-key question arises.
  TrustServer();
  auto tunnel = NewTunnel();
  EXPECT_FALSE(tunnel->IsConnected());
  tunnel->OpenTunnel();
  ASSERT_TRUE(tunnel->IsConnected());
  const int port = tunnel->LocalPort();
  // Local ports are handed out from FirstLocalPort upward.
  EXPECT_GE(port, TSSHConnection::FirstLocalPort);
  // Exactly one listening address is reported for the local port.
  EXPECT_EQ(ListeningAddresses(port), QStringList{"0100007F"});

  auto connection = ConnectThrough(*tunnel);
  EXPECT_EQ(ServerPort(*connection), QString::number(Pg.port));
  EXPECT_EQ(connection->Pg().FirstValue("SELECT 6 * 7"), QStringLiteral("42"));

  tunnel->CloseTunnel();
  EXPECT_FALSE(tunnel->IsConnected());
  EXPECT_TRUE(ListeningAddresses(port).isEmpty());
  // Closing ends the forwarding, so a query on the connection made through it fails.
  EXPECT_THROW(connection->Pg().FirstValue("SELECT 1"), EQuenbyError);
  // A second close on a closed tunnel is allowed and changes nothing.
  tunnel->CloseTunnel();
  EXPECT_FALSE(tunnel->IsConnected());
}

TEST_F(SSHConnectionTest, FirstContactAsksOnceAndTheAcceptedKeyIsKept) {
  TRecordedQuestions questions(true);
  {
    auto tunnel = NewTunnel();
    tunnel->SetHostKeyQuestion(questions.Hook());
    tunnel->OpenTunnel();
    EXPECT_TRUE(tunnel->IsConnected());
  }
  // The key the server presents, used to check both the fingerprint in the question and what the
  // store kept.
  const QByteArray key = ServerKeyBlob(Server, "ed25519");
  ASSERT_EQ(questions.Asked.size(), 1);
  // The question uses CR LF line breaks and an MD5 fingerprint of the key blob; 256 bits is the
  // length of an ed25519 key.
  EXPECT_EQ(questions.Asked[0], "The authenticity of server can not be verified.\r\n"
                                "Fingerprint for the key received from server: " +
                                    Md5Fingerprint(key) +
                                    ".\r\n"
                                    "Key length: 256 bits.\r\n"
                                    "Are you sure you want to continue connecting?");
  // The sshd is not on port 22, so its key is kept under "[host]:port".
  EXPECT_EQ(Store().Check(Server.host, Server.port, key), THostKeyMatch::Known);
  // The same key under port 22 is unknown, so entries are kept per port.
  EXPECT_EQ(Store().Check(Server.host, 22, key), THostKeyMatch::Unknown);
  EXPECT_TRUE(
      testenv::ReadAll(StoreFile())
          .startsWith(
              QStringLiteral("[%1]:%2 ssh-ed25519 ").arg(Server.host).arg(Server.port).toUtf8()));

  // A later run with the same store asks nothing.
  auto later = NewTunnel();
  later->SetHostKeyQuestion(questions.Hook());
  later->OpenTunnel();
  EXPECT_TRUE(later->IsConnected());
  // The count stays at one: the stored key let the second tunnel open without asking.
  EXPECT_EQ(questions.Asked.size(), 1);
}

TEST_F(SSHConnectionTest, CancelRefusesTheKeyAndKeepsNothing) {
  TRecordedQuestions questions(false);
  auto tunnel = NewTunnel();
  tunnel->SetHostKeyQuestion(questions.Hook());
  const QString error = OpenError(*tunnel);
  EXPECT_TRUE(error.contains("not accepted")) << error.toStdString();
  EXPECT_EQ(questions.Asked.size(), 1);
  EXPECT_FALSE(tunnel->IsConnected());
  // A refused key leaves no store file behind, not even an empty one.
  EXPECT_FALSE(QFile::exists(StoreFile()));

  // Asked again next time, since nothing was kept.
  EXPECT_FALSE(OpenError(*tunnel).isEmpty());
  EXPECT_EQ(questions.Asked.size(), 2);
}

TEST_F(SSHConnectionTest, ChangedKeyIsRefusedWithoutAQuestion) {
  // A different key is stored for the server's host and port, so the real key then differs from
  // the stored one.
  Store().Add(Server.host, Server.port, ImpostorKeyBlob("ed25519"));
  const QByteArray storeBefore = testenv::ReadAll(StoreFile());
  TRecordedQuestions questions(true);
  auto tunnel = NewTunnel();
  tunnel->SetHostKeyQuestion(questions.Hook());
  const QString error = OpenError(*tunnel);
  EXPECT_TRUE(error.contains("has changed")) << error.toStdString();
  EXPECT_TRUE(questions.Asked.isEmpty());
  EXPECT_FALSE(tunnel->IsConnected());
  // The store is byte for byte unchanged: the changed key is neither replaced nor added beside the
  // old one.
  EXPECT_EQ(testenv::ReadAll(StoreFile()), storeBefore);
}

// A run without windows has nobody to ask: the window layer's question is not
// put even when it is registered, and the refusal says what to do.
TEST_F(SSHConnectionTest, WithoutWindowsAnUnknownKeyIsRefused) {
  TRecordedQuestions windowQuestions(true);
  // The window question is one slot shared through the class, not this tunnel's own hook, so it is
  // reset right after the call and no later test sees it.
  TSSHConnection::WindowHostKeyQuestion() = windowQuestions.Hook();
  auto tunnel = NewTunnel();
  const QString error = OpenError(*tunnel);
  TSSHConnection::WindowHostKeyQuestion() = nullptr;

  EXPECT_TRUE(windowQuestions.Asked.isEmpty());
  EXPECT_TRUE(error.contains("is not known yet")) << error.toStdString();
  EXPECT_TRUE(error.contains(Md5Fingerprint(ServerKeyBlob(Server, "ed25519"))))
      << error.toStdString();
  EXPECT_TRUE(error.contains(StoreFile())) << error.toStdString();
  EXPECT_FALSE(tunnel->IsConnected());
  EXPECT_FALSE(QFile::exists(StoreFile()));
}

TEST_F(SSHConnectionTest, TakenPortsArePassedOverThreeTimesAtMost) {
  TrustServer();
  const int first = TSSHConnection::FirstLocalPort;
  {
    SCOPED_TRACE("the first port taken");
    THeldPorts held({first});
    auto tunnel = NewTunnel();
    tunnel->OpenTunnel();
    // The next port, unless another program of a parallel test run has it.
    EXPECT_GT(tunnel->LocalPort(), first);
    EXPECT_LE(tunnel->LocalPort(), first + 2);
    auto connection = ConnectThrough(*tunnel);
    EXPECT_EQ(ServerPort(*connection), QString::number(Pg.port));
  }
  SCOPED_TRACE("three ports taken");
  auto tunnel = NewTunnel();
  {
    THeldPorts held({first, first + 1, first + 2});
    // With the first three ports held, the tunnel gives up with this message.
    EXPECT_EQ(OpenError(*tunnel), "Can not use SSH tunneling: bind listen port error.");
    EXPECT_FALSE(tunnel->IsConnected());
    // LocalPort has moved past all three tried ports even though the opening failed.
    EXPECT_EQ(tunnel->LocalPort(), first + 3);
  }
  // The ports are free again, but the next tunnel of the run starts further on.
  tunnel->OpenTunnel();
  EXPECT_TRUE(tunnel->IsConnected());
  EXPECT_GE(tunnel->LocalPort(), first + 3);
}

TEST_F(SSHConnectionTest, AnUnreachableServerFailsTheOpening) {
  // The tunnel is pointed at a free port, so the SSH connection fails.
  auto tunnel = NewTunnel(FreePort());
  const QString error = OpenError(*tunnel);
  EXPECT_TRUE(error.contains("Cannot connect to the SSH server")) << error.toStdString();
  EXPECT_FALSE(tunnel->IsConnected());
  // The SSH connection failed, and LocalPort still reads FirstLocalPort.
  EXPECT_EQ(tunnel->LocalPort(), TSSHConnection::FirstLocalPort);
}

// Each SSH session passes the proxy as one connection, so the proxy counts them.
TEST_F(SSHConnectionTest, AnOpenTunnelIsReusedForTheSameSettings) {
  TDropProxy ssh(Server.port);
  TrustServer(ssh.Port());
  auto tunnel = NewTunnel(ssh.Port());
  tunnel->OpenTunnel();
  const int port = tunnel->LocalPort();
  auto connection = ConnectThrough(*tunnel);

  tunnel->OpenTunnel();
  // The repeated OpenTunnel made no new SSH session and kept the local port, and the earlier
  // database connection still works.
  EXPECT_EQ(ssh.Accepted(), 1);
  EXPECT_EQ(tunnel->LocalPort(), port);
  EXPECT_EQ(ServerPort(*connection), QString::number(Pg.port));
}

TEST_F(SSHConnectionTest, ChangedSettingsOpenTheTunnelAgain) {
  // pg relays to the database. Only the destination-port case connects through it, hence its final
  // count of one.
  TDropProxy ssh(Server.port), otherSsh(Server.port), pg(Pg.port);
  TrustServer(ssh.Port());
  TrustServer(otherSsh.Port());
  const struct {
    const char *what;
    std::function<void(TSSHConnection &)> change;
    // Whether the tunnel opens again after the change: new SSH or destination ports do, while a
    // wrong password or user makes the new login fail.
    bool opens;
  } cases[] = {
      {"SSH port", [&](TSSHConnection &t) { t.SetPort(otherSsh.Port()); }, true},
      {"destination port", [&](TSSHConnection &t) { t.SetDestPort(pg.Port()); }, true},
      {"password", [&](TSSHConnection &t) { t.SetPassword(Server.password + "x"); }, false},
      {"user", [&](TSSHConnection &t) { t.SetUserName(Server.user + "x"); }, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    auto tunnel = NewTunnel(ssh.Port());
    tunnel->OpenTunnel();
    auto before = ConnectThrough(*tunnel);
    const int sessionsBefore = ssh.Accepted() + otherSsh.Accepted();

    c.change(*tunnel);
    const QString error = OpenError(*tunnel);
    // Either way the old tunnel is gone; opens is false for the credential changes, whose new
    // login fails.
    EXPECT_EQ(error.isEmpty(), c.opens) << error.toStdString();
    EXPECT_EQ(tunnel->IsConnected(), c.opens);
    // The forwarding of the old settings is gone with its connections.
    EXPECT_THROW(before->Pg().FirstValue("SELECT 1"), EQuenbyError);
    if (c.opens) {
      // Opening again costs exactly one new SSH session, counted across both SSH proxies.
      EXPECT_EQ(ssh.Accepted() + otherSsh.Accepted(), sessionsBefore + 1);
      auto after = ConnectThrough(*tunnel);
      EXPECT_EQ(ServerPort(*after), QString::number(Pg.port));
    }
  }
  EXPECT_EQ(pg.Accepted(), 1);
}

TEST_F(SSHConnectionTest, ASessionThatWasLostIsOpenedAgain) {
  TDropProxy ssh(Server.port);
  TrustServer(ssh.Port());
  auto tunnel = NewTunnel(ssh.Port());
  tunnel->OpenTunnel();
  ASSERT_TRUE(tunnel->IsConnected());

  // Drop cuts the proxied SSH connection, taking the tunnel's session with it.
  ssh.Drop();
  // IsConnected turns false only once the loss is noticed, so the test waits for it instead of
  // checking at once.
  ASSERT_TRUE(WaitFor([&] { return !tunnel->IsConnected(); }));
  tunnel->OpenTunnel();
  EXPECT_TRUE(tunnel->IsConnected());
  // Two accepted sessions: the first one and the one opened after the loss.
  EXPECT_EQ(ssh.Accepted(), 2);
  auto connection = ConnectThrough(*tunnel);
  EXPECT_EQ(ServerPort(*connection), QString::number(Pg.port));
}

} // namespace
