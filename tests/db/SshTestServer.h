#pragma once
// Helpers of the tunnel tests: the test sshd's own host keys, the sockets
// listening on a port, local ports held by sockets of the test, and a TCP
// relay to the sshd whose connections can be dropped as a lost network drops
// them.

#include "support/TestEnv.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <thread>

namespace sshtest {

// The decoded key of the test sshd's "ssh_host_<type>_key.pub".
QByteArray ServerKeyBlob(const testenv::SshServer &server, const QString &type);
// A key of the type that is not the server's (a fresh one, made by ssh-keygen).
QByteArray ImpostorKeyBlob(const QString &type);
// Lower-case hexadecimal byte pairs of the key's MD5, separated by ":".
QString Md5Fingerprint(const QByteArray &keyBlob);

// Local addresses listening on the port, as /proc/net/tcp{,6} writes them
// ("0100007F" is 127.0.0.1).
QStringList ListeningAddresses(int port);

// Holds 127.0.0.1 ports with listening sockets of its own until it goes. A port
// another process holds for a moment is waited for.
class THeldPorts {
public:
  explicit THeldPorts(QList<int> ports);
  ~THeldPorts();
  THeldPorts(const THeldPorts &) = delete;
  THeldPorts &operator=(const THeldPorts &) = delete;

private:
  QList<int> FSockets;
};

// Relays every connection made to Port() to 127.0.0.1:targetPort. Drop() resets
// the connections open now; later connections are relayed again.
class TDropProxy {
public:
  explicit TDropProxy(int targetPort);
  ~TDropProxy();
  TDropProxy(const TDropProxy &) = delete;
  TDropProxy &operator=(const TDropProxy &) = delete;

  int Port() const { return FPort; }
  void Drop() { FDrops.fetch_add(1); }
  int Accepted() const { return FAccepted.load(); }

private:
  void Run();

  int FListener = -1;
  int FPort = 0;
  int FTargetPort;
  std::atomic<bool> FStop{false};
  std::atomic<int> FDrops{0};
  std::atomic<int> FAccepted{0};
  std::thread FThread;
};

} // namespace sshtest
