#pragma once
// Another session beside the program's (psql in another terminal), whose
// statement may wait on a row the user's open transaction holds: sent at
// once, its end awaited later. A session that waits on a row a savepoint
// wrote and released waits for the whole transaction, even once the
// savepoint is rolled back: the server's own rule.

#include "support/TestEnv.h"

#include <QString>
#include <QThread>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <memory>

namespace testenv {

class WaitingSession {
public:
  WaitingSession() {
    const PgServer server = PgServer::FromEnv();
    const QByteArray host = server.host.toUtf8(), port = QByteArray::number(server.port),
                     user = server.user.toUtf8(), password = server.password.toUtf8(),
                     db = server.database.toUtf8();
    const char *keys[] = {"host", "port", "user", "password", "dbname", "sslmode", nullptr};
    const char *values[] = {
        host.constData(), port.constData(), user.constData(), password.constData(),
        db.constData(),   "disable",        nullptr};
    FConn.reset(PQconnectdbParams(keys, values, 0));
  }

  void Send(const QString &sql) {
    EXPECT_EQ(PQsendQuery(FConn.get(), sql.toUtf8().constData()), 1) << PQerrorMessage(FConn.get());
  }

  // Waits until the statement sent waits on a lock (up to ten seconds).
  void AwaitBlocked(PgAdmin &admin) {
    const QString waiting = QString("SELECT wait_event_type FROM pg_stat_activity WHERE pid = %1")
                                .arg(PQbackendPID(FConn.get()));
    for (int i = 0; i < 1000 && admin.Value(waiting) != "Lock"; ++i)
      QThread::msleep(10);
    EXPECT_EQ(admin.Value(waiting), "Lock");
  }

  // Waits for the statement to end; its error, empty when it succeeded.
  QString Wait() {
    QString error;
    while (PGresult *result = PQgetResult(FConn.get())) {
      if (PQresultStatus(result) == PGRES_FATAL_ERROR)
        error = QString::fromUtf8(PQresultErrorMessage(result));
      PQclear(result);
    }
    return error;
  }

private:
  std::unique_ptr<pg_conn, decltype(&PQfinish)> FConn{nullptr, &PQfinish};
};

} // namespace testenv
