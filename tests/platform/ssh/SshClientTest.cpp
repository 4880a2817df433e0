/*
 * Tests TSshClient's connect path against a live SSH server from the shared fixture: password
 * logon outcomes, clear errors for unreachable or invalid endpoints within the connect timeout,
 * and the host-key trust flow. Each case builds a fresh client and a TRecordingVerifier, whose
 * Asked and Refused lists show whether the client asked about an unknown key or reported a changed
 * one. The key tests also read the known-hosts file behind Store(): an accepted first key is
 * written once and found on the next connect, while refused or changed keys leave the file
 * untouched. A last test follows IsConnected through disconnects and a dropped network.
 */
#include "platform/core/Exception.h"
#include "support/ssh/SshFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <unistd.h>

using namespace sshtest;

namespace {

// Turns a thrown EQuenbyError into its message so table-driven cases can compare text; an empty
// result means Connect returned without throwing, and other exception types still escape and fail
// the test.
QString ConnectError(TSshClient &client, const TSshConnectParams &params,
                     const TKnownHostsStore &store, ISshHostKeyVerifier *verifier) {
  try {
    client.Connect(params, store, verifier);
  } catch (const EQuenbyError &e) {
    return e.Message();
  }
  return {};
}

} // namespace

using SshClientTest = SshFixture;

TEST_F(SshClientTest, PasswordLogon) {
  // Trusting the server first lets every case reach authentication without a key question, which
  // is why Asked must stay empty even when the logon fails.
  TrustServer();
  const struct {
    const char *what;
    QString user, password;
    const char *error; // nullptr: the logon succeeds
  } cases[] = {
      {"right password", Server.user, Server.password, nullptr},
      {"wrong password", Server.user, Server.password + "x", "wrong user name or password"},
      {"empty password", Server.user, "", "wrong user name or password"},
      {"unknown user", "pgq-no-such-user", Server.password, "wrong user name or password"},
      {"no user", "", Server.password, "No SSH user name was given."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TSshClient client;
    TRecordingVerifier verifier(true);
    TSshConnectParams params = Params();
    params.UserName = c.user;
    params.Password = c.password;
    const QString error = ConnectError(client, params, Store(), &verifier);
    EXPECT_TRUE(verifier.Asked.isEmpty());
    if (!c.error) {
      EXPECT_TRUE(error.isEmpty()) << error.toStdString();
      EXPECT_TRUE(client.IsConnected());
      continue;
    }
    // Matched with contains, so the client may wrap the expected text in more context without
    // breaking the case.
    EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
    EXPECT_FALSE(client.IsConnected());
  }
}

TEST_F(SshClientTest, UnreachableServersFailClearly) {
  // Accepts connections and never says a word.
  const int silent = ListenLoopback(0);
  // Port 0 lets the kernel pick the port; nothing ever accepts on this socket, so the handshake
  // completes but no SSH banner follows and only the connect timeout can end the client's wait.
  ASSERT_GE(silent, 0);
  const int silentPort = LocalPort(silent);

  // Each entry fails at a different stage: a closed port refuses, the PostgreSQL port answers with
  // non-SSH bytes, the silent listener needs the timeout, the .invalid name cannot resolve, and a
  // blank host or port 0 are rejected before any network step.
  const struct {
    const char *what;
    QString host;
    int port;
    const char *error;
  } cases[] = {
      {"nothing listens", "127.0.0.1", FreePort(), "Cannot connect to the SSH server 127.0.0.1:"},
      {"not an SSH server", "127.0.0.1", testenv::PgServer::FromEnv().port,
       "Cannot connect to the SSH server 127.0.0.1:"},
      {"silent server", "127.0.0.1", silentPort, "Cannot connect to the SSH server 127.0.0.1:"},
      {"no such host", "no-such-host.invalid", 22, "Cannot connect to the SSH server"},
      {"no host", "  ", 22, "No SSH server was given."},
      {"port zero", "127.0.0.1", 0, "0 is not a valid SSH port."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TSshClient client;
    TRecordingVerifier verifier(true);
    TSshConnectParams params = Params();
    params.Host = c.host;
    params.Port = c.port;
    // A 1000 ms timeout against the 10000 ms bound below leaves room for name lookup and teardown
    // while still catching a client that ignores the setting.
    params.ConnectTimeoutMs = 1000;
    QElapsedTimer timer;
    timer.start();
    const QString error = ConnectError(client, params, Store(), &verifier);
    EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
    EXPECT_LT(timer.elapsed(), 10000) << "the connect timeout was not kept";
    // No host key is ever received in these cases, so the verifier must never be consulted.
    EXPECT_TRUE(verifier.Asked.isEmpty());
    EXPECT_FALSE(client.IsConnected());
  }
  ::close(silent);
}

// With an empty store the first connect must ask exactly once and, once accepted, write the key; a
// second client with a fresh verifier must then find it and ask nothing.
TEST_F(SshClientTest, FirstContactAsksThenRemembersTheKey) {
  int bits = 0;
  QString fingerprint;
  // The MD5 fingerprint that ssh-keygen reports for the server's public key file is the reference
  // the verifier's info must match; the bit count is checked against the fixed 256 of ed25519
  // instead.
  KeygenFacts(ServerKeyFile(Server, "ed25519"), bits, fingerprint);
  {
    TSshClient client;
    TRecordingVerifier verifier(true);
    client.Connect(Params(), Store(), &verifier);
    ASSERT_EQ(verifier.Asked.size(), 1);
    const TSshHostKeyInfo &key = verifier.Asked[0];
    EXPECT_EQ(key.Host, Server.host);
    EXPECT_EQ(key.Port, Server.port);
    EXPECT_EQ(key.KeyType, "ssh-ed25519");
    EXPECT_EQ(key.Bits, 256);
    EXPECT_EQ(key.Md5Fingerprint, fingerprint);
    EXPECT_EQ(key.State, TSshHostKeyState::Unknown);
    EXPECT_TRUE(client.IsConnected());
  }
  // The whole file must be exactly one line in the bracketed "[host]:port type base64" form ending
  // in a newline, so a duplicate write or a different layout fails the comparison.
  EXPECT_EQ(testenv::ReadAll(StoreFile()),
            QStringLiteral("[%1]:%2 ssh-ed25519 ").arg(Server.host).arg(Server.port).toUtf8() +
                ServerKeyBlob(Server, "ed25519").toBase64() + "\n");

  TSshClient again;
  TRecordingVerifier verifier(true);
  again.Connect(Params(), Store(), &verifier);
  EXPECT_TRUE(verifier.Asked.isEmpty());
  EXPECT_TRUE(again.IsConnected());
}

TEST_F(SshClientTest, RefusedKeyIsNotStored) {
  TRecordingVerifier rejecting(false);
  // A verifier that says no and no verifier at all must both refuse an unknown key; with nullptr
  // nobody can be asked, so only the rejecting verifier's Asked grows, giving the single entry
  // checked after the loop.
  for (ISshHostKeyVerifier *verifier : {static_cast<ISshHostKeyVerifier *>(&rejecting),
                                        static_cast<ISshHostKeyVerifier *>(nullptr)}) {
    TSshClient client;
    const QString error = ConnectError(client, Params(), Store(), verifier);
    EXPECT_TRUE(error.contains("is not known and was not accepted")) << error.toStdString();
    EXPECT_FALSE(client.IsConnected());
    // A refusal must not even create the store file.
    EXPECT_FALSE(QFile::exists(StoreFile()));
  }
  EXPECT_EQ(rejecting.Asked.size(), 1);
}

TEST_F(SshClientTest, RsaKeyIsDescribedAndPreferredOnceStored) {
  int bits = 0;
  QString fingerprint;
  KeygenFacts(ServerKeyFile(Server, "rsa"), bits, fingerprint);
  {
    TSshClient client;
    TRecordingVerifier verifier(true);
    TSshConnectParams params = Params();
    // Limiting the algorithms to the RSA signature names makes the server present its RSA key,
    // which is still described by its key type "ssh-rsa".
    params.HostKeyAlgorithms = "rsa-sha2-512,rsa-sha2-256";
    client.Connect(params, Store(), &verifier);
    ASSERT_EQ(verifier.Asked.size(), 1);
    EXPECT_EQ(verifier.Asked[0].KeyType, "ssh-rsa");
    EXPECT_EQ(verifier.Asked[0].Bits, bits);
    EXPECT_EQ(verifier.Asked[0].Md5Fingerprint, fingerprint);
  }
  // The server has an ed25519 key too, which it would show by default; the
  // stored type must be asked for, or the key would look changed.
  TSshClient client;
  TRecordingVerifier verifier(true);
  client.Connect(Params(), Store(), &verifier);
  EXPECT_TRUE(verifier.Asked.isEmpty());
  // An empty Refused list shows the stored RSA key actually matched, not merely that no question
  // was asked.
  EXPECT_TRUE(verifier.Refused.isEmpty());
}

TEST_F(SshClientTest, ChangedKeyIsRefusedWithoutAQuestion) {
  const struct { const char *type; } cases[] = {{"ed25519"}, {"rsa"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    // Each case starts from a store holding only the impostor key of that type, so the server's
    // real key of the same type differs from the stored one.
    QFile::remove(StoreFile());
    Store().Add(Server.host, Server.port, ImpostorKeyBlob(c.type));
    // The bytes captured here are compared at the end to show that a changed key never overwrites
    // the stored entry.
    const QByteArray storeBefore = testenv::ReadAll(StoreFile());

    TSshClient client;
    TRecordingVerifier verifier(true);
    const QString error = ConnectError(client, Params(), Store(), &verifier);
    EXPECT_TRUE(error.contains("has changed")) << error.toStdString();
    // The message must name the store file so the user can find the entry that no longer matches.
    EXPECT_TRUE(error.contains(StoreFile())) << error.toStdString();
    EXPECT_TRUE(verifier.Asked.isEmpty());
    EXPECT_EQ(verifier.Refused.size(), 1);
    // value(0) yields a default TSshHostKeyInfo on an empty list, so a missing report fails the
    // field checks instead of crashing.
    const TSshHostKeyInfo refusedKey = verifier.Refused.value(0);
    EXPECT_EQ(refusedKey.State, TSshHostKeyState::Changed);
    EXPECT_EQ(refusedKey.KeyType, QStringLiteral("ssh-") + c.type);
    int bits = 0;
    QString fingerprint;
    KeygenFacts(ServerKeyFile(Server, c.type), bits, fingerprint);
    EXPECT_EQ(refusedKey.Md5Fingerprint, fingerprint);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(testenv::ReadAll(StoreFile()), storeBefore);
  }
}

TEST_F(SshClientTest, AcceptedKeyThatCannotBeStoredFailsTheConnection) {
  // A regular file named "config" in the fixture's directory stands where a folder is needed, so
  // saving the accepted key fails; the connection must fail too although the verifier said yes.
  testenv::WriteAll(Dir.File("config"), "a file where the folder should be");
  TSshClient client;
  TRecordingVerifier verifier(true);
  const QString error = ConnectError(client, Params(), Store(), &verifier);
  EXPECT_EQ(verifier.Asked.size(), 1);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(client.IsConnected());
}

TEST_F(SshClientTest, IsConnectedFollowsTheSession) {
  TrustServer();
  TSshClient client;
  EXPECT_FALSE(client.IsConnected());
  Connect(client);
  EXPECT_TRUE(client.IsConnected());
  client.Disconnect();
  EXPECT_FALSE(client.IsConnected());
  // A second Disconnect on a closed client must be harmless.
  client.Disconnect();

  // A session whose network goes away.
  TDropProxy proxy(Server.port);
  // The store keys entries by host and port, as the file line above shows, so the proxy's port
  // needs its own trust entry.
  TrustServer(proxy.Port());
  Connect(client, proxy.Port());
  EXPECT_TRUE(client.IsConnected());
  proxy.Drop();
  // After the drop, IsConnected must notice the dead session by itself; WaitFor polls it since no
  // call from the test triggers the check.
  EXPECT_TRUE(WaitFor([&] { return !client.IsConnected(); }));
}
