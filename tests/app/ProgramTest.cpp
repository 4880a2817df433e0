// The built program: a run with any argument never needs a display; one that
// cannot log on ends with a failing status and the reason on standard error.

#include "support/TestEnv.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace testenv;

TEST(ProgramTest, CommandLineRunNeedsNoDisplay) {
  TempDir dir;
  for (const QStringList &args :
       {QStringList{"logfile=" + dir.File("run.log")}, QStringList{"-l"}}) {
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
  EXPECT_TRUE(r.err.startsWith("PGQuenby could not start: ")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("config.ini")) << r.err.toStdString();
  EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
}
