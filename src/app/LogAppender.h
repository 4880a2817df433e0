#pragma once
// The base of every log appender: a level filter and the one operation a
// logger calls. An appender also remembers the loggers it was added to, so that
// it can be detached from them before it is freed and no logger is ever left
// holding a freed appender.

#include <QList>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <mutex>

class TLogger;

// Levels are compared as unsigned numbers; the program itself uses debug,
// info and error only.
enum class TLogLevel : quint32 { Debug = 0, Info = 1, Warn = 2, Error = 3, Fatal = 4 };

class TLogAppender {
public:
  TLogAppender() = default;
  virtual ~TLogAppender();
  TLogAppender(const TLogAppender &) = delete;
  TLogAppender &operator=(const TLogAppender &) = delete;

  // Receives the message already prefixed by the logger. Called with the
  // logger's lock held; it must not log itself.
  virtual void Append(const QString &message) = 0;

  TLogLevel Level() const { return FLevel.load(); }
  void SetLevel(TLogLevel level) { FLevel.store(level); }
  TLogAppender &WithDebugLevel();
  TLogAppender &WithInfoLevel();
  TLogAppender &WithErrorLevel();

  // Removes the appender from every logger it was added to. The destructor of
  // each concrete appender calls this first, so that no other thread can reach
  // a half-destroyed appender; calling it again does nothing.
  void DetachFromLoggers();

private:
  friend class TLogger;
  void AttachedTo(TLogger *logger);
  void DetachedFrom(TLogger *logger);

  std::atomic<TLogLevel> FLevel{TLogLevel::Debug};
  std::mutex LoggersMutex;
  QList<TLogger *> Loggers;
};
