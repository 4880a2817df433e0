/*
 * Wraps a name in double quotes and doubles inner ones, so a"b becomes "a""b".
 */
#include "platform/data/PgIdentifier.h"

QString PgQuoteIdentifier(const QString &name) {
  QString inner = name;
  inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + inner + QLatin1Char('"');
}
