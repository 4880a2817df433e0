/*
 * Keeps one process-wide memory appender that catches error-level messages from the global log.
 * Start replaces it, Stop detaches and frees it, and CheckAndReport offers the report and then
 * empties it when it holds text.
 */
#include "ui/dialogs/ExceptionStat.h"

#include "app/Log.h"
#include "app/Logger.h"
#include "app/MemoryLogAppender.h"
#include "ui/dialogs/ExceptionReportDlg.h"

#include <memory>

namespace {

std::unique_ptr<TMemoryLogAppender> &ErrorLog() {
  static std::unique_ptr<TMemoryLogAppender> log;
  return log;
}

} // namespace

void TExceptionStat::Start() {
  // Stop runs first, so at most one such appender is attached at a time.
  Stop();
  auto log = std::make_unique<TMemoryLogAppender>();
  log->WithErrorLevel();
  log->SetMaxLength(MaxLength);
  TLog::Global().AddAppender(log.get());
  ErrorLog() = std::move(log);
}

void TExceptionStat::Stop() {
  // Detached before the reset, so no logger keeps a pointer to the freed appender.
  if (ErrorLog())
    ErrorLog()->DetachFromLoggers();
  ErrorLog().reset();
}

bool TExceptionStat::HasErrors() {
  return ErrorLog() && !ErrorLog()->GetText().isEmpty();
}

void TExceptionStat::Clear() {
  if (ErrorLog())
    ErrorLog()->Clear();
}

void TExceptionStat::CheckAndReport(const QString &reportText) {
  if (!HasErrors())
    return;
  ShowExceptionReport(reportText);
  Clear();
}

TMemoryLogAppender *TExceptionStat::Log() {
  return ErrorLog().get();
}
