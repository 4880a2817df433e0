// The built program under a real X server (Xvfb, the xcb platform): started
// without arguments it opens its logon window.

#include "support/TestEnv.h"

#include <QProcess>
#include <gtest/gtest.h>

TEST(SmokeTest, TheProgramOpensItsLogonWindowOnAnXServer) {
  const QString program = qEnvironmentVariable("PGQ_PROGRAM");
  ASSERT_FALSE(program.isEmpty()) << "PGQ_PROGRAM is not set";
  testenv::TempDir home;
  // Waits (at most 30 s) for the window to be mapped, then ends the program.
  const QString script = QStringLiteral(R"(
"$PGQ_PROGRAM" & pid=$!
for i in $(seq 1 300); do
  if xwininfo -root -tree | grep -q '"Logon - PGQuenby"'; then
    echo FOUND; kill $pid; wait $pid; exit 0
  fi
  kill -0 $pid 2>/dev/null || { echo "the program ended"; exit 3; }
  sleep 0.1
done
kill $pid; exit 2
)");
  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("PGQ_PROGRAM", program);
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("HOME", home.Path());
  env.insert("XDG_CONFIG_HOME", home.File(".config"));
  env.insert("PGQUENBY_WEB_HOST", "http://127.0.0.1:9");
  env.remove("DISPLAY");
  run.setProcessEnvironment(env);
  run.start("xvfb-run", {"-a", "-s", "-screen 0 1024x768x24 -nolisten tcp", "sh", "-c", script});
  ASSERT_TRUE(run.waitForFinished(60000)) << "the smoke run did not end";
  const QByteArray out = run.readAllStandardOutput();
  EXPECT_EQ(run.exitCode(), 0) << out.constData() << run.readAllStandardError().constData();
  EXPECT_TRUE(out.contains("FOUND"));
}
