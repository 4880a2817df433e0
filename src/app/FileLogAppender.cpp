#include "app/FileLogAppender.h"

#include <QFile>
#include <cstdio>

TFileLogAppender::TFileLogAppender(QString fileName) : FFileName(std::move(fileName)) {}

TFileLogAppender::~TFileLogAppender() {
  DetachFromLoggers();
}

void TFileLogAppender::Append(const QString &message) {
  QString error;
  if (AppendLineToFile(FFileName, message, &error) || FailureReported.exchange(true))
    return;
  const QString report =
      QStringLiteral("PGQuenby: cannot write the log file \"%1\" (%2); its lines are lost.\n")
          .arg(FFileName, error);
  std::fputs(report.toUtf8().constData(), stderr);
  std::fflush(stderr);
}

QString FormatFileLogLine(const QDateTime &time, const QString &line) {
  return QLatin1Char('[') + time.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss.zzz")) +
         QStringLiteral("] ") + line;
}

bool AppendLineToFile(const QString &fileName, const QString &line, QString *error) {
  if (fileName.isEmpty())
    return true;
  try {
    const QByteArray bytes =
        (FormatFileLogLine(QDateTime::currentDateTime(), line) + QStringLiteral("\r\n")).toUtf8();
    QFile file(fileName);
    // One write per line: lines from two writers of the same file never mix.
    // A run log holds the statements of the scripts it ran: only its owner reads it.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Append,
                                   QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                         file.write(bytes) == bytes.size() && file.flush();
    if (!written && error)
      *error = file.errorString();
    return written;
  } catch (const std::exception &e) {
    if (error)
      *error = QString::fromUtf8(e.what());
    return false;
  }
}
