/*
 * Implements the SSH test helpers declared in the header: running ssh-keygen and reading keys and
 * MD5 fingerprints, reading the kernel's TCP tables, and plain loopback sockets, on which
 * THeldPorts and TDropProxy are built. TDropProxy's thread blocks in poll on an eventfd, its
 * listener and both sockets of each relayed pair. The test thread sets FStop or raises FDropsAsked
 * under FMutex and then writes the eventfd; the thread reads those under the same mutex, and Drop
 * sleeps on FDropped until FDropsDone catches up.
 */
#include "SshTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace sshtest {

QByteArray RunTool(const QString &program, const QStringList &args) {
  QProcess process;
  process.start(program, args);
  // A tool that cannot start, runs past 30 seconds or exits nonzero fails the test and yields an
  // empty array, so a caller that parses the output finds nothing in it.
  if (!process.waitForFinished(30000) || process.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString()
                  << " failed: " << process.readAllStandardError().toStdString();
    return {};
  }
  return process.readAllStandardOutput();
}

void KeygenFacts(const QString &publicKeyFile, int &bits, QString &md5Fingerprint) {
  const QString out =
      QString::fromUtf8(RunTool("ssh-keygen", {"-l", "-E", "md5", "-f", publicKeyFile}));
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("\\A(\\d+) MD5:([0-9a-f:]+) ")).match(out);
  ASSERT_TRUE(m.hasMatch()) << out.toStdString();
  bits = m.captured(1).toInt();
  md5Fingerprint = m.captured(2);
}

QByteArray PublicKeyBlob(const QString &publicKeyFile) {
  QFile file(publicKeyFile);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("cannot read " + publicKeyFile.toStdString());
  // simplified trims the newline and collapses blanks, so the line splits into type, base64 and
  // comment; value(1) is an empty array when there is no second field, and that decodes to an
  // empty blob.
  return QByteArray::fromBase64(file.readAll().simplified().split(' ').value(1));
}

QString ServerKeyFile(const testenv::SshServer &server, const QString &type) {
  return server.dir + "/ssh_host_" + type + "_key.pub";
}

QByteArray ServerKeyBlob(const testenv::SshServer &server, const QString &type) {
  return PublicKeyBlob(ServerKeyFile(server, type));
}

QByteArray ImpostorKeyBlob(const QString &type) {
  testenv::TempDir dir;
  // -N "" gives the key no passphrase and -q silences ssh-keygen; both key files sit in dir, which
  // is removed when this function returns, after the public key has been read.
  RunTool("ssh-keygen", {"-q", "-N", "", "-t", type, "-f", dir.File("impostor")});
  return PublicKeyBlob(dir.File("impostor.pub"));
}

QString Md5Fingerprint(const QByteArray &keyBlob) {
  const QByteArray hex = QCryptographicHash::hash(keyBlob, QCryptographicHash::Md5).toHex();
  QStringList pairs;
  // Two hex characters per byte: the 16-byte MD5 gives 32 characters, joined as 16 pairs.
  for (qsizetype i = 0; i < hex.size(); i += 2)
    pairs.append(QString::fromLatin1(hex.mid(i, 2)));
  return pairs.join(':');
}

QStringList ListeningAddresses(int port) {
  QStringList addresses;
  // The tables write the port as upper-case hexadecimal in four digits: port 22 gives "16", padded
  // to "0016" and matched as the suffix ":0016" of the local address.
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

int FreePort() {
  // Port 0 makes the system pick the port; the socket is closed at once, so the port is known free
  // only at that moment.
  const int fd = ListenLoopback(0);
  if (fd < 0)
    throw std::runtime_error("no free local port");
  const int port = LocalPort(fd);
  ::close(fd);
  return port;
}

int ThreadCount() {
  // Each thread of the process has a directory under /proc/self/task, so counting the directories
  // counts the threads.
  return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(quint16(port));
  // Port and address go into network byte order, as bind and connect expect.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Copies what is readable from one socket to the other; false at the end.
bool Copy(int from, int to) {
  char buffer[65536];
  // recv returns 0 when the peer has closed and a negative value on error; both end the pair.
  const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
  if (n <= 0)
    return false;
  // send may write fewer bytes than asked, so the loop resends from the offset until all n are
  // through; MSG_NOSIGNAL turns a closed peer into a failed send instead of SIGPIPE.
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
  // Lingering on with a zero timeout makes close discard unsent data and send a reset instead of a
  // FIN.
  const linger hard{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ::close(fd);
}

} // namespace

int ListenLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = Loopback(port);
  // A fixed port is free once no socket listens there, whatever connections of
  // an earlier listener are still winding down, as it is for the tunnel's own
  // socket; a port the system picks is a fresh one anyway.
  const int one = 1;
  // For port 0 the short-circuit skips SO_REUSEADDR; any failed step falls through with the
  // descriptor still open.
  if (fd >= 0 && (port == 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0) &&
      ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
      ::listen(fd, 8) == 0)
    return fd;
  // The descriptor is closed on every failure, so the caller receives either a listening socket or
  // -1.
  if (fd >= 0)
    ::close(fd);
  return -1;
}

int LocalPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
  // ntohs turns the bound port back into host order.
  return ntohs(address.sin_port);
}

int ConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = Loopback(port);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
    return fd;
  if (fd >= 0)
    ::close(fd);
  return -1;
}

THeldPorts::THeldPorts(QList<int> ports) {
  QElapsedTimer timer;
  timer.start();
  for (int port : ports) {
    int fd = ListenLoopback(port);
    // The timer starts once for all ports, so the 60-second budget is shared: a port waited on
    // long leaves less time for the ones after it.
    while (fd < 0 && timer.elapsed() < 60000) {
      QThread::msleep(100);
      fd = ListenLoopback(port);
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

TDropProxy::TDropProxy(int targetPort) : FTargetPort(targetPort) {
  FListener = ListenLoopback(0);
  // The eventfd is the only way to interrupt the thread, which otherwise blocks in poll with no
  // timeout.
  FWake = ::eventfd(0, EFD_CLOEXEC);
  if (FListener < 0 || FWake < 0)
    throw std::runtime_error("test proxy cannot listen");
  FPort = LocalPort(FListener);
  // The thread starts last, once FListener, FWake and FPort are set, since Run reads them.
  FThread = std::thread([this] { Run(); });
}

TDropProxy::~TDropProxy() {
  {
    // FStop is set under the mutex before the wake, so the thread that reads the eventfd sees it;
    // the join comes before the descriptors are closed so the thread never polls a closed one.
    const std::lock_guard lock(FMutex);
    FStop = true;
  }
  Wake();
  FThread.join();
  ::close(FWake);
  ::close(FListener);
}

void TDropProxy::Drop() {
  std::unique_lock lock(FMutex);
  // Each call takes a number and waits until FDropsDone reaches it: two callers asking 1 and 2 are
  // both released when one pass sets FDropsDone to 2. wait releases the mutex while it sleeps,
  // letting Run take it.
  const int asked = ++FDropsAsked;
  Wake();
  FDropped.wait(lock, [&] { return FDropsDone >= asked; });
}

void TDropProxy::Wake() {
  // eventfd_write adds to a counter, so several wakes before the thread reads merge into one
  // readable event.
  const eventfd_t one = 1;
  ::eventfd_write(FWake, one);
}

void TDropProxy::Run() {
  struct TPair {
    int client;
    int server;
  };
  std::vector<TPair> pairs;
  for (;;) {
    // Index 0 is the wake, 1 the listener, then 2+2i and 3+2i the client and server of pair i; the
    // copy loop relies on this layout. The list is rebuilt each pass since pairs change.
    std::vector<pollfd> fds{{FWake, POLLIN, 0}, {FListener, POLLIN, 0}};
    for (const TPair &pair : pairs) {
      fds.push_back({pair.client, POLLIN, 0});
      fds.push_back({pair.server, POLLIN, 0});
    }
    // No timeout; a failed poll, such as one interrupted by a signal, is simply retried.
    if (::poll(fds.data(), nfds_t(fds.size()), -1) <= 0)
      continue;
    // The wake is served alone and the pass ends there: other ready descriptors stay ready and are
    // seen by the next poll.
    if (fds[0].revents) {
      eventfd_t count = 0;
      ::eventfd_read(FWake, &count);
      const std::lock_guard lock(FMutex);
      if (FStop)
        break;
      // Counters instead of a flag: every drop asked before this read is served by one reset of
      // all pairs.
      if (FDropsDone != FDropsAsked) {
        for (const TPair &pair : pairs) {
          Reset(pair.client);
          Reset(pair.server);
        }
        pairs.clear();
        FDropsDone = FDropsAsked;
        FDropped.notify_all();
      }
      continue;
    }
    for (size_t i = 0; i < pairs.size(); ++i) {
      const TPair pair = pairs[i];
      // Any reported event, hangup or error included, leads to a Copy; a failure in either
      // direction closes both sockets. Pairs are only marked here and erased after the loop so
      // that index i still matches the fds layout.
      if ((fds[2 + 2 * i].revents && !Copy(pair.client, pair.server)) ||
          (fds[3 + 2 * i].revents && !Copy(pair.server, pair.client))) {
        ::close(pair.client);
        ::close(pair.server);
        pairs[i] = {-1, -1};
      }
    }
    std::erase_if(pairs, [](const TPair &pair) { return pair.client < 0; });
    if (fds[1].revents) {
      const int client = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
      // The target is connected on this thread before the pair is added; if it refuses, the
      // accepted client is closed and not counted in FAccepted.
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
