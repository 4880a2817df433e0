// The built program: a run with any argument never needs a display; one that
// cannot log on ends with a failing status and the reason on standard error.

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testenv;

TEST(ProgramTest, CommandLineRunNeedsNoDisplay) {
  TempDir dir;
  for (const QStringList &args :
       {QStringList{"logfile=" + dir.File("run.log")}, QStringList{"-l", "en"}}) {
    const RunResult r = RunProgram(args, dir.Path(), 60000);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Can not logon Source DB, no cmd params, no ini values."))
        << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
  }
}

// A run with arguments that cannot even start (here: config.ini, read at
// start-up, is a folder) says why on standard error and fails, waiting for no one.
TEST(ProgramTest, StartFailureWithArgumentsGoesToStandardError) {
  TempDir dir;
  const QString configIni = qEnvironmentVariable("XDG_CONFIG_HOME") + "/PGQuenby/config.ini";
  ASSERT_TRUE(QDir().mkpath(configIni));
  const RunResult r = RunProgram({"logfile=" + dir.File("run.log")}, dir.Path(), 60000);
  QDir(configIni).removeRecursively();
  EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
  EXPECT_TRUE(r.err.startsWith("PGQuenby: could not start: ")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("config.ini")) << r.err.toStdString();
  EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
}

namespace {

QStringList ErrLines(const RunResult &r) {
  QStringList lines = QString::fromUtf8(r.err).split('\n');
  if (lines.endsWith(QString()))
    lines.removeLast();
  return lines;
}

void ExpectAllNamed(const RunResult &r) {
  for (const QString &line : ErrLines(r))
    EXPECT_TRUE(line.startsWith("PGQuenby: ")) << line.toStdString();
}

} // namespace

// Without arguments and without a display there is no window to show: one
// line says how to run without one, before Qt would abort.
TEST(ProgramTest, NoArgumentsAndNoDisplayPointToTheCommandLine) {
  const RunResult r = RunProgram({}, QString(), 60000);
  EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
  ASSERT_EQ(ErrLines(r).size(), 1) << r.err.toStdString();
  EXPECT_TRUE(r.err.startsWith("PGQuenby: no display")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("task=job.elt logfile=run.log")) << r.err.toStdString();
  EXPECT_TRUE(r.out.isEmpty());
}

// A name the run does not know ends it before anything else happens, naming
// the argument and every accepted name, on standard error and in the log.
TEST(ProgramTest, UnknownArgumentsEndTheRun) {
  const struct {
    QStringList args;
    const char *named;
  } cases[] = {
      {{"user=dba", "server=127.0.0.1"}, "user"},
      {{"taks=job.elt"}, "taks"},
      {{"task=a.elt", "--task=x"}, "--task"},
      {{"--help"}, "--help"},
      {{"task=a.elt", "-l"}, "-l"}, // a language switch needs its value
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    TempDir dir;
    const RunResult r =
        RunProgram(QStringList{"logfile=" + dir.File("run.log")} + c.args, dir.Path(), 60000);
    EXPECT_EQ(r.exitCode, 1);
    const QString expected = QString("PGQuenby: error: Unknown argument \"%1\".").arg(c.named);
    EXPECT_TRUE(r.err.startsWith(expected.toUtf8())) << r.err.toStdString();
    for (const char *name : {"task", "sql", "logfile", "server", "postgres_username", "unicode"})
      EXPECT_TRUE(r.err.contains(name)) << name;
    EXPECT_FALSE(r.err.contains("logon")) << "nothing runs after an unknown argument";
    EXPECT_TRUE(ReadAll(dir.File("run.log"))
                    .contains(QString("Unknown argument \"%1\"").arg(c.named).toUtf8()));
  }
  // The language switch with its value, in any place but the last, is known.
  const RunResult r = RunProgram({"--lang", "de", "logfile=", "-l", "en", "sql=x.sql"});
  EXPECT_FALSE(r.err.contains("Unknown argument")) << r.err.toStdString();
}

// A log file that cannot be written is said once, with the system's reason;
// every line on standard error names the program.
TEST(ProgramTest, UnwritableLogFileIsReportedOnce) {
  TempDir dir;
  const RunResult r =
      RunProgram({"logfile=" + dir.File("no/such/folder/run.log"), "sql=x.sql"}, dir.Path(), 60000);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.count("cannot write the log file"), 1) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("No such file or directory")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("Can not logon Source DB")) << r.err.toStdString();
  ExpectAllNamed(r);
}

// A task path that is no regular file, or far too large for a task, is refused
// before anything reads it: a pipe would block the run and /dev/zero fill the
// memory.
TEST(ProgramTest, TaskPathThatIsNoTaskFileIsRefusedAtOnce) {
  TempDir dir;
  const QString fifo = dir.File("pipe.elt");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString huge = dir.File("huge.elt");
  {
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(17 * 1024 * 1024));
  }
  const struct {
    QString task;
    const char *problem;
  } cases[] = {
      {fifo, "is not a regular file."},
      {"/dev/zero", "is not a regular file."},
      {dir.Path(), "is not a regular file."},
      {huge, "is larger than any task file (16 MiB)."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.task.toStdString());
    const RunResult r =
        RunProgram({"task=" + c.task, "server=127.0.0.1", "port=1"}, dir.Path(), 20000);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(ErrLines(r),
              QStringList({"PGQuenby: error: task file: " + c.task + " " + c.problem}));
  }
}

// The password of a run stays out of the process's argument list while the
// run goes on: here a logon that waits on a server that never answers.
TEST(ProgramTest, PasswordArgumentIsBlankedInTheProcessArguments) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);

  QProcess program;
  program.start(qEnvironmentVariable("PGQ_PROGRAM"),
                {"server=127.0.0.1", "port=" + QString::number(ntohs(address.sin_port)),
                 "username=u", "Password=Sesame-42", "postgres_password=Other-43", "database=d"});
  ASSERT_TRUE(program.waitForStarted());
  // The logon's connection comes after the arguments were read.
  pollfd waiting{listener, POLLIN, 0};
  ASSERT_EQ(poll(&waiting, 1, 30000), 1) << "the program never tried to log on";
  const int connection = accept(listener, nullptr, nullptr);
  QFile cmdline(QString("/proc/%1/cmdline").arg(program.processId()));
  ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
  const QByteArray arguments = cmdline.readAll();
  program.kill();
  program.waitForFinished();
  close(connection);
  close(listener);
  EXPECT_TRUE(arguments.contains("username=u")) << arguments.toStdString();
  EXPECT_TRUE(arguments.contains("Password=")) << arguments.toStdString();
  EXPECT_FALSE(arguments.contains("Sesame")) << arguments.toStdString();
  EXPECT_FALSE(arguments.contains("Other-43")) << arguments.toStdString();
}
