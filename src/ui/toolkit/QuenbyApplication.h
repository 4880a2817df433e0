#pragma once
// The windowed run's QApplication. Its notify is the backstop behind the slot
// guard: an exception that escapes an event handler is handed to the
// application object's top-level handling instead of ending the process.

#include <QApplication>

class TQuenbyApplication : public QApplication {
  Q_OBJECT
public:
  TQuenbyApplication(int &argc, char **argv);

  bool notify(QObject *receiver, QEvent *event) override;
};
