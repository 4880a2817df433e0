#include "ui/frame/WindowModule.h"

#include "ui/frame/WindowHooks.h"
#include "ui/toolkit/QuenbyApplication.h"

#include <type_traits>

// The signatures above are what main() casts the looked-up addresses to.
static_assert(std::is_same_v<decltype(&PgqCreateWindowApplication), TCreateWindowApplicationProc>);
static_assert(std::is_same_v<decltype(&PgqRegisterWindowHooks), TRegisterWindowHooksProc>);

QCoreApplication *PgqCreateWindowApplication(int &argc, char **argv) {
  return new TQuenbyApplication(argc, argv);
}

void PgqRegisterWindowHooks() {
  RegisterWindowHooks();
}
