#include "platform/data/PgErrors.h"

#include <libpq-fe.h>

namespace {

// Connection exceptions (class 08) and the server ending the session
// (shutdown, crash, a terminated backend): the connection is gone with them.
bool EndsTheSession(const QString &sqlState) {
  return sqlState.startsWith(QLatin1String("08")) || sqlState == QLatin1String("57P01") ||
         sqlState == QLatin1String("57P02") || sqlState == QLatin1String("57P03");
}

bool Lost(const pg_conn *conn) {
  return conn && PQstatus(conn) == CONNECTION_BAD;
}

} // namespace

QString PgOneLine(const char *message) {
  return message ? QString::fromUtf8(message).simplified() : QString();
}

EQuenbyError PgError(const pg_result *result, const pg_conn *conn) {
  const char *primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  if (!primary) {
    QString text = PgOneLine(result ? PQresultErrorMessage(result) : nullptr);
    if (text.isEmpty())
      text = PgOneLine(PQerrorMessage(conn));
    if (text.isEmpty())
      text = QStringLiteral("The database server gave no answer.");
    // Without the server's answer the failure is libpq's own: of the link when
    // the connection went down with it.
    return EQuenbyError(text, Lost(conn) ? TErrorKind::ConnectionLost : TErrorKind::General);
  }
  QString text = PgOneLine(primary);
  const QString detail = PgOneLine(PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL));
  if (!detail.isEmpty()) {
    const QChar last = text.isEmpty() ? QChar() : text.back();
    text +=
        (last == '.' || last == '!' || last == '?') ? QStringLiteral(" ") : QStringLiteral(". ");
    text += detail;
  }
  const QString sqlState = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
  const bool lost = Lost(conn) || EndsTheSession(sqlState);
  return EQuenbyError(text, sqlState,
                      lost ? TErrorKind::ConnectionLost : TErrorKind::StatementRefused);
}
