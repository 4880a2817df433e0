/*
 * Produces SQL Server text: bracket quoting, an upsert chosen by an existence test, convert()
 * around date parameters and row limits through TOP.
 */
#include "db/MsSqlDBHelper.h"

QString TMsSqlDBHelper::QuoteIdentifier(const QString &name) const {
  return QuoteBetween(name, QLatin1Char('['), QLatin1Char(']'));
}

QString TMsSqlDBHelper::BuildUpsertSql(const QString &schema, const QString &table,
                                       const QString &keyField, const QStringList &fields,
                                       const QStringList &params) const {
  const TUpsertParts parts = MakeUpsertParts(keyField, fields, params, true);
  const QString t = GetQualifiedTableName(schema, table);
  const QString w = parts.KeyCondition;
  // Gives "if not exists (select 1 from T where K)", then a tab-indented insert into T, "else",
  // and an update of T set every assignment where K; the same key condition K serves both the test
  // and the update.
  return QStringLiteral("if not exists (select 1 from ") + t + QStringLiteral(" where ") + w +
         QStringLiteral(")\r\n\tinsert into ") + t + QStringLiteral(" (") + parts.Columns +
         QStringLiteral(") values (") + parts.Values + QStringLiteral(")\r\nelse\r\n\tupdate ") +
         t + QStringLiteral(" set ") + parts.AllAssignments + QStringLiteral(" where ") + w;
}

QString TMsSqlDBHelper::GetDateParamExpr(const QString &paramName, const QString &sqlType) const {
  // Type "datetime" and parameter "d" give "convert(datetime,:d)".
  return QStringLiteral("convert(") + sqlType + QStringLiteral(",:") + paramName + QLatin1Char(')');
}

QString TMsSqlDBHelper::GetDateTimeParamExpr(const QString &paramName,
                                             const QString &sqlType) const {
  // Dates and date-times are converted the same way, so both go through convert().
  return GetDateParamExpr(paramName, sqlType);
}

QString TMsSqlDBHelper::LimitRows(const QString &sql, int count) const {
  return LimitRowsWithTop(sql, count);
}
