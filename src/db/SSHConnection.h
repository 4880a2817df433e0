#pragma once
// The SSH tunnel of a logon: an SSH session with a password logon, one local
// port forwarding from 127.0.0.1 to the database port on the SSH server's
// host, and the accepted host keys kept in a known_hosts file of the
// configuration folder. A server key the store does not hold is put to the
// user as a question; a run without windows has nobody to ask and refuses it.

#include "db/SSHTunnelIntf.h"

#include <QString>
#include <functional>
#include <memory>

class TKnownHostsStore;
class TSshClient;
struct TSshHostKeyInfo;

// Asks the user whether to trust a server key; true for OK. The question is
// the whole text of the confirmation box.
using TSSHHostKeyQuestion = std::function<bool(const QString &question)>;

class TSSHConnection final : public ISSHTunnel {
public:
  // The host keys live in KeyStorageFileName().
  TSSHConnection();
  // The host keys live in the given known_hosts file.
  explicit TSSHConnection(const QString &keyStorageFile);
  ~TSSHConnection() override;
  TSSHConnection(const TSSHConnection &) = delete;
  TSSHConnection &operator=(const TSSHConnection &) = delete;

  void SetHost(const QString &host) override { FHost = host; }
  void SetPort(int port) override { FPort = port; }
  void SetUserName(const QString &userName) override { FUserName = userName; }
  void SetPassword(const QString &password) override { FPassword = password; }
  void SetDestPort(int port) override { FDestPort = port; }
  const QString &Host() const { return FHost; }
  int Port() const { return FPort; }
  const QString &UserName() const { return FUserName; }
  int DestPort() const { return FDestPort; }

  // Connects to Host:Port (unless the open session was made with the current
  // settings and is still alive), then listens on 127.0.0.1:LocalPort and
  // forwards to DestPort on Host, trying three ports from LocalPort upwards.
  // Raises EQuenbyError: the SSH layer's message when the session fails,
  // "Can not use SSH tunneling: bind listen port error." when no port could
  // be had.
  void OpenTunnel() override;
  // Stops the forwarding and closes the session; harmless when closed.
  void CloseTunnel() override;
  // Whether the forwarding is open on a session that is still up.
  bool IsConnected() const override;
  // The port the forwarding listens on, or will try first: 4217 at creation,
  // raised by one for each port that could not be had, never lowered.
  int LocalPort() const override { return FLocalPort; }
  void NextLocalPort() { ++FLocalPort; }

  // Who answers the host-key question for this tunnel. Without one, the hook
  // the window layer registers answers, in a windowed run only; otherwise an
  // unknown key is refused.
  void SetHostKeyQuestion(TSSHHostKeyQuestion question) { FHostKeyQuestion = std::move(question); }
  // Registered by the window layer at start-up: shows the confirmation box.
  static TSSHHostKeyQuestion &WindowHostKeyQuestion();
  // The text of the confirmation box for a key the store does not hold.
  static QString HostKeyQuestionText(const TSshHostKeyInfo &key);

  // GetAppConfigFolder() + "ssh_known_hosts".
  static QString KeyStorageFileName();
  const TKnownHostsStore &KeyStorage() const { return *FKeyStorage; }

  static constexpr int FirstLocalPort = 4217;
  static constexpr int ForwardingAttempts = 3;
  static constexpr int ConnectTimeoutMs = 15000;
  static constexpr int ChannelTimeoutMs = 15000;

private:
  class TKeyVerifier;
  // What the open session was made with; a tunnel is reused only for these.
  struct TOpenedWith {
    QString Host;
    int Port = 0;
    QString UserName;
    QString Password;
    int DestPort = 0;
    bool operator==(const TOpenedWith &) const = default;
  };

  TOpenedWith Requested() const;
  bool SessionReusable() const;
  void ConnectClient();
  void OpenForwarding();
  TSSHHostKeyQuestion ActiveHostKeyQuestion() const;

  std::unique_ptr<TSshClient> Client;
  std::unique_ptr<TKnownHostsStore> FKeyStorage;
  QString FHost;
  int FPort = 0;
  QString FUserName;
  QString FPassword; // plain text in memory, never logged
  int FLocalPort = FirstLocalPort;
  int FDestPort = 0;
  TOpenedWith OpenedWith;
  TSSHHostKeyQuestion FHostKeyQuestion;
};
