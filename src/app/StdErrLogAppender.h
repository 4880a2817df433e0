#pragma once
// Writes each message as one line on standard error, named after the program
// as other command-line tools do: a command-line run's error lines leave a
// trace even without a log file.

#include "app/LogAppender.h"

#include <QString>

class TStdErrLogAppender final : public TLogAppender {
public:
  TStdErrLogAppender() = default;
  ~TStdErrLogAppender() override;

  // "[error]\ttext" is written "PGQuenby: error: text".
  void Append(const QString &message) override;
};

// Writes the text on standard error, each of its lines started by
// "PGQuenby: ", and flushes it. Never throws.
void WriteStdErrLines(const QString &text) noexcept;
