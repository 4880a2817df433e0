#pragma once
// A named logger: hands each message, prefixed with its level word, to every
// appender added to it whose level admits the message. Appenders are borrowed,
// never freed here. Safe to call from any thread; logging never throws.

#include "app/LogAppender.h"

#include <QList>
#include <QString>
#include <mutex>

class TLogger {
public:
  TLogger() = default;
  ~TLogger();
  TLogger(const TLogger &) = delete;
  TLogger &operator=(const TLogger &) = delete;

  // Adding the same appender twice makes it receive each message twice.
  void AddAppender(TLogAppender *appender);
  // Removes every registration of the appender; nothing happens when it has none.
  void RemoveAppender(TLogAppender *appender);

  void Log(TLogLevel level, const QString &message) noexcept;
  void Debug(const QString &message) noexcept { Log(TLogLevel::Debug, message); }
  void Info(const QString &message) noexcept { Log(TLogLevel::Info, message); }
  void Error(const QString &message) noexcept { Log(TLogLevel::Error, message); }

  // The level word in brackets and a TAB, then the message.
  static QString FormatMessage(TLogLevel level, const QString &message);

private:
  std::mutex Mutex;
  QList<TLogAppender *> Appenders;
};
