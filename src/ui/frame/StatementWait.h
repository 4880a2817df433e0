#pragma once
// What every window shares while a statement waits in its connection's local
// event loop: the Stop action, and the refusal of anything that would close
// a window or connection whose statement is still waiting further down the
// stack (closing it there would pull the ground from under that statement).

#include <QString>
#include <QtGlobal>

class QAction;
class QObject;

inline const QString StillRunningMessage =
    QStringLiteral("A statement is still running: press Stop first.");

// "Stop" ("Stop the running statement"): enabled exactly while a statement
// waits, and cancels every waiting statement, each of which then fails with
// the server's cancel message. The caller gives it its key; besides, Esc
// anywhere outside a dialog, a modal window or a popup stops while a
// statement waits, whatever has the focus.
QAction *NewStopAction(QObject *parent);
// How many times a Stop was asked for in this run: a statement that ends
// cancelled while the count grew was stopped by the user, whose own act is
// not reported as a failure.
quint64 StopsAsked();
// Whether some statement waits now.
bool StatementRunning();
// True while a statement waits, after telling the user with a plain message.
bool RefusedWhileRunning();
