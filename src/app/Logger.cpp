/*
 * Holds borrowed appenders in a list under one mutex. Adding and removing report back to the
 * appender, so it knows its loggers. Log formats the line once, then hands it to each appender
 * whose level is not above the message's.
 */
#include "app/Logger.h"

#include <array>

TLogger::~TLogger() {
  std::lock_guard lock(Mutex);
  for (TLogAppender *appender : Appenders)
    appender->DetachedFrom(this);
  Appenders.clear();
}

void TLogger::AddAppender(TLogAppender *appender) {
  if (!appender)
    return;
  std::lock_guard lock(Mutex);
  Appenders.append(appender);
  appender->AttachedTo(this);
}

void TLogger::RemoveAppender(TLogAppender *appender) {
  std::lock_guard lock(Mutex);
  if (Appenders.removeAll(appender) > 0)
    appender->DetachedFrom(this);
}

void TLogger::Log(TLogLevel level, const QString &message) noexcept {
  try {
    const QString line = FormatMessage(level, message);
    std::lock_guard lock(Mutex);
    for (TLogAppender *appender : std::as_const(Appenders)) {
      // For example, an appender at Info (1) skips Debug (0) messages but receives Info, Warn,
      // Error and Fatal.
      if (static_cast<quint32>(level) < static_cast<quint32>(appender->Level()))
        continue;
      try {
        appender->Append(line);
      } catch (...) {
        // A failing appender must neither stop the others nor reach the caller.
      }
    }
  } catch (...) {
  }
}

QString TLogger::FormatMessage(TLogLevel level, const QString &message) {
  static const std::array<QLatin1StringView, 5> prefixes = {
      QLatin1StringView("[debug]\t"), QLatin1StringView("[info]\t"), QLatin1StringView("[warn]\t"),
      QLatin1StringView("[error]\t"), QLatin1StringView("[fatal]\t")};
  const quint32 index = static_cast<quint32>(level);
  // A level outside the array gets the "[debug]" prefix instead of reading past its end.
  return (index < prefixes.size() ? prefixes[index] : prefixes[0]) + message;
}
