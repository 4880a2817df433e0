/*
 * Writes SQLite's SQL text: bracketed identifiers, table names without a schema, INSERT OR REPLACE
 * upserts, and trailing limit clauses.
 */
#include "db/SqliteDBHelper.h"

#include "platform/core/Text.h"

QString TSqliteDBHelper::QuoteIdentifier(const QString &name) const {
  // For example, "my col" becomes "[my col]", while "a]b" falls through to double quotes.
  if (!name.contains(QLatin1Char(']')))
    return QLatin1Char('[') + name + QLatin1Char(']');
  return QuoteBetween(name, QLatin1Char('"'), QLatin1Char('"'));
}

QString TSqliteDBHelper::GetQualifiedTableName(const QString &, const QString &table) const {
  // The schema is ignored, and control characters are trimmed from the table name before quoting.
  return QuoteIdentifier(TrimControls(table));
}

QString TSqliteDBHelper::BuildUpsertSql(const QString &schema, const QString &table,
                                        const QString &keyField, const QStringList &fields,
                                        const QStringList &params) const {
  const TUpsertParts parts = MakeUpsertParts(keyField, fields, params, false);
  // Columns and values come from the shared upsert parts, so the column order matches the
  // parameter order.
  return QStringLiteral("INSERT OR REPLACE INTO ") + GetQualifiedTableName(schema, table) +
         QStringLiteral(" (") + parts.Columns + QStringLiteral(")\r\nVALUES (") + parts.Values +
         QLatin1Char(')');
}

QString TSqliteDBHelper::LimitRows(const QString &sql, int count) const {
  return sql + QStringLiteral(" limit ") + QString::number(count);
}
