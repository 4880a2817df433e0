/*
 * A process-wide singleton counts Stop requests and lists the connections waiting in a local event
 * loop. It signals busy as the first waiter enters and idle when the list empties.
 */
#include "platform/data/PgActivity.h"

#include "platform/data/PgConnection.h"

TPgActivity &TPgActivity::Instance() {
  static TPgActivity activity;
  return activity;
}

void TPgActivity::StopAll() {
  ++FStops;
  for (TPgConnection *connection : std::as_const(FWaiting))
    connection->CancelStatement();
}

void TPgActivity::Enter(TPgConnection *connection) {
  FWaiting << connection;
  if (FWaiting.size() == 1)
    emit BusyChanged(true);
}

void TPgActivity::Leave(TPgConnection *connection) {
  FWaiting.removeOne(connection);
  if (FWaiting.isEmpty())
    emit BusyChanged(false);
}
