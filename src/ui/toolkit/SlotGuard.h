#pragma once
// Every slot and event handler of the windows runs its body through Guarded,
// so that no exception crosses Qt's event dispatch: a failure goes to the
// application object's top-level handling (logged, offered as a report).
//
//   connect(button, &QPushButton::clicked, this, Guarded([this] { Save(); }));

#include "app/App.h"

#include <utility>

// Wraps body into a callable that accepts (and ignores) any signal arguments
// the body does not take, and never throws.
template <typename F> auto Guarded(F body) {
  return [body = std::move(body)](auto &&...args) mutable noexcept {
    TApp::Guard([&] {
      if constexpr (std::is_invocable_v<F &, decltype(args)...>)
        body(std::forward<decltype(args)>(args)...);
      else
        body();
    });
  };
}
