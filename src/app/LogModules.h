#pragma once
// Start-up and shut-down of the logging modules in their order: the logger
// registry, then the debug memory log on "Global"; shut-down in reverse. Run
// once by main() around everything else, and by tests that need the debug log.

void InitLogModules();
void FinaliseLogModules();

class TLogModulesScope {
public:
  TLogModulesScope() { InitLogModules(); }
  ~TLogModulesScope() { FinaliseLogModules(); }
  TLogModulesScope(const TLogModulesScope &) = delete;
  TLogModulesScope &operator=(const TLogModulesScope &) = delete;
};
