#include "platform/data/PgErrors.h"

#include <libpq-fe.h>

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
    return EQuenbyError(text);
  }
  QString text = PgOneLine(primary);
  const QString detail = PgOneLine(PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL));
  if (!detail.isEmpty()) {
    const QChar last = text.isEmpty() ? QChar() : text.back();
    text +=
        (last == '.' || last == '!' || last == '?') ? QStringLiteral(" ") : QStringLiteral(". ");
    text += detail;
  }
  return EQuenbyError(text, QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE)));
}
