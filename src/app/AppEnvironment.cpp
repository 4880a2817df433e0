/*
 * Answers environment questions from Qt's system information, standard paths, the process's
 * arguments and the LANG variable.
 */
#include "app/AppEnvironment.h"

#include "app/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QStandardPaths>
#include <QSysInfo>

QString GetOSName() {
#if defined(Q_OS_WIN)
  const QString system = QStringLiteral("Win");
#elif defined(Q_OS_LINUX)
  const QString system = QStringLiteral("Linux");
#else
  const QString system = QSysInfo::kernelType();
#endif
  // The word size is appended: 64 on a 64-bit Linux build gives "Linux64".
  return system + QString::number(QSysInfo::WordSize);
}

QString GetLanguageID() {
  return GetLanguageID(QCoreApplication::arguments().mid(1), qEnvironmentVariable("LANG"),
                       QLocale::system().name());
}

QString GetLanguageID(const QStringList &params, const QString &langVariable,
                      const QString &systemLanguage) {
  static const QStringList flags = {QStringLiteral("--LANG"), QStringLiteral("-l"),
                                    QStringLiteral("--lang")};
  // Walking back from the next-to-last argument makes the last flag win and ensures a value
  // follows it: ["-l","de","--lang","fr"] matches at index 2 and gives "fr"; a trailing "-l" is
  // never read as a flag.
  for (qsizetype i = params.size() - 2; i >= 0; --i)
    if (flags.contains(params.at(i), Qt::CaseSensitive))
      return params.at(i + 1);
  return langVariable.isEmpty() ? systemLanguage : langVariable;
}

QString GetDocumentsFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty())
    folder = QDir::homePath() + QStringLiteral("/Documents");
  return QDir::toNativeSeparators(folder) + QDir::separator();
}

QString GetExceptionLogFileName() {
  return GetAppConfigFolder() + QStringLiteral("exception.log");
}
