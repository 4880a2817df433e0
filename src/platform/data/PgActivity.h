#pragma once
// What the program's connections are doing while a window waits for them: a
// statement that takes longer than a moment waits in a local event loop, so
// the window repaints and takes a Stop; this is where that wait is announced
// and where Stop reaches every statement still running.

#include <QList>
#include <QObject>

class TPgConnection;

class TPgActivity : public QObject {
  Q_OBJECT

public:
  static TPgActivity &Instance();

  // Some statement is waiting in a local event loop.
  bool Busy() const { return !FWaiting.isEmpty(); }
  // Asks the server to cancel every statement that is waiting; each then ends
  // with the server's "canceling statement due to user request".
  void StopAll();
  // How many times StopAll was asked for in this run: a statement that ends
  // cancelled while the count grew was stopped by the user.
  quint64 Stops() const { return FStops; }

signals:
  void BusyChanged(bool busy);

private:
  friend class TPgConnection;
  void Enter(TPgConnection *connection);
  void Leave(TPgConnection *connection);

  QList<TPgConnection *> FWaiting;
  quint64 FStops = 0;
};
