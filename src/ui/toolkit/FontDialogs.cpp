/*
 * An installed responder answers in place of the modal QFontDialog. That dialog opens on the given
 * font under the active window and yields nullopt unless it is accepted.
 */
#include "ui/toolkit/FontDialogs.h"

#include <QApplication>
#include <QFontDialog>

namespace {

TFontDialogs::TResponder &Responder() {
  static TFontDialogs::TResponder responder;
  return responder;
}

} // namespace

std::optional<QFont> TFontDialogs::Choose(const QFont &initial) {
  if (Responder())
    return Responder()(initial);
  QFontDialog dialog(initial, QApplication::activeWindow());
  dialog.setObjectName(QStringLiteral("FontDialog"));
  if (dialog.exec() != QDialog::Accepted)
    return std::nullopt;
  return dialog.selectedFont();
}

TFontDialogs::TResponder TFontDialogs::SetResponder(TResponder responder) {
  TResponder previous = std::move(Responder());
  Responder() = std::move(responder);
  return previous;
}
