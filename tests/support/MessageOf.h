#pragma once
// What a call refuses, in the words of the program's one exception type.

#include "platform/core/Exception.h"

#include <QString>
#include <functional>

namespace testenv {

// The message of the EQuenbyError that call raises; "no exception" otherwise.
inline QString MessageOf(const std::function<void()> &call) {
  try {
    call();
  } catch (const EQuenbyError &e) {
    return e.Message();
  }
  return QStringLiteral("no exception");
}

} // namespace testenv
