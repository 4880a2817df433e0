/*
 * Keeps, under its own mutex, the list of loggers that hold this appender. TLogger reports each
 * add and removal through AttachedTo and DetachedFrom, and DetachFromLoggers uses the list to
 * unhook the appender.
 */
#include "app/LogAppender.h"

#include "app/Logger.h"

TLogAppender::~TLogAppender() {
  DetachFromLoggers();
}

TLogAppender &TLogAppender::WithDebugLevel() {
  SetLevel(TLogLevel::Debug);
  return *this;
}

TLogAppender &TLogAppender::WithInfoLevel() {
  SetLevel(TLogLevel::Info);
  return *this;
}

TLogAppender &TLogAppender::WithErrorLevel() {
  SetLevel(TLogLevel::Error);
  return *this;
}

void TLogAppender::DetachFromLoggers() {
  QList<TLogger *> loggers;
  {
    // Never hold this lock while taking a logger's lock: loggers take theirs
    // first and then this one.
    std::lock_guard lock(LoggersMutex);
    // Swapping empties the list at once, so a second call finds nothing, and each DetachedFrom
    // callback from RemoveAppender finds nothing left to remove.
    loggers.swap(Loggers);
  }
  for (TLogger *logger : loggers)
    logger->RemoveAppender(this);
}

void TLogAppender::AttachedTo(TLogger *logger) {
  std::lock_guard lock(LoggersMutex);
  if (!Loggers.contains(logger))
    Loggers.append(logger);
}

void TLogAppender::DetachedFrom(TLogger *logger) {
  std::lock_guard lock(LoggersMutex);
  Loggers.removeAll(logger);
}
