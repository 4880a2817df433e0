#pragma once
// Helpers of the SSH layer's tests: a verifier that records what it is asked,
// a libpq line to PostgreSQL on any local port, a TCP relay that can be cut to
// play a lost network, and looks at the process's sockets and threads.

#include "platform/ssh/SshHostKey.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <thread>

struct pg_conn;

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

// A connection to the test PostgreSQL server's database at 127.0.0.1:port.
// Throws std::runtime_error.
class TPgLine {
public:
  explicit TPgLine(int port);
  ~TPgLine();
  TPgLine(const TPgLine &) = delete;
  TPgLine &operator=(const TPgLine &) = delete;

  QByteArray Value(const QString &sql);
  void Exec(const QString &sql);
  // Sends data as a binary bytea parameter and reads it back in binary.
  void Store(const QString &table, const QByteArray &data);
  QByteArray Load(const QString &table);

private:
  pg_conn *FConn = nullptr;
};

// Relays one TCP connection to 127.0.0.1:targetPort until Cut() drops both
// sides at once, as a network failure would.
class TCutProxy {
public:
  explicit TCutProxy(int targetPort);
  ~TCutProxy();
  int Port() const { return FPort; }
  void Cut();

private:
  void Run();

  int FListener = -1;
  int FPort = 0;
  int FTargetPort;
  std::atomic<bool> FCut{false};
  std::thread FThread;
};

// Runs a program and returns its standard output; fails the test on error.
QByteArray RunTool(const QString &program, const QStringList &args);
// "256 MD5:aa:bb:..." of ssh-keygen -l -E md5: the bits and the fingerprint.
void KeygenFacts(const QString &publicKeyFile, int &bits, QString &md5Fingerprint);
// The base64 key of an OpenSSH ".pub" file, decoded.
QByteArray PublicKeyBlob(const QString &publicKeyFile);

// Listening TCP sockets on the port, from /proc/net/tcp and /proc/net/tcp6,
// as "address" strings in the kernel's hexadecimal form.
QStringList ListeningAddresses(int port);
// A port no socket holds at the moment.
int FreePort();
int ThreadCount();

} // namespace sshtest
