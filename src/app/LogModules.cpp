/*
 * Starts the logger registry before the debug helper and shuts them down in reverse.
 */
#include "app/LogModules.h"

#include "app/DebugHelper.h"
#include "app/Log.h"

void InitLogModules() {
  TLog::Init();
  TDebugHelper::Init();
}

void FinaliseLogModules() {
  TDebugHelper::Finalise();
  TLog::Finalise();
}
