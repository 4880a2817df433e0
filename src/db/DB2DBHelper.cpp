/*
 * Writes DB2's SQL: double-quoted names, a MERGE for upserts and a trailing FETCH FIRST row limit.
 * Whether a query may be wrapped depends on the connected server's version.
 */
#include "db/DB2DBHelper.h"

#include "db/DB2RecordCounter.h"

QString TDB2DBHelper::QuoteIdentifier(const QString &name) const {
  return QuoteBetween(name, QLatin1Char('"'), QLatin1Char('"'));
}

QString TDB2DBHelper::BuildUpsertSql(const QString &schema, const QString &table,
                                     const QString &keyField, const QStringList &fields,
                                     const QStringList &params) const {
  const TUpsertParts parts = MakeUpsertParts(keyField, fields, params, false);
  QStringList sources, assignments;
  // Every field, the key included, is set from the merge source in UPDATE and listed in INSERT.
  // Example: fields a and b give UPDATE SET tab."a"=merge."a",tab."b"=merge."b" and VALUES
  // (merge."a",merge."b").
  for (const QString &field : fields) {
    const QString q = QuoteIdentifier(field);
    sources.append(QStringLiteral("merge.") + q);
    assignments.append(QStringLiteral("tab.") + q + QStringLiteral("=merge.") + q);
  }
  const QString t = GetQualifiedTableName(schema, table);
  const QString k = QuoteIdentifier(keyField);
  const QString crLf = QStringLiteral("\r\n");
  const QString tab = QStringLiteral("\t");
  return QStringLiteral("MERGE INTO ") + t + QStringLiteral(" AS tab") + crLf +
         QStringLiteral("USING (VALUES") + crLf + tab + QLatin1Char('(') + parts.Values +
         QLatin1Char(')') + crLf + QStringLiteral(") AS merge (") + parts.Columns +
         QLatin1Char(')') + crLf + QStringLiteral("ON tab.") + k + QStringLiteral(" = merge.") + k +
         crLf + QStringLiteral("WHEN MATCHED THEN") + crLf + tab + QStringLiteral("UPDATE SET ") +
         assignments.join(QLatin1Char(',')) + crLf + QStringLiteral("WHEN NOT MATCHED THEN") +
         crLf + tab + QStringLiteral("INSERT (") + parts.Columns + QLatin1Char(')') + crLf + tab +
         QStringLiteral("VALUES (") + sources.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString TDB2DBHelper::LimitRows(const QString &sql, int count) const {
  // Example: count 10 appends " fetch first 10 rows only" after any ORDER BY already in sql.
  return sql + QStringLiteral(" fetch first ") + QString::number(count) +
         QStringLiteral(" rows only");
}

bool TDB2DBHelper::CanWrapQuery(TDBConnection *connection, const QString &) const {
  // A new counter is made on each call, so the server version is queried each time. For a
  // connection that is not DB2, is not connected or whose query fails, the version is empty, so
  // the answer is true.
  TDB2RecordCounter counter;
  counter.SetConnection(connection);
  return !counter.IsVersion6();
}
