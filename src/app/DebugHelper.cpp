/*
 * Keeps one process-wide memory log appender behind a mutex, so that creating, releasing, reading
 * and clearing it from different threads never overlap.
 */
#include "app/DebugHelper.h"

#include "app/Log.h"
#include "app/MemoryLogAppender.h"

#include <mutex>

namespace {

std::mutex DebugLogMutex;
TMemoryLogAppender *DebugLog = nullptr;

} // namespace

void TDebugHelper::Init() {
  std::lock_guard lock(DebugLogMutex);
  if (DebugLog)
    return;
  DebugLog = new TMemoryLogAppender();
  DebugLog->WithDebugLevel();
  DebugLog->SetMaxLength(DebugLogMaxLength);
  TLog::Global().AddAppender(DebugLog);
}

void TDebugHelper::Finalise() {
  std::lock_guard lock(DebugLogMutex);
  // Deleting null does nothing, so a Finalise before Init, or a second one, leaves nothing to
  // undo.
  delete DebugLog;
  DebugLog = nullptr;
}

QString TDebugHelper::GetLog() {
  std::lock_guard lock(DebugLogMutex);
  return DebugLog ? DebugLog->GetText() : QString();
}

void TDebugHelper::Clear() {
  std::lock_guard lock(DebugLogMutex);
  if (DebugLog)
    DebugLog->Clear();
}
