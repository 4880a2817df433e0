/*
 * Writes the Redshift dialect's SQL text: identifiers in double quotes through QuoteBetween,
 * upserts through the shared CTE-based builder, and row limits as a trailing limit clause.
 */
#include "db/RedshiftDBHelper.h"

QString TRedshiftDBHelper::QuoteIdentifier(const QString &name) const {
  return QuoteBetween(name, QLatin1Char('"'), QLatin1Char('"'));
}

QString TRedshiftDBHelper::BuildUpsertSql(const QString &schema, const QString &table,
                                          const QString &keyField, const QStringList &fields,
                                          const QStringList &params) const {
  return BuildCteUpsert(schema, table, keyField, fields, params);
}

QString TRedshiftDBHelper::LimitRows(const QString &sql, int count) const {
  return sql + QStringLiteral(" limit ") + QString::number(count);
}
