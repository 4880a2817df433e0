#pragma once
// Helpers of the tests that open SSH sessions: the test sshd's host keys and
// what ssh-keygen says of them, a verifier that records what it is asked, looks
// at the process's sockets and threads, local ports held by the test, and a TCP
// relay whose connections can be dropped as a lost network drops them.

#include "platform/ssh/SshHostKey.h"
#include "support/TestEnv.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace sshtest {

class TRecordingVerifier : public ISshHostKeyVerifier {
public:
  explicit TRecordingVerifier(bool accept) : FAccept(accept) {}
  bool ConfirmHostKey(const TSshHostKeyInfo &key) override {
    Asked.append(key);
    return FAccept;
  }
  void HostKeyRefused(const TSshHostKeyInfo &key) override { Refused.append(key); }

  QList<TSshHostKeyInfo> Asked;
  QList<TSshHostKeyInfo> Refused;

private:
  bool FAccept;
};

// Runs a program and returns its standard output; fails the test on error.
QByteArray RunTool(const QString &program, const QStringList &args);
// "256 MD5:aa:bb:..." of ssh-keygen -l -E md5: the bits and the fingerprint.
void KeygenFacts(const QString &publicKeyFile, int &bits, QString &md5Fingerprint);
// The base64 key of an OpenSSH ".pub" file, decoded.
QByteArray PublicKeyBlob(const QString &publicKeyFile);
// The test sshd's "ssh_host_<type>_key.pub", and the key in it.
QString ServerKeyFile(const testenv::SshServer &server, const QString &type);
QByteArray ServerKeyBlob(const testenv::SshServer &server, const QString &type);
// A key of the type that is not the server's (a fresh one, made by ssh-keygen).
QByteArray ImpostorKeyBlob(const QString &type);
// Lower-case hexadecimal byte pairs of the key's MD5, separated by ":".
QString Md5Fingerprint(const QByteArray &keyBlob);

// Local addresses listening on the port, as /proc/net/tcp{,6} writes them
// ("0100007F" is 127.0.0.1).
QStringList ListeningAddresses(int port);
// A port no socket holds at the moment.
int FreePort();
int ThreadCount();

// A socket listening on 127.0.0.1:port (0: a port the system picks), or -1.
int ListenLoopback(int port);
// The port a socket is bound to.
int LocalPort(int fd);
// A socket connected to 127.0.0.1:port, or -1.
int ConnectLoopback(int port);

// Polls until the condition holds; false when it did not within the time.
template <typename Condition> bool WaitFor(Condition condition, int timeoutMs = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs)
      return false;
    QThread::msleep(20);
  }
  return true;
}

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

// Relays every connection made to Port() to 127.0.0.1:targetPort, on a thread
// of its own.
class TDropProxy {
public:
  explicit TDropProxy(int targetPort);
  ~TDropProxy();
  TDropProxy(const TDropProxy &) = delete;
  TDropProxy &operator=(const TDropProxy &) = delete;

  int Port() const { return FPort; }
  // Resets both sides of the connections relayed now, as when a route dies,
  // and returns once they are reset. Later connections are relayed again.
  void Drop();
  // Connections relayed so far.
  int Accepted() const { return FAccepted.load(); }

private:
  void Run();
  void Wake();

  int FListener = -1;
  int FWake = -1;
  int FPort = 0;
  int FTargetPort;
  std::atomic<int> FAccepted{0};
  std::mutex FMutex;
  std::condition_variable FDropped;
  int FDropsAsked = 0;
  int FDropsDone = 0;
  bool FStop = false;
  std::thread FThread;
};

} // namespace sshtest
