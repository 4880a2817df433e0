#include "app/StdErrLogAppender.h"

#include <cstdio>

TStdErrLogAppender::~TStdErrLogAppender() {
  DetachFromLoggers();
}

void TStdErrLogAppender::Append(const QString &message) {
  const QByteArray line = (message + QLatin1Char('\n')).toUtf8();
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
  std::fflush(stderr);
}
