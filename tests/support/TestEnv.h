#pragma once
// Shared test helpers: temporary folders, the throwaway PostgreSQL server that
// scripts/test.sh starts, and a direct libpq line to it for fixtures and checks
// that must not depend on the code under test.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class QProcess;
struct pg_conn;

namespace testenv {

// A fresh folder removed when the object goes.
class TempDir {
public:
  TempDir();
  // Qt removes only names it can spell: those that are no UTF-8 go first.
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  QString Path() const { return FDir.path(); }
  QString File(const QString &name) const { return FDir.filePath(name); }

private:
  QTemporaryDir FDir;
};

// Connection values of the test server, from PGQ_TEST_*. Missing values fail
// the test (never skip it): a database test that does not run is a failure.
struct PgServer {
  QString host;
  int port = 0;
  QString user;
  QString password;
  QString database;
  static PgServer FromEnv();
};

// Connection values of the throwaway sshd that scripts/test.sh starts, from
// PGQ_SSH_*; dir is the server's folder (its host keys). Missing values fail
// the test (never skip it).
struct SshServer {
  QString host;
  int port = 0;
  QString user;
  QString password;
  QString dir;
  static SshServer FromEnv();
};

// A raw libpq connection for set-up and checks. Throws std::runtime_error.
class PgAdmin {
public:
  explicit PgAdmin(const QString &database = QString());
  // The test database reached on 127.0.0.1:port, as through a tunnel or relay.
  static PgAdmin OnLocalPort(int port);
  ~PgAdmin();
  PgAdmin(const PgAdmin &) = delete;
  PgAdmin &operator=(const PgAdmin &) = delete;

  void Exec(const QString &sql);
  // First column of the first row, or a null QByteArray for NULL / no row.
  QByteArray Value(const QString &sql);
  QList<QByteArray> Column(const QString &sql);
  // First column of the first row read in binary, so a bytea comes as its bytes.
  QByteArray BinaryValue(const QString &sql);
  // Inserts raw bytes as a bytea parameter into table.column with id.
  void InsertBytes(const QString &table, const QString &column, qint64 id, const QByteArray &data);

private:
  PgAdmin(const PgServer &server, const QString &database);

  pg_conn *FConn = nullptr;
};

// A schema of its own for each test suite, dropped afterwards. Derive a test
// fixture from it and use Schema() in SQL and options.
class PgSchemaTest : public ::testing::Test {
public:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  static const QString &Schema();
  static PgAdmin &Admin();

private:
  static QString FSchema;
  static std::unique_ptr<PgAdmin> FAdmin;
};

QByteArray RandomBytes(qint64 size, quint32 seed);
QByteArray ReadAll(const QString &path);
void WriteAll(const QString &path, const QByteArray &data);
QString Sha256Hex(const QByteArray &data);
// Current resident set size of this process in bytes (Linux /proc).
qint64 ResidentBytes();
// The largest resident set size of this process since the last reset, in
// bytes; the reset makes it the current size.
qint64 PeakResidentBytes();
void ResetPeakResidentBytes();
// How many times the file was put in place by a rename (an atomic replace)
// while the action ran, seen through inotify on its folder.
int CountReplacements(const QString &fileName, const std::function<void()> &action);
// Runs the built program (PGQ_PROGRAM) with arguments and no display.
struct RunResult {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};
RunResult RunProgram(const QStringList &args, const QString &workDir = QString(),
                     int timeoutMs = 300000);
// The same, calling whileRunning with the started process (to act on the run
// from outside: a signal, a server session ended) before waiting for its end.
RunResult RunProgramWhile(const QStringList &args, const QString &workDir,
                          const std::function<void(QProcess &)> &whileRunning,
                          int timeoutMs = 300000);
// Waits until condition holds, looking every few milliseconds; false when
// timeoutMs passed first.
bool WaitFor(const std::function<bool()> &condition, int timeoutMs = 60000);

} // namespace testenv
