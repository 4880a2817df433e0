#include "app/FileLogAppender.h"

#include "app/StdErrLogAppender.h"

#include <QFile>
#include <QFileInfo>

TFileLogAppender::TFileLogAppender(QString fileName) : FFileName(std::move(fileName)) {}

TFileLogAppender::~TFileLogAppender() {
  DetachFromLoggers();
}

void TFileLogAppender::Append(const QString &message) {
  QString error;
  if (AppendLineToFile(FFileName, message, &error) || FailureReported.exchange(true))
    return;
  WriteStdErrLines(QStringLiteral("cannot write the log file \"%1\" (%2); its lines are lost.")
                       .arg(FFileName, error));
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
    // An append seeks to the end, which a device such as /dev/null or a pipe
    // cannot do; writing to them is all an append would have done.
    const QFileInfo info(fileName);
    const bool isDevice = info.exists() && !info.isFile();
    const QIODevice::OpenMode mode =
        isDevice ? QIODevice::WriteOnly : QIODevice::WriteOnly | QIODevice::Append;
    // One write per line: lines from two writers of the same file never mix.
    // A run log holds the statements of the scripts it ran: only its owner reads it.
    const bool written = file.open(mode, QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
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
