/*
 * Writes lines to the log file and reports a write failure once on the global log.
 */
#include "conversion/loop/Outputer.h"

#include "app/FileLogAppender.h"
#include "app/Log.h"

#include <QDir>

void TOutputer::Output(const QString &text) {
  QString error;
  if (AppendLineToFile(FLogFile, text, &error) || FLogFileFailed)
    return;
  FLogFileFailed = true;
  TLog::Global().Error(QStringLiteral("Cannot write the log file \"%1\" (%2); its lines are lost.")
                           .arg(QDir::toNativeSeparators(FLogFile), error));
}

void TOutputer::SetLogFile(const QString &logFile) {
  // A new file starts unreported, so its first failure is logged again.
  FLogFile = logFile;
  FLogFileFailed = false;
}
