/*
 * Keeps named loggers in a vector created on first use and guarded by one mutex. GetLogger finds a
 * name without regard to case or appends a new logger. Init only makes sure the vector exists.
 * Finalise takes the vector out under the lock and then releases its loggers outside it.
 */
#include "app/Log.h"

#include <memory>
#include <mutex>
#include <vector>

namespace {

struct TRegistryEntry {
  QString Name;
  std::unique_ptr<TLogger> Logger;
};

// Plain static storage with constant initialisation: usable whatever order the
// program's other static objects are built or destroyed in.
std::mutex RegistryMutex;
// Null until first use and again after Finalise, so a later GetLogger builds a fresh vector.
std::vector<TRegistryEntry> *Registry = nullptr;

std::vector<TRegistryEntry> &RegistryLocked() {
  if (!Registry)
    Registry = new std::vector<TRegistryEntry>();
  return *Registry;
}

} // namespace

TLogger &TLog::GetLogger(const QString &name) {
  std::lock_guard lock(RegistryMutex);
  std::vector<TRegistryEntry> &registry = RegistryLocked();
  for (const TRegistryEntry &entry : registry)
    if (entry.Name.compare(name, Qt::CaseInsensitive) == 0)
      return *entry.Logger;
  // Each logger sits behind a unique_ptr, so references already handed out stay valid when
  // push_back reallocates the vector.
  registry.push_back({name, std::make_unique<TLogger>()});
  return *registry.back().Logger;
}

TLogger &TLog::Global() {
  return GetLogger(QStringLiteral("Global"));
}

void TLog::Init() {
  std::lock_guard lock(RegistryMutex);
  RegistryLocked();
}

void TLog::Finalise() {
  std::vector<TRegistryEntry> *registry = nullptr;
  {
    std::lock_guard lock(RegistryMutex);
    registry = Registry;
    Registry = nullptr;
  }
  if (!registry)
    return;
  for (TRegistryEntry &entry : *registry)
    entry.Logger.reset();
  delete registry;
}
