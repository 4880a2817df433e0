/*
 * Builds Oracle-flavoured SQL text: identifiers in double quotes, an upsert as a MERGE over dual,
 * row limits through ROWNUM, and to_char wrappers for formatted date and number columns. Every
 * method takes text and returns text and none touches a connection, which is why CanWrapQuery
 * ignores the one it is given. BuildUpsertSql takes the key condition, assignments, column list
 * and value list ready-made from MakeUpsertParts and only arranges them into MERGE clauses.
 */
#include "db/OracleDBHelper.h"

namespace {
// Dataset field-type ordinals.
constexpr int ftDate = 9;
constexpr int ftTime = 10;
constexpr int ftDateTime = 11;
constexpr int ftTimeStamp = 36;
} // namespace

QString TOracleDBHelper::QuoteIdentifier(const QString &name) const {
  return QuoteBetween(name, QLatin1Char('"'), QLatin1Char('"'));
}

QString TOracleDBHelper::BuildUpsertSql(const QString &schema, const QString &table,
                                        const QString &keyField, const QStringList &fields,
                                        const QStringList &params) const {
  const TUpsertParts parts = MakeUpsertParts(keyField, fields, params, true);
  // Each clause ends in "\r\n". With key ID and fields {ID, NAME} the text reads "MERGE INTO
  // <table> USING dual ON (<key condition>)", then "WHEN MATCHED THEN UPDATE SET <assignments>",
  // then "WHEN NOT MATCHED THEN INSERT (<columns>)" and "VALUES (<values>)".
  QString sql = QStringLiteral("MERGE INTO ") + GetQualifiedTableName(schema, table) +
                QStringLiteral(" USING dual ON (") + parts.KeyCondition + QStringLiteral(")\r\n");
  // Oracle cannot update the columns of the ON condition: with the key as the
  // only field the matched branch is left out.
  if (!parts.Assignments.isEmpty())
    sql += QStringLiteral("WHEN MATCHED THEN UPDATE SET ") + parts.Assignments +
           QStringLiteral("\r\n");
  return sql + QStringLiteral("WHEN NOT MATCHED THEN INSERT (") + parts.Columns +
         QStringLiteral(")\r\nVALUES (") + parts.Values + QLatin1Char(')');
}

// The date, time and datetime ordinals share to_date, and the timestamp ordinal gets to_timestamp.
// Any other type yields an empty string, so callers must take empty as "no conversion function".
QString TOracleDBHelper::GetStringToDateFunction(int fieldType) const {
  switch (fieldType) {
  case ftDate:
  case ftTime:
  case ftDateTime:
    return QStringLiteral("to_date");
  case ftTimeStamp:
    return QStringLiteral("to_timestamp");
  default:
    return QString();
  }
}

QString TOracleDBHelper::LimitRows(const QString &sql, int count) const {
  // The lower-cased copy is used only for searching; the statement itself is returned in its own
  // case.
  const QString lower = sql.toLower();
  const QString limit = QStringLiteral("ROWNUM <= ") + QString::number(count);
  // A condition of its own or an ordering would not take a bare ROWNUM test
  // after it: such a statement is limited from outside.
  if (lower.contains(QLatin1String("where")) || lower.contains(QLatin1String("order by")))
    return QStringLiteral("select * from (") + sql + QStringLiteral(") where ") + limit;
  // "select a from t" with count 10 becomes "select a from t where ROWNUM <= 10".
  return sql + QStringLiteral(" where ") + limit;
}

QString TOracleDBHelper::FormatDateColumn(const QString &column, const QString &format) const {
  const QString c = QuoteIdentifier(column);
  // An empty format, or "default" in any case, leaves the column unformatted.
  if (format.isEmpty() || format.toLower() == QLatin1String("default"))
    return c;
  // The quoted name is repeated as an alias, so the result column keeps its name: column x with
  // format F gives to_char("x",'F') "x".
  return QStringLiteral("to_char(%1,'%2') %1").arg(c, QuoteString(format));
}

QString TOracleDBHelper::FormatNumberColumn(const QString &column, const QString &format) const {
  const QString c = QuoteIdentifier(column);
  if (format.isEmpty())
    return c;
  // ltrim removes the leading blanks that to_char puts before the number; the alias keeps the
  // column's name, as in FormatDateColumn.
  return QStringLiteral("ltrim(to_char(%1,'%2')) %1").arg(c, QuoteString(format));
}

bool TOracleDBHelper::CanWrapQuery(TDBConnection *, const QString &sql) const {
  const QString lower = sql.toLower();
  // The leading space is part of the match, so "from t pivot (...)" refuses wrapping while a
  // column named "xpivot" does not.
  return !lower.contains(QLatin1String(" pivot")) && !lower.contains(QLatin1String(" unpivot"));
}
