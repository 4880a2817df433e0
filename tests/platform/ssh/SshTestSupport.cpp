#include "SshTestSupport.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace sshtest {

TPgLine::TPgLine(int port) {
  const testenv::PgServer pg = testenv::PgServer::FromEnv();
  const QByteArray portText = QByteArray::number(port), user = pg.user.toUtf8(),
                   password = pg.password.toUtf8(), database = pg.database.toUtf8();
  const char *keys[] = {"host",   "port",    "user",       "password",
                        "dbname", "sslmode", "gssencmode", "connect_timeout",
                        nullptr};
  // Matches keys index by index, both ending in nullptr as PQconnectdbParams expects; disabling
  // SSL and GSS encryption keeps libpq from negotiating them over the tunnel, and the 20 second
  // connect_timeout bounds a hung forwarding.
  const char *values[] = {"127.0.0.1",
                          portText.constData(),
                          user.constData(),
                          password.constData(),
                          database.constData(),
                          "disable",
                          "disable",
                          "20",
                          nullptr};
  FConn = PQconnectdbParams(keys, values, 0);
  if (PQstatus(FConn) != CONNECTION_OK) {
    // The message is copied before PQfinish, which frees the connection that owns the error text.
    const std::string message = PQerrorMessage(FConn);
    PQfinish(FConn);
    throw std::runtime_error("through the tunnel: " + message);
  }
}

TPgLine::~TPgLine() {
  PQfinish(FConn);
}

namespace {

// Takes over result: on any status but command-ok or tuples-ok it reads the connection's error,
// frees the result and throws, otherwise it hands the result back for the caller to clear; a null
// result from PQexec also fails here, as libpq reports it as a fatal error.
PGresult *Checked(pg_conn *conn, PGresult *result) {
  const auto status = PQresultStatus(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    const std::string message = PQerrorMessage(conn);
    PQclear(result);
    throw std::runtime_error(message);
  }
  return result;
}

} // namespace

QByteArray TPgLine::Value(const QString &sql) {
  PGresult *r = Checked(FConn, PQexec(FConn, sql.toUtf8().constData()));
  // First column of the first row in text form, or an empty array when there are no rows; "SELECT
  // 40 + 2" yields "42".
  const QByteArray value = PQntuples(r) > 0 ? QByteArray(PQgetvalue(r, 0, 0)) : QByteArray();
  PQclear(r);
  return value;
}

void TPgLine::Exec(const QString &sql) {
  PQclear(Checked(FConn, PQexec(FConn, sql.toUtf8().constData())));
}

void TPgLine::Store(const QString &table, const QByteArray &data) {
  const QByteArray sql =
      QStringLiteral("INSERT INTO %1 (data) VALUES ($1::bytea)").arg(table).toUtf8();
  const char *values[] = {data.constData()};
  // Format 1 sends the parameter as binary with an explicit length, so zero bytes and any other
  // byte values arrive unchanged; the table name is pasted into the SQL as given.
  const int lengths[] = {int(data.size())};
  const int formats[] = {1};
  PQclear(Checked(FConn,
                  PQexecParams(FConn, sql.constData(), 1, nullptr, values, lengths, formats, 0)));
}

QByteArray TPgLine::Load(const QString &table) {
  const QByteArray sql = QStringLiteral("SELECT data FROM %1").arg(table).toUtf8();
  // resultFormat 1 asks for binary results, so bytea comes back raw and PQgetlength gives its true
  // size even with embedded zero bytes.
  PGresult *r = Checked(
      FConn, PQexecParams(FConn, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 1));
  const QByteArray value =
      PQntuples(r) > 0 ? QByteArray(PQgetvalue(r, 0, 0), PQgetlength(r, 0, 0)) : QByteArray();
  PQclear(r);
  return value;
}

namespace {

int ListenLoopback(int port) {
  // SOCK_CLOEXEC keeps the socket out of child processes such as the ssh-keygen runs started
  // through QProcess.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(quint16(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // fd < 0 is tested first, so bind and listen are skipped on a failed socket; port 0 makes the
  // kernel choose, and LocalPort reads the choice back.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0 ||
      ::listen(fd, 8) < 0)
    throw std::runtime_error("test proxy cannot listen");
  return fd;
}

int LocalPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
  return ntohs(address.sin_port);
}

int ConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(quint16(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Copies what is readable from one socket to the other; false at the end.
bool Copy(int from, int to) {
  char buffer[65536];
  const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
  // Zero marks an orderly close by the peer and a negative value an error; both end the relay.
  if (n <= 0)
    return false;
  // send may write fewer bytes than asked, so it loops until all n are out; MSG_NOSIGNAL makes a
  // vanished peer return an error instead of raising SIGPIPE.
  for (ssize_t sent = 0; sent < n;) {
    const ssize_t w = ::send(to, buffer + sent, size_t(n - sent), MSG_NOSIGNAL);
    if (w <= 0)
      return false;
    sent += w;
  }
  return true;
}

} // namespace

TCutProxy::TCutProxy(int targetPort) : FTargetPort(targetPort) {
  FListener = ListenLoopback(0);
  FPort = LocalPort(FListener);
  // The thread starts last because Run reads FListener and FPort, which must be set by then.
  FThread = std::thread([this] { Run(); });
}

TCutProxy::~TCutProxy() {
  Cut();
}

void TCutProxy::Cut() {
  // A joined thread is no longer joinable, so a second Cut, such as the destructor's after an
  // explicit call, returns at once.
  if (!FThread.joinable())
    return;
  // The flag is set before the shutdown wakes Run's poll, so Run sees it and leaves instead of
  // accepting.
  FCut.store(true);
  ::shutdown(FListener, SHUT_RDWR);
  FThread.join();
  ::close(FListener);
}

void TCutProxy::Run() {
  pollfd wait{FListener, POLLIN, 0};
  // Short 50 ms polls let the flag be seen within about 50 ms even while no client connects.
  while (!FCut.load() && ::poll(&wait, 1, 50) == 0) {
  }
  if (FCut.load())
    return;
  const int client = ::accept(FListener, nullptr, nullptr);
  const int server = ConnectLoopback(FTargetPort);
  pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
  // If accept or the connect to the target failed, the loop is skipped and Run goes straight to
  // teardown.
  while (!FCut.load() && client >= 0 && server >= 0) {
    if (::poll(fds, 2, 50) <= 0)
      continue;
    // Any revents bit, including hang-up or error, triggers a Copy, and a Copy that hits the end
    // or an error ends the relay in that direction and the other.
    if ((fds[0].revents && !Copy(client, server)) || (fds[1].revents && !Copy(server, client)))
      break;
  }
  // A reset on both sides, as when a route dies and the far end gives up.
  const linger hard{1, 0};
  // An on-linger of zero seconds makes close discard unsent data and send a reset rather than an
  // orderly close.
  for (int fd : {client, server}) {
    if (fd < 0)
      continue;
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
  }
}

QByteArray RunTool(const QString &program, const QStringList &args) {
  QProcess process;
  process.start(program, args);
  // A run over 30 seconds or a nonzero exit code fails the test without aborting it, and the
  // caller gets an empty array.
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
  // simplified collapses the "type base64 comment" line to single spaces, so field 1 is the base64
  // text; a missing field gives an empty key.
  return QByteArray::fromBase64(file.readAll().simplified().split(' ').value(1));
}

QStringList ListeningAddresses(int port) {
  QStringList addresses;
  // /proc prints ports as four uppercase hex digits, so port 5432 is matched as "1538".
  const QString portHex = QStringLiteral("%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
  for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly))
      continue;
    for (const QByteArray &line : file.readAll().split('\n')) {
      const QList<QByteArray> fields = line.simplified().split(' ');
      // sl local_address rem_address st ...; state 0A is LISTEN
      if (fields.size() > 3 && fields[3] == "0A" && fields[1].endsWith(":" + portHex.toLatin1()))
        addresses.append(QString::fromLatin1(fields[1].left(fields[1].indexOf(':'))));
    }
  }
  return addresses;
}

// The port is free only at the moment of closing; another socket may take it before the caller
// uses it.
int FreePort() {
  const int fd = ListenLoopback(0);
  const int port = LocalPort(fd);
  ::close(fd);
  return port;
}

int ThreadCount() {
  // Each thread of the process has one directory under /proc/self/task.
  return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace sshtest
