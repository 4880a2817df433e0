/*
 * Styles a QLabel as a link. A left-button release inside the label, or Return, Enter or Space
 * while it has focus, calls Activate, which opens a valid Url through TDesktop and then emits
 * Clicked, all inside TApp::Guard.
 */
#include "ui/toolkit/LinkLabel.h"

#include "ui/toolkit/DesktopService.h"
#include "ui/toolkit/SlotGuard.h"

#include <QKeyEvent>
#include <QMouseEvent>

TLinkLabel::TLinkLabel(const QString &caption, QWidget *parent) : QLabel(caption, parent) {
  QFont underlined = font();
  underlined.setUnderline(true);
  setFont(underlined);
  QPalette blue = palette();
  blue.setColor(QPalette::WindowText, Qt::blue);
  setPalette(blue);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent *event) {
  QLabel::mouseReleaseEvent(event);
  // Checking the release point means a press dragged off the label does not activate it.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    Activate();
}

void TLinkLabel::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
      event->key() == Qt::Key_Space) {
    Activate();
    return;
  }
  QLabel::keyPressEvent(event);
}

void TLinkLabel::Activate() {
  TApp::Guard([this] {
    if (FUrl.isValid())
      TDesktop::OpenUrl(FUrl);
    emit Clicked();
  });
}
