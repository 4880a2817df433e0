#include "tasks/BatchOptions.h"

#include "platform/core/Exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// 0700: read, write and execute for the owner only.
constexpr QFileDevice::Permissions OwnerOnlyExecutable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// The program line changes the folder first, so every name it hands on must
// still mean the same file from there.
QString AbsolutePath(const QString &path) {
  return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

} // namespace

QString ShellQuote(const QString &text) {
  QString quoted = text;
  // Example: it's becomes 'it'\''s', which the shell reads back as it's.
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool TBatchOptions::Validate() {
  const struct {
    const QString &value;
    const char *message;
  } required[] = {
      {SessionFile, "Please enter sessoin file name."},
      {LogFile, "Please enter log file name."},
      {BatchFile, "Please enter batch file name."},
  };
  // The fields are checked in this order, so only the first empty one is reported.
  for (const auto &check : required) {
    if (check.value.isEmpty()) {
      ErrorMessage = QLatin1String(check.message);
      return false;
    }
  }
  if (!QFileInfo(SessionFile).isFile()) {
    ErrorMessage =
        QStringLiteral("The task file \"%1\" does not exist. Please save the task first.")
            .arg(SessionFile);
    return false;
  }
  return true;
}

QString TBatchOptions::BatchText(const QString &programFile) const {
  const QFileInfo program(AbsolutePath(programFile));
  QString folder = QDir::toNativeSeparators(program.absolutePath());
  if (!folder.endsWith(QDir::separator()))
    folder += QDir::separator();
  // The cd ends with "|| exit 1" so the program never starts in the wrong folder. exec replaces
  // the shell with the program, and "./" runs the file in that folder rather than one found on
  // PATH.
  const QStringList lines = {
      QStringLiteral("#!/bin/sh"),
      QStringLiteral("cd ") + ShellQuote(folder) + QStringLiteral(" || exit 1"),
      QStringLiteral("exec ") + ShellQuote(QStringLiteral("./") + program.fileName()) +
          QLatin1Char(' ') + ShellQuote(ParamName + QLatin1Char('=') + AbsolutePath(SessionFile)) +
          QLatin1Char(' ') + ShellQuote(QStringLiteral("logfile=") + AbsolutePath(LogFile)),
  };
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void TBatchOptions::Generate() {
  // An empty ProgramFile means this running executable.
  const QString program =
      ProgramFile.isEmpty() ? QCoreApplication::applicationFilePath() : ProgramFile;
  // QSaveFile writes to a temporary file and renames it onto BatchFile only at commit, so a failed
  // write leaves any earlier batch file in place.
  QSaveFile file(BatchFile);
  if (!file.open(QIODevice::WriteOnly))
    throw EQuenbyError(
        QStringLiteral("Can not write the batch file %1: %2").arg(BatchFile, file.errorString()));
  file.write(BatchText(program).toUtf8());
  // Set before the rename, so that the script is never readable by others
  // for a moment.
  file.setPermissions(OwnerOnlyExecutable);
  if (!file.commit())
    throw EQuenbyError(
        QStringLiteral("Can not write the batch file %1: %2").arg(BatchFile, file.errorString()));
}
