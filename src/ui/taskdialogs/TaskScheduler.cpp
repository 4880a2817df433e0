/*
 * Starts the outside scheduler program by name, either to schedule one batch file and wait for its
 * result, or detached with no arguments; when it cannot be started, the user is told.
 */
#include "ui/taskdialogs/TaskScheduler.h"

#include "ui/toolkit/MessageService.h"

#include <QEventLoop>
#include <QProcess>

namespace {

const QString TaskSchedulerProgram = QStringLiteral("TaskScheduler");

QString NotFound() {
  return QStringLiteral("The task scheduler program \"%1\" was not found")
      .arg(TaskSchedulerProgram);
}

} // namespace

bool ScheduleBatchFile(const QString &batchFile) {
  QProcess scheduler;
  // Its output is discarded, so nothing has to read the pipes.
  scheduler.setStandardOutputFile(QProcess::nullDevice());
  scheduler.setStandardErrorFile(QProcess::nullDevice());
  // One argument: a path with blanks stays one path.
  scheduler.start(TaskSchedulerProgram, {QStringLiteral("application=") + batchFile});
  // -1 waits with no time limit; a program that cannot be found fails here.
  if (!scheduler.waitForStarted(-1)) {
    TMessages::ShowMessage(NotFound() +
                           QStringLiteral(", so the task was not scheduled. The batch file %1 "
                                          "was created: schedule it with cron or your desktop's "
                                          "scheduler.")
                               .arg(batchFile));
    return false;
  }
  QEventLoop loop;
  QObject::connect(&scheduler, &QProcess::finished, &loop, &QEventLoop::quit);
  // A process that finished before the connection would never quit the loop, so the loop runs only
  // while the process is still running.
  if (scheduler.state() != QProcess::NotRunning)
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  return scheduler.exitStatus() == QProcess::NormalExit && scheduler.exitCode() == 0;
}

void OpenTaskScheduler() {
  if (!QProcess::startDetached(TaskSchedulerProgram, {}))
    TMessages::ShowMessage(NotFound() + QLatin1Char('.'));
}
