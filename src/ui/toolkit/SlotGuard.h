#pragma once
// Every slot and event handler of the windows runs its body through Guarded,
// so that no exception crosses Qt's event dispatch: a failure goes to the
// application object's top-level handling (logged, offered as a report).
//
//   connect(button, &QPushButton::clicked, this, Guarded([this] { Save(); }));
//
// A lost connection is no fault of the program: whoever watches the
// connection (the main window) tells it in its one box, so a slot that meets
// it only logs it. A Stop is the user's own act: logged, never reported.

#include "app/App.h"
#include "app/Log.h"
#include "app/Logger.h"
#include "platform/core/Exception.h"

#include <utility>

// Wraps body into a callable that accepts (and ignores) any signal arguments
// the body does not take, and never throws.
template <typename F> auto Guarded(F body) {
  return [body = std::move(body)](auto &&...args) mutable noexcept {
    TApp::Guard([&] {
      try {
        if constexpr (std::is_invocable_v<F &, decltype(args)...>)
          body(std::forward<decltype(args)>(args)...);
        else
          body();
      } catch (const EQuenbyError &error) {
        if (error.Kind() != TErrorKind::ConnectionLost && error.Kind() != TErrorKind::Stopped)
          throw;
        TLog::Global().Info(error.Message());
      }
    });
  };
}
