#include "SshTestServer.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace sshtest {

namespace {

// A .pub line reads "type base64 comment". simplified() collapses the whitespace, and field 1 is
// decoded. A file with fewer than two fields gives an empty blob, because value(1) returns an
// empty array.
QByteArray PublicKeyFileBlob(const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("cannot read " + fileName.toStdString());
  return QByteArray::fromBase64(file.readAll().simplified().split(' ').value(1));
}

// Port and address are stored in network byte order, as bind and connect expect.
sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(quint16(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A listening socket on 127.0.0.1:port, or -1 when another socket listens
// there. Connections of an earlier listener still winding down do not count,
// as they do not for the tunnel's own socket.
int TryListen(int port) {
  // With port 0 the kernel picks a free port, which is how TDropProxy gets its own. The backlog is
  // 8 pending connections.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = Loopback(port);
  const int one = 1;
  if (fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
      ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
      ::listen(fd, 8) == 0)
    return fd;
  if (fd >= 0)
    ::close(fd);
  return -1;
}

// A blocking connect. On failure the socket is closed and -1 is returned, so callers only have to
// check the sign.
int ConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = Loopback(port);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
    return fd;
  if (fd >= 0)
    ::close(fd);
  return -1;
}

// Copies what is readable from one socket to the other; false at the end.
bool Copy(int from, int to) {
  // A single recv per call keeps the poll loop responsive. A return of 0 means an orderly close by
  // the peer and a negative one means an error; both end the pair.
  char buffer[65536];
  const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
  if (n <= 0)
    return false;
  // send may take only part of the data, so the loop resends the rest. MSG_NOSIGNAL turns a closed
  // peer into an error return instead of SIGPIPE.
  for (ssize_t sent = 0; sent < n;) {
    const ssize_t w = ::send(to, buffer + sent, size_t(n - sent), MSG_NOSIGNAL);
    if (w <= 0)
      return false;
    sent += w;
  }
  return true;
}

// A reset rather than an orderly close, as when a route dies.
void Reset(int fd) {
  // Linger on with a zero timeout makes close() send RST and discard unsent data.
  const linger hard{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ::close(fd);
}

} // namespace

// For type "ed25519" this reads dir + "/ssh_host_ed25519_key.pub".
QByteArray ServerKeyBlob(const testenv::SshServer &server, const QString &type) {
  return PublicKeyFileBlob(server.dir + "/ssh_host_" + type + "_key.pub");
}

QByteArray ImpostorKeyBlob(const QString &type) {
  testenv::TempDir dir;
  QProcess keygen;
  // -N "" gives the key an empty passphrase, so ssh-keygen needs no input. A run longer than 30 s,
  // or a nonzero exit, throws.
  keygen.start("ssh-keygen", {"-q", "-N", "", "-t", type, "-f", dir.File("impostor")});
  if (!keygen.waitForFinished(30000) || keygen.exitCode() != 0)
    throw std::runtime_error("ssh-keygen failed");
  return PublicKeyFileBlob(dir.File("impostor.pub"));
}

// toHex gives 32 lower-case characters for the 16 MD5 bytes; they are cut into 16 pairs joined by
// ":".
QString Md5Fingerprint(const QByteArray &keyBlob) {
  const QByteArray hex = QCryptographicHash::hash(keyBlob, QCryptographicHash::Md5).toHex();
  QStringList pairs;
  for (qsizetype i = 0; i < hex.size(); i += 2)
    pairs.append(QString::fromLatin1(hex.mid(i, 2)));
  return pairs.join(':');
}

QStringList ListeningAddresses(int port) {
  QStringList addresses;
  // The tables write ports as upper-case hex of at least four digits. Port 5432 becomes "1538" and
  // port 80 becomes "0050", matched as the suffix ":1538" of a field such as "0100007F:1538".
  const QByteArray portHex = QByteArray::number(port, 16).rightJustified(4, '0').toUpper();
  for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly))
      continue;
    for (const QByteArray &line : file.readAll().split('\n')) {
      const QList<QByteArray> fields = line.simplified().split(' ');
      // sl local_address rem_address st ...; state 0A is LISTEN
      if (fields.size() > 3 && fields[3] == "0A" && fields[1].endsWith(":" + portHex))
        addresses.append(QString::fromLatin1(fields[1].left(fields[1].indexOf(':'))));
    }
  }
  return addresses;
}

// The 60 s budget is shared by all the ports, not given to each one. A taken port is tried again
// every 100 ms, and the port that stays taken is named in the exception.
THeldPorts::THeldPorts(QList<int> ports) {
  QElapsedTimer timer;
  timer.start();
  for (int port : ports) {
    int fd = TryListen(port);
    while (fd < 0 && timer.elapsed() < 60000) {
      QThread::msleep(100);
      fd = TryListen(port);
    }
    if (fd < 0)
      throw std::runtime_error("port " + std::to_string(port) + " stays taken");
    FSockets.append(fd);
  }
}

THeldPorts::~THeldPorts() {
  for (int fd : FSockets)
    ::close(fd);
}

// getsockname reads back the port the kernel chose for port 0. The thread starts last, once
// FListener and FPort are set, because Run uses them.
TDropProxy::TDropProxy(int targetPort) : FTargetPort(targetPort) {
  FListener = TryListen(0);
  if (FListener < 0)
    throw std::runtime_error("test proxy cannot listen");
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(FListener, reinterpret_cast<sockaddr *>(&address), &length);
  FPort = ntohs(address.sin_port);
  FThread = std::thread([this] { Run(); });
}

// The thread sees FStop within one 50 ms poll timeout. The listener is closed only after the join,
// so Run never polls a closed descriptor.
TDropProxy::~TDropProxy() {
  FStop.store(true);
  FThread.join();
  ::close(FListener);
}

void TDropProxy::Run() {
  struct TPair {
    int client;
    int server;
  };
  std::vector<TPair> pairs;
  int dropsSeen = 0;
  while (!FStop.load()) {
    // Only a change of the count matters, so several Drop() calls between two loops cause a single
    // reset of all pairs.
    if (FDrops.load() != dropsSeen) {
      dropsSeen = FDrops.load();
      for (const TPair &pair : pairs) {
        Reset(pair.client);
        Reset(pair.server);
      }
      pairs.clear();
    }
    // Layout of fds: index 0 is the listener, and pair i sits at 1+2i (client) and 2+2i (server).
    // Pair 1 uses fds[3] and fds[4].
    std::vector<pollfd> fds{{FListener, POLLIN, 0}};
    for (const TPair &pair : pairs) {
      fds.push_back({pair.client, POLLIN, 0});
      fds.push_back({pair.server, POLLIN, 0});
    }
    // A timeout or an error skips straight back to the loop test, so FStop and FDrops are looked
    // at again at least every 50 ms.
    if (::poll(fds.data(), nfds_t(fds.size()), 50) <= 0)
      continue;
    for (size_t i = 0; i < pairs.size(); ++i) {
      const TPair pair = pairs[i];
      // Any revents counts, hangups and errors included; Copy then returns false. Because of the
      // short-circuit, a failed client side skips the server side.
      if ((fds[1 + 2 * i].revents && !Copy(pair.client, pair.server)) ||
          (fds[2 + 2 * i].revents && !Copy(pair.server, pair.client))) {
        ::close(pair.client);
        ::close(pair.server);
        // The pair is marked rather than erased, so the indexes into fds stay aligned for the rest
        // of this loop.
        pairs[i] = {-1, -1};
      }
    }
    std::erase_if(pairs, [](const TPair &pair) { return pair.client < 0; });
    // Accepting after the copies means a new pair is never looked up in fds entries that were
    // built without it.
    if (fds[0].revents) {
      const int client = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
      // The target is dialled only for an accepted client. When the target refuses, the client is
      // closed, and FAccepted counts only connections that were relayed.
      const int server = client >= 0 ? ConnectLoopback(FTargetPort) : -1;
      if (server >= 0) {
        pairs.push_back({client, server});
        FAccepted.fetch_add(1);
      } else if (client >= 0) {
        ::close(client);
      }
    }
  }
  // On stop the remaining pairs are closed in order, not reset.
  for (const TPair &pair : pairs) {
    ::close(pair.client);
    ::close(pair.server);
  }
}

} // namespace sshtest
