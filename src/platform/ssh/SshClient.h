#pragma once
// An SSH client over libssh: connects with a timeout, checks the server's host
// key against a TKnownHostsStore before it authenticates (asking an
// ISshHostKeyVerifier about keys the store does not hold, refusing changed
// ones), logs on with a password, and forwards one local port through the
// session. An object is used from one thread; the forwarding's relay thread
// stays inside this layer.

#include "platform/ssh/SshLog.h"
#include "platform/ssh/SshTunnel.h"

#include <QString>
#include <memory>

class ISshHostKeyVerifier;
class TKnownHostsStore;
struct ssh_session_struct;
struct ssh_event_struct;

struct TSshConnectParams {
  QString Host;
  int Port = 22;
  QString UserName;
  QString Password;
  int ConnectTimeoutMs = 15000;
  // Host key algorithms to offer, comma-separated. Empty: the types stored for
  // the server first (so the server shows the key it showed before), then the
  // usual order.
  QString HostKeyAlgorithms;
};

class TSshClient {
public:
  TSshClient();
  ~TSshClient();
  TSshClient(const TSshClient &) = delete;
  TSshClient &operator=(const TSshClient &) = delete;

  // Closes any earlier session first. Throws EQuenbyError when the server
  // cannot be reached, its key is refused or not accepted, or the logon fails;
  // the client is then disconnected. An accepted unknown key is added to the
  // store before the password is sent.
  void Connect(const TSshConnectParams &params, const TKnownHostsStore &store,
               ISshHostKeyVerifier *verifier);
  // Closes the forwarding, then the session. Harmless when not connected.
  void Disconnect();
  // Whether the session is still up: pending traffic is read first, so a
  // server that has gone away shows here.
  bool IsConnected();
  const TSshConnectParams &Params() const { return FParams; }

  // Listens on 127.0.0.1:localPort (0 picks a free port) and relays every
  // connection to destHost:destPort as the SSH server resolves them. Throws
  // EQuenbyError, leaving the session connected, when the port cannot be had
  // (another socket holds it); the caller may try another port. A channel
  // the server does not open within channelOpenTimeoutMs closes its local
  // connection.
  void OpenForwarding(int localPort, const QString &destHost, int destPort,
                      int channelOpenTimeoutMs = 15000);
  // Stops relaying, closes the relayed connections and frees the port.
  void CloseForwarding();
  bool IsForwarding() const { return FTunnel != nullptr; }
  int ForwardingPort() const;
  TSshForwardingStats ForwardingStats() const;

  // Where the relay thread reports; set before OpenForwarding.
  void SetLogSink(TSshLogSink sink) { FLogSink = std::move(sink); }

private:
  struct TSessionDeleter {
    void operator()(ssh_session_struct *session) const;
  };
  struct TEventDeleter {
    void operator()(ssh_event_struct *event) const;
  };

  TSshConnectParams FParams;
  TSshLogSink FLogSink;
  std::unique_ptr<ssh_session_struct, TSessionDeleter> FSession;
  std::unique_ptr<ssh_event_struct, TEventDeleter> FEvent;
  std::unique_ptr<TSshTunnel> FTunnel;
};
