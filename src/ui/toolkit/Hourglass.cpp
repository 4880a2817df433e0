/*
 * The default constructor pushes an application override cursor, and the destructor pops it. The
 * widget form remembers whether the widget had its own cursor; on exit it restores that cursor or
 * unsets it, and skips a widget that has been deleted.
 */
#include "ui/toolkit/Hourglass.h"

#include <QGuiApplication>

THourglass::THourglass() : FOverride(true) {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

THourglass::THourglass(QWidget *widget) : FWidget(widget) {
  if (!widget)
    return;
  FHadCursor = widget->testAttribute(Qt::WA_SetCursor);
  FPrevious = widget->cursor();
  widget->setCursor(Qt::WaitCursor);
}

THourglass::~THourglass() {
  if (FOverride) {
    QGuiApplication::restoreOverrideCursor();
    return;
  }
  if (!FWidget)
    return;
  if (FHadCursor)
    FWidget->setCursor(FPrevious);
  else
    FWidget->unsetCursor();
}
