/*
 * Produces MySQL text: backtick quoting, backslash escaping of strings, INSERT ... ON DUPLICATE
 * KEY UPDATE upserts, LIMIT clauses, and a pass that turns long varchar columns into text to keep
 * the row size down.
 */
#include "db/MysqlDBHelper.h"

#include "platform/core/Exception.h"

QString TMysqlDBHelper::QuoteIdentifier(const QString &name) const {
  return QuoteBetween(name, QLatin1Char('`'), QLatin1Char('`'));
}

QString TMysqlDBHelper::QuoteString(const QString &text) const {
  QString result = text;
  // Backslashes are doubled first, so the backslashes added before quotes are not doubled again:
  // it's becomes it\'s.
  result.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
  return result.replace(QLatin1Char('\''), QLatin1String("\\'"));
}

QString TMysqlDBHelper::BuildUpsertSql(const QString &schema, const QString &table,
                                       const QString &keyField, const QStringList &fields,
                                       const QStringList &params) const {
  const TUpsertParts parts = MakeUpsertParts(keyField, fields, params, false);
  // With the key as the only field, assigning it to itself keeps the clause valid.
  const QString assignments =
      parts.Assignments.isEmpty() ? parts.AllAssignments : parts.Assignments;
  return QStringLiteral("INSERT INTO ") + GetQualifiedTableName(schema, table) +
         QStringLiteral(" (") + parts.Columns + QStringLiteral(")\r\nVALUES (") + parts.Values +
         QStringLiteral(")\r\nON DUPLICATE KEY UPDATE ") + assignments;
}

QString TMysqlDBHelper::LimitRows(const QString &sql, int count) const {
  // The limit is appended at the end: "select * from t" with 10 becomes "select * from t limit
  // 10".
  return sql + QStringLiteral(" limit ") + QString::number(count);
}

bool TMysqlDBHelper::CanWrapQuery(TDBConnection *, const QString &sql) const {
  // Counts every occurrence in the lower-cased text: "select * from (select 1) x" holds two and is
  // not wrapped.
  return sql.toLower().count(QLatin1String("select")) < 2;
}

namespace {

const QString VarcharOpen = QStringLiteral("varchar(");

bool IsVarchar(const QString &type) {
  return type.toLower().contains(QLatin1String("varchar"));
}

int VarcharLength(const QString &type) {
  const QString lower = type.toLower();
  const qsizetype open = lower.indexOf(VarcharOpen);
  // Looks for ")" only after "varchar("; "nvarchar(50)" matches too and gives 50.
  const qsizetype close =
      open < 0 ? -1 : lower.indexOf(QLatin1Char(')'), open + VarcharOpen.size());
  bool ok = false;
  const int length =
      close < 0
          ? 0
          : lower.mid(open + VarcharOpen.size(), close - open - VarcharOpen.size()).toInt(&ok);
  // A type without parentheses or with a non-number such as "max" throws instead of counting as 0.
  if (!ok)
    throw EQuenbyError(
        QStringLiteral("The column type \"%1\" has no valid varchar length.").arg(type));
  return length;
}

} // namespace

void TMysqlDBHelper::AdjustColumnType(TNameValueList &types) const {
  // A 64-bit sum, so many long columns cannot overflow it.
  qint64 total = 0;
  for (int i = 0; i < types.Count(); ++i) {
    if (IsVarchar(types.ValueFromIndex(i)))
      total += VarcharLength(types.ValueFromIndex(i));
  }
  if (total <= 20000)
    return;
  for (int i = 0; i < types.Count(); ++i) {
    const QString &type = types.ValueFromIndex(i);
    // Only columns over 250 change: 80 columns of varchar(300), 24000 in all, each become text,
    // while a varchar(200) column would stay.
    if (IsVarchar(type) && VarcharLength(type) > 250)
      types.SetValueFromIndex(i, QStringLiteral("text"));
  }
}
