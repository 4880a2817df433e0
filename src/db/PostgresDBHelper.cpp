/*
 * Supplies the PostgreSQL dialect's out-of-line methods by delegating: identifiers go through
 * PgQuoteIdentifier, upserts are built by BuildCteUpsert, and rows are limited by appending a
 * LIMIT clause, so "select * from t" with 5 becomes "select * from t limit 5".
 */
#include "db/PostgresDBHelper.h"

#include "platform/data/PgIdentifier.h"

QString TPostgresDBHelper::QuoteIdentifier(const QString &name) const {
  return PgQuoteIdentifier(name);
}

QString TPostgresDBHelper::BuildUpsertSql(const QString &schema, const QString &table,
                                          const QString &keyField, const QStringList &fields,
                                          const QStringList &params) const {
  return BuildCteUpsert(schema, table, keyField, fields, params);
}

QString TPostgresDBHelper::LimitRows(const QString &sql, int count) const {
  return sql + QStringLiteral(" limit ") + QString::number(count);
}
