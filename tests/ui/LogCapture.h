#pragma once
// Captures what reaches the global logger, where top-level handling logs.

#include "app/Log.h"
#include "app/LogModules.h"
#include "app/MemoryLogAppender.h"

#include <QString>

class GlobalLogCapture {
public:
  GlobalLogCapture() { TLog::Global().AddAppender(&FAppender); }
  ~GlobalLogCapture() { TLog::Global().RemoveAppender(&FAppender); }
  QString Text() const { return FAppender.GetText(); }

private:
  TLogModulesScope FModules;
  TMemoryLogAppender FAppender;
};
