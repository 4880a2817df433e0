/*
 * Checks whether a window can be shown and copies argv into Qt strings before wiping secret values
 * in place.
 */
#include "app/StartUp.h"

#include <cstring>

bool HasDisplay() {
  for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (!qEnvironmentVariableIsEmpty(name))
      return true;
  return false;
}

QString NoDisplayMessage() {
  return QStringLiteral("no display to open a window on; to run without windows, give the "
                        "command-line arguments, for example: PGQuenby task=job.elt "
                        "logfile=run.log (see docs/command-line.md)");
}

QStringList TakeArguments(int argc, char **argv, const QStringList &secretNames) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i)
    arguments.append(QString::fromLocal8Bit(argv[i]));
  // Starts at 1 so the program path is never taken as a name=value pair. The copies made above
  // keep the real values.
  for (int i = 1; i < argc; ++i) {
    char *equals = std::strchr(argv[i], '=');
    if (!equals)
      continue;
    const QString name = QString::fromLocal8Bit(argv[i], equals - argv[i]);
    // Only the text after the first '=' is overwritten, one 'x' per byte, so "password=abc"
    // becomes "password=xxx".
    if (secretNames.contains(name, Qt::CaseInsensitive))
      std::memset(equals + 1, 'x', std::strlen(equals + 1));
  }
  return arguments;
}
