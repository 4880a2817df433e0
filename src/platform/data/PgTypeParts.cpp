/*
 * Builds the recursive CTE over pg_type as text, adding the multirange link only for servers from
 * version 14, whose pg_range has rngmultitypid.
 */
#include "platform/data/PgTypeParts.h"

#include <libpq-fe.h>

QString PgTypePartsCte(TPgConnection &connection, const QString &name, const QString &seeds) {
  const QString multirange = PQserverVersion(connection.Handle()) >= 140000
                                 ? QStringLiteral(" OR r.rngmultitypid = t.oid")
                                 : QString();
  // UNION rather than UNION ALL drops repeated (top, part) pairs, so a type reached twice or by a
  // cycle ends the recursion, and seeds of oid 0 never enter.
  return QStringLiteral(
             "%1(top, part) AS (SELECT s.t, s.t FROM (%2) s(t) WHERE s.t <> 0 "
             "UNION SELECT p.top, m.part FROM %1 p JOIN pg_catalog.pg_type t ON t.oid = p.part "
             "CROSS JOIN LATERAL ("
             "SELECT t.typbasetype WHERE t.typtype = 'd' "
             "UNION ALL SELECT t.typelem WHERE t.typelem <> 0 "
             "UNION ALL SELECT a.atttypid FROM pg_catalog.pg_attribute a WHERE a.attrelid = "
             "t.typrelid AND a.attnum > 0 AND NOT a.attisdropped "
             "UNION ALL SELECT r.rngsubtype FROM pg_catalog.pg_range r WHERE r.rngtypid = t.oid%3"
             ") m(part))")
      .arg(name, seeds, multirange);
}
