#pragma once
// One local port forwarding over an SSH session: a socket listening on
// 127.0.0.1 and a relay thread that opens a direct-tcpip channel for every
// accepted connection and pumps both directions. libssh sessions are not
// thread-safe, so from construction until Close the session belongs to the
// relay thread alone. TSshClient owns the tunnel; nothing above this layer
// sees it or its thread.

#include "platform/ssh/SshLog.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <thread>

struct ssh_session_struct;
struct ssh_event_struct;
class TSshRelay;

struct TSshForwardingStats {
  qint64 Accepted = 0;      // local connections accepted
  qint64 Active = 0;        // local connections open now
  qint64 FailedOpens = 0;   // channels the server refused or that timed out
  qint64 BytesToRemote = 0; // from local connections into channels
  qint64 BytesToLocal = 0;  // from channels to local connections
};

class TSshTunnel {
public:
  // Listens on 127.0.0.1:localPort (0 picks a free port) and starts relaying to
  // destHost:destPort, as the SSH server resolves them. Throws EQuenbyError
  // when the port cannot be had; the session is then left untouched.
  TSshTunnel(ssh_session_struct *session, ssh_event_struct *event, int localPort,
             const QString &destHost, int destPort, int channelOpenTimeoutMs, TSshLogSink logSink);
  ~TSshTunnel();
  TSshTunnel(const TSshTunnel &) = delete;
  TSshTunnel &operator=(const TSshTunnel &) = delete;

  // Stops the relay, closes every relayed connection and the listening
  // socket, and hands the session back. Harmless when already closed.
  void Close();

  int LocalPort() const { return FLocalPort; }
  bool IsSessionAlive() const;
  TSshForwardingStats Stats() const;

private:
  ssh_session_struct *FSession;
  int FLocalPort = 0;
  std::unique_ptr<TSshRelay> FRelay;
  std::thread FThread;
};
