#include "app/StdErrLogAppender.h"

#include <QRegularExpression>
#include <cstdio>

namespace {

const QString ProgramPrefix = QStringLiteral("PGQuenby: ");

// The logger's "[level]\t" reads as "level: " among other tools' messages.
QString WithPlainLevel(const QString &message) {
  static const QRegularExpression levelPrefix(QStringLiteral("\\A\\[([a-z]+)\\]\\t"));
  QString text = message;
  return text.replace(levelPrefix, QStringLiteral("\\1: "));
}

} // namespace

TStdErrLogAppender::~TStdErrLogAppender() {
  DetachFromLoggers();
}

void TStdErrLogAppender::Append(const QString &message) {
  WriteStdErrLines(WithPlainLevel(message));
}

void WriteStdErrLines(const QString &text) noexcept {
  try {
    QString lines;
    for (const QString &line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
      lines += ProgramPrefix + line + QLatin1Char('\n');
    const QByteArray bytes = lines.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
  } catch (...) {
    // Nothing is left to report a failure of standard error on.
  }
}
