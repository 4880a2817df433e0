/*
 * Gives the tests their own temporary folders, a direct libpq connection to the test server, and a
 * schema for each suite. It also runs the built program headless and measures memory and file
 * replacements. Every value for the server comes from PGQ_TEST_* through PgServer::FromEnv. Errors
 * throw std::runtime_error, so a database test fails rather than being skipped.
 */
#include "TestEnv.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>
#include <cstdio>
#include <ftw.h>
#include <libpq-fe.h>
#include <stdexcept>
#include <sys/inotify.h>
#include <unistd.h>

namespace testenv {

TempDir::TempDir() : FDir(QDir::tempPath() + "/pgq-test-XXXXXX") {
  // The "XXXXXX" becomes a unique suffix. A folder that cannot be made throws at once.
  if (!FDir.isValid())
    throw std::runtime_error("cannot create a temporary folder");
}

namespace {

int RemoveIfNoUtf8(const char *path, const struct stat *, int, struct FTW *) {
  // The whole path is tested, so anything below a non-UTF-8 folder goes too. Returning 0 keeps the
  // walk going.
  if (!QByteArray(path).isValidUtf8())
    ::remove(path);
  return 0;
}

} // namespace

TempDir::~TempDir() {
  // Depth first: a folder whose name is no UTF-8 is emptied before it goes.
  ::nftw(QFile::encodeName(FDir.path()).constData(), RemoveIfNoUtf8, 16, FTW_DEPTH | FTW_PHYS);
}

PgServer PgServer::FromEnv() {
  PgServer s;
  s.host = qEnvironmentVariable("PGQ_TEST_HOST");
  s.port = qEnvironmentVariableIntValue("PGQ_TEST_PORT");
  s.user = qEnvironmentVariable("PGQ_TEST_USER");
  s.password = qEnvironmentVariable("PGQ_TEST_PASSWORD");
  s.database = qEnvironmentVariable("PGQ_TEST_DB");
  // A missing or non-numeric port reads as 0. An empty password or database is allowed.
  if (s.host.isEmpty() || s.port == 0 || s.user.isEmpty())
    throw std::runtime_error("PGQ_TEST_HOST/PORT/USER are not set: run the tests through "
                             "scripts/test.sh, which starts the test server");
  return s;
}

SshServer SshServer::FromEnv() {
  SshServer s;
  s.host = qEnvironmentVariable("PGQ_SSH_HOST");
  s.port = qEnvironmentVariableIntValue("PGQ_SSH_PORT");
  s.user = qEnvironmentVariable("PGQ_SSH_USER");
  s.password = qEnvironmentVariable("PGQ_SSH_PASSWORD");
  s.dir = qEnvironmentVariable("PGQ_SSH_DIR");
  if (s.host.isEmpty() || s.port == 0 || s.user.isEmpty() || s.dir.isEmpty())
    throw std::runtime_error("PGQ_SSH_HOST/PORT/USER/PASSWORD/DIR are not set: run the tests "
                             "through scripts/test.sh, which starts the test sshd");
  return s;
}

PgAdmin::PgAdmin(const QString &database) : PgAdmin(PgServer::FromEnv(), database) {}

PgAdmin PgAdmin::OnLocalPort(int port) {
  PgServer s = PgServer::FromEnv();
  s.host = QStringLiteral("127.0.0.1");
  s.port = port;
  // The user, password and database still come from the environment; the empty database picks
  // PGQ_TEST_DB.
  return PgAdmin(s, QString());
}

PgAdmin::PgAdmin(const PgServer &s, const QString &database) {
  // The byte arrays stay alive in locals so the constData pointers hold through PQconnectdbParams.
  const QByteArray host = s.host.toUtf8(), port = QByteArray::number(s.port),
                   user = s.user.toUtf8(), pw = s.password.toUtf8(),
                   db = (database.isEmpty() ? s.database : database).toUtf8();
  const char *keys[] = {"host",
                        "port",
                        "user",
                        "password",
                        "dbname",
                        "sslmode",
                        "gssencmode",
                        "connect_timeout",
                        "client_encoding",
                        nullptr};
  const char *vals[] = {host.constData(), port.constData(), user.constData(), pw.constData(),
                        db.constData(),   "disable",        "disable",        "20",
                        "UTF8",           nullptr};
  // The final 0 makes libpq take dbname literally, never as a connection string.
  FConn = PQconnectdbParams(keys, vals, 0);
  if (PQstatus(FConn) != CONNECTION_OK) {
    // The message is copied before PQfinish frees the connection that owns it.
    std::string msg = PQerrorMessage(FConn);
    PQfinish(FConn);
    FConn = nullptr;
    throw std::runtime_error("test server: " + msg);
  }
  // Hides notices such as the ones DROP ... IF EXISTS prints. The result is freed unchecked.
  PQclear(PQexec(FConn, "SET client_min_messages = warning"));
}

PgAdmin::~PgAdmin() {
  if (FConn)
    PQfinish(FConn);
}

static PGresult *checked(pg_conn *conn, PGresult *r, const QString &sql) {
  const auto st = PQresultStatus(r);
  // Any other status, including libpq's fatal error for a null result, frees the result and throws
  // with the SQL. On success the caller owns the result.
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
    std::string msg = PQerrorMessage(conn);
    PQclear(r);
    throw std::runtime_error("test SQL failed: " + sql.toStdString() + ": " + msg);
  }
  return r;
}

void PgAdmin::Exec(const QString &sql) {
  PQclear(checked(FConn, PQexec(FConn, sql.toUtf8().constData()), sql));
}

// The first column of the first row, or a null QByteArray; frees the result.
static QByteArray firstValue(PGresult *r) {
  QByteArray out;
  if (PQntuples(r) > 0 && PQnfields(r) > 0 && !PQgetisnull(r, 0, 0))
    out = QByteArray(PQgetvalue(r, 0, 0), PQgetlength(r, 0, 0));
  PQclear(r);
  return out;
}

QByteArray PgAdmin::Value(const QString &sql) {
  return firstValue(checked(FConn, PQexec(FConn, sql.toUtf8().constData()), sql));
}

QByteArray PgAdmin::BinaryValue(const QString &sql) {
  return firstValue(checked(
      FConn,
      PQexecParams(FConn, sql.toUtf8().constData(), 0, nullptr, nullptr, nullptr, nullptr, 1),
      sql));
}

QList<QByteArray> PgAdmin::Column(const QString &sql) {
  PGresult *r = checked(FConn, PQexec(FConn, sql.toUtf8().constData()), sql);
  QList<QByteArray> out;
  for (int i = 0; i < PQntuples(r); ++i)
    out << (PQgetisnull(r, i, 0) ? QByteArray()
                                 : QByteArray(PQgetvalue(r, i, 0), PQgetlength(r, i, 0)));
  PQclear(r);
  return out;
}

void PgAdmin::InsertBytes(const QString &table, const QString &column, qint64 id,
                          const QByteArray &data) {
  const QString sql =
      QString("INSERT INTO %1 (id, %2) VALUES ($1::bigint, $2::bytea)").arg(table, column);
  const QByteArray idText = QByteArray::number(id);
  const char *values[] = {idText.constData(), data.constData()};
  // The id goes as text (its length is ignored), the data in binary with its exact size, so any
  // byte passes.
  const int lengths[] = {0, int(data.size())};
  const int formats[] = {0, 1};
  PQclear(checked(
      FConn, PQexecParams(FConn, sql.toUtf8().constData(), 2, nullptr, values, lengths, formats, 0),
      sql));
}

// Shared by every fixture derived from PgSchemaTest, and set anew as each suite starts.
QString PgSchemaTest::FSchema;
std::unique_ptr<PgAdmin> PgSchemaTest::FAdmin;

void PgSchemaTest::SetUpTestSuite() {
  FAdmin = std::make_unique<PgAdmin>();
  // The process id keeps test programs running against one server apart, and the random part keeps
  // the suites of one program apart, e.g. "t_4321_57".
  FSchema = QString("t_%1_%2")
                .arg(QCoreApplication::applicationPid())
                .arg(QRandomGenerator::global()->generate() % 1000000);
  FAdmin->Exec(QString("CREATE SCHEMA %1").arg(FSchema));
}

void PgSchemaTest::TearDownTestSuite() {
  // FAdmin is null when the set-up failed to connect. CASCADE drops everything the suite made in
  // the schema.
  if (FAdmin)
    FAdmin->Exec(QString("DROP SCHEMA IF EXISTS %1 CASCADE").arg(FSchema));
  FAdmin.reset();
}

const QString &PgSchemaTest::Schema() {
  return FSchema;
}
PgAdmin &PgSchemaTest::Admin() {
  return *FAdmin;
}

QByteArray RandomBytes(qint64 size, quint32 seed) {
  QRandomGenerator gen(seed);
  QByteArray out(size, Qt::Uninitialized);
  qint64 i = 0;
  // The same seed and size always give the same bytes. Whole words are copied in native byte
  // order; for size 10, two words fill 8 bytes and the last 2 are done one at a time.
  for (; i + 4 <= size; i += 4) {
    const quint32 v = gen.generate();
    memcpy(out.data() + i, &v, 4);
  }
  for (; i < size; ++i)
    out[i] = char(gen.generate() & 0xff);
  return out;
}

QByteArray ReadAll(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw std::runtime_error("cannot read " + path.toStdString());
  return f.readAll();
}

void WriteAll(const QString &path, const QByteArray &data) {
  // Makes any missing parent folders first. A short write throws like a failed open.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
    throw std::runtime_error("cannot write " + path.toStdString());
}

QString Sha256Hex(const QByteArray &data) {
  return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

qint64 ResidentBytes() {
  QFile f("/proc/self/statm");
  if (!f.open(QIODevice::ReadOnly))
    return -1;
  const QList<QByteArray> parts = f.readAll().split(' ');
  // The second field counts resident pages, taken here as 4096 bytes each; -1 when unreadable.
  return parts.size() > 1 ? parts[1].toLongLong() * 4096 : -1;
}

qint64 PeakResidentBytes() {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
  return -1;
}

void ResetPeakResidentBytes() {
  QFile f("/proc/self/clear_refs");
  // Writing "5" to clear_refs makes the kernel reset the peak size. A failed open is ignored.
  if (f.open(QIODevice::WriteOnly))
    f.write("5");
}

int CountReplacements(const QString &fileName, const std::function<void()> &action) {
  const QFileInfo info(fileName);
  // Moves from the temporary names are watched too: the kernel folds an event
  // into an identical one just before it, and replacing the same file again
  // and again would read as one replacement.
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0 || inotify_add_watch(fd, QFile::encodeName(info.absolutePath()).constData(),
                                  IN_MOVED_FROM | IN_MOVED_TO) < 0) {
    if (fd >= 0)
      close(fd);
    throw std::runtime_error("cannot watch the folder with inotify");
  }
  // The events queue up while the action runs and are read only after it returns.
  action();
  int count = 0;
  alignas(inotify_event) char buffer[64 * 1024];
  // IN_NONBLOCK makes read fail once the queue is empty, which ends the loop.
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    for (char *at = buffer; at < buffer + n;) {
      const auto *event = reinterpret_cast<const inotify_event *>(at);
      if ((event->mask & IN_MOVED_TO) && event->len > 0 &&
          QFile::decodeName(event->name) == info.fileName())
        ++count;
      // Each record is a header followed by len bytes of name.
      at += sizeof(inotify_event) + event->len;
    }
  }
  close(fd);
  return count;
}

RunResult RunProgram(const QStringList &args, const QString &workDir, int timeoutMs) {
  return RunProgramWhile(args, workDir, {}, timeoutMs);
}

RunResult RunProgramWhile(const QStringList &args, const QString &workDir,
                          const std::function<void(QProcess &)> &whileRunning, int timeoutMs) {
  const QString program = qEnvironmentVariable("PGQ_PROGRAM");
  if (program.isEmpty())
    throw std::runtime_error("PGQ_PROGRAM is not set");
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Without these variables the program cannot open a window.
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.remove("QT_QPA_PLATFORM");
  p.setProcessEnvironment(env);
  if (!workDir.isEmpty())
    p.setWorkingDirectory(workDir);
  p.start(program, args);
  if (whileRunning && p.waitForStarted())
    whileRunning(p);
  RunResult r;
  // A run past the timeout is killed and gives -2; since a process that never started does not
  // finish either, it gives -2 too. A crash gives -3.
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    r.exitCode = -2;
  } else {
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
  }
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

bool WaitFor(const std::function<bool()> &condition, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  // A condition that already holds returns at once. The thread only sleeps and runs no event loop,
  // so the condition must change by some other means.
  while (!condition()) {
    if (timer.elapsed() > timeoutMs)
      return false;
    QThread::msleep(5);
  }
  return true;
}

} // namespace testenv
