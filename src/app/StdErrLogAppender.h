#pragma once
// Writes each message, with its level word, as one line on standard error: a
// command-line run's error lines leave a trace even without a log file.

#include "app/LogAppender.h"

class TStdErrLogAppender final : public TLogAppender {
public:
  TStdErrLogAppender() = default;
  ~TStdErrLogAppender() override;

  void Append(const QString &message) override;
};
