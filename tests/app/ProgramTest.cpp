// The built program: a run with any argument never needs a display and ends
// with a failing status and a reason on standard error while it has nothing
// to run.

#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace testenv;

TEST(ProgramTest, CommandLineRunNeedsNoDisplay) {
  TempDir dir;
  for (const QStringList &args :
       {QStringList{"logfile=" + dir.File("run.log")}, QStringList{"-l"}}) {
    const RunResult r = RunProgram(args, dir.Path(), 60000);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("no command-line runner")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
  }
}
