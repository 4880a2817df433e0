#pragma once
// Every font chooser goes through TFontDialogs, so that a test can answer it
// instead of blocking on a modal window.

#include <QFont>
#include <functional>
#include <optional>

class TFontDialogs {
public:
  // The chosen font; nullopt when the user cancelled.
  using TResponder = std::function<std::optional<QFont>(const QFont &initial)>;

  static std::optional<QFont> Choose(const QFont &initial);
  // Replaces whoever answers (none: a real modal dialog); returns the previous one.
  static TResponder SetResponder(TResponder responder);
};
