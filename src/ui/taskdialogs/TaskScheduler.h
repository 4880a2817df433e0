#pragma once
// The outside program "TaskScheduler", started by name from the search path,
// never through a shell. Where it does not exist, a plain message says so.

#include <QString>

// Runs it with the one argument "application=<batch file>" and waits for it,
// the windows still painted; true when it started and ended with status 0.
bool ScheduleBatchFile(const QString &batchFile);
// Starts it with no argument and does not wait.
void OpenTaskScheduler();
