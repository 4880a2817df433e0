/*
 * Wraps each event delivery in a catch-all that passes the exception to
 * TApp::HandleCurrentException and returns false for that event.
 */
#include "ui/toolkit/QuenbyApplication.h"

#include "app/App.h"

TQuenbyApplication::TQuenbyApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TQuenbyApplication::notify(QObject *receiver, QEvent *event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    TApp::HandleCurrentException();
    return false;
  }
}
