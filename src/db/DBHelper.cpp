/*
 * Default dialect behaviour for subclasses to override: identifiers unquoted, parameters written
 * as ":name", no row limit, and wrapping always allowed. The upsert builders rest on
 * MakeUpsertParts, which quotes each field through the virtual QuoteIdentifier, so BuildCteUpsert
 * writes in the dialect of whichever subclass calls it. BuildUpsertSql itself raises unless a
 * subclass supplies one.
 */
#include "db/DBHelper.h"

#include "platform/core/Exception.h"
#include "platform/core/Text.h"

namespace {
const QString CrLf = QStringLiteral("\r\n");
}

// For example, schema " public" and table "orders" give QuoteIdentifier("public") + "." +
// QuoteIdentifier("orders"). A schema that trims to empty is left out.
QString TDBHelper::GetQualifiedTableName(const QString &schema, const QString &table) const {
  const QString trimmedSchema = TrimControls(schema);
  const QString trimmedTable = TrimControls(table);
  if (trimmedSchema.isEmpty())
    return QuoteIdentifier(trimmedTable);
  return QuoteIdentifier(trimmedSchema) + QLatin1Char('.') + QuoteIdentifier(trimmedTable);
}

// Doubles each single quote, so O'Brien becomes O''Brien.
QString TDBHelper::QuoteString(const QString &text) const {
  QString result = text;
  return result.replace(QLatin1Char('\''), QLatin1String("''"));
}

QString TDBHelper::BuildUpsertSql(const QString &, const QString &, const QString &,
                                  const QStringList &, const QStringList &) const {
  throw EQuenbyError(
      QStringLiteral("%1 cannot build an insert-or-update statement.").arg(ClassName()));
}

QString TDBHelper::GetDateParamExpr(const QString &paramName, const QString &) const {
  return QLatin1Char(':') + paramName;
}

QString TDBHelper::GetDateTimeParamExpr(const QString &paramName, const QString &) const {
  return QLatin1Char(':') + paramName;
}

// A dialect that claims such a function must override this. One that does not gets an empty text.
QString TDBHelper::GetStringToDateFunction(int) const {
  if (HasStringToDateFunction())
    throw EQuenbyError(
        QStringLiteral("Class: %1 Should implement GetStringToDateFunction").arg(ClassName()));
  return QString();
}

QString TDBHelper::FormatDateColumn(const QString &column, const QString &) const {
  return QuoteIdentifier(column);
}

QString TDBHelper::FormatNumberColumn(const QString &column, const QString &) const {
  return QuoteIdentifier(column);
}

bool TDBHelper::CanWrapQuery(TDBConnection *, const QString &) const {
  return true;
}

void TDBHelper::AdjustColumnType(TNameValueList &) const {}

// With [ and ], a]b becomes [a]]b]. Only the closing character is doubled; an opening one inside
// the name stays as it is.
QString TDBHelper::QuoteBetween(const QString &name, QChar open, QChar close) {
  QString inner = name;
  inner.replace(close, QString(2, close));
  return open + inner + close;
}

TDBHelper::TUpsertParts TDBHelper::MakeUpsertParts(const QString &keyField,
                                                   const QStringList &fields,
                                                   const QStringList &params, bool needKey) const {
  // Params beyond the number of fields are ignored; fewer params than fields raise.
  if (fields.isEmpty())
    throw EQuenbyError(QStringLiteral("The insert-or-update statement has no fields."));
  if (params.size() < fields.size())
    throw EQuenbyError(QStringLiteral("The insert-or-update statement has %1 fields but only %2 "
                                      "parameters.")
                           .arg(fields.size())
                           .arg(params.size()));
  TUpsertParts parts;
  QStringList columns, values, assignments, allAssignments;
  for (qsizetype i = 0; i < fields.size(); ++i) {
    const QString q = QuoteIdentifier(fields.at(i));
    const QString &p = params.at(i);
    columns.append(q);
    values.append(p);
    allAssignments.append(q + QLatin1Char('=') + p);
    // Only the exact spelling of keyField is left out of Assignments, so a field differing from it
    // in case is assigned like any other.
    if (fields.at(i) != keyField)
      assignments.append(q + QLatin1Char('=') + p);
  }
  parts.Columns = columns.join(QLatin1Char(','));
  parts.Values = values.join(QLatin1Char(','));
  parts.Assignments = assignments.join(QLatin1Char(','));
  parts.AllAssignments = allAssignments.join(QLatin1Char(','));
  // The key must be one of the fields, since its condition reuses that field's own parameter.
  if (needKey) {
    const qsizetype k = fields.indexOf(keyField);
    if (k < 0)
      throw EQuenbyError(
          QStringLiteral("The key field \"%1\" is not one of the fields to write.").arg(keyField));
    parts.KeyCondition = QuoteIdentifier(keyField) + QLatin1Char('=') + params.at(k);
  }
  return parts;
}

QString TDBHelper::BuildCteUpsert(const QString &schema, const QString &table,
                                  const QString &keyField, const QStringList &fields,
                                  const QStringList &params) const {
  const TUpsertParts parts = MakeUpsertParts(keyField, fields, params, true);
  const QString t = GetQualifiedTableName(schema, table);
  // With the key as the only field there is nothing to update; setting the key
  // to itself keeps the statement valid and still marks the row as found.
  const QString assignments = parts.Assignments.isEmpty() ? parts.KeyCondition : parts.Assignments;
  // With fields a,b, key a, params :a,:b, table t and unquoted names, this gives "WITH upsert AS
  // (UPDATE t SET b=:b WHERE a=:a RETURNING *)", a line break, then "INSERT INTO t (a,b) SELECT
  // :a,:b WHERE NOT EXISTS (SELECT * FROM upsert)".
  return QStringLiteral("WITH upsert AS (UPDATE ") + t + QStringLiteral(" SET ") + assignments +
         QStringLiteral(" WHERE ") + parts.KeyCondition + QStringLiteral(" RETURNING *)") + CrLf +
         QStringLiteral("INSERT INTO ") + t + QStringLiteral(" (") + parts.Columns +
         QStringLiteral(") SELECT ") + parts.Values +
         QStringLiteral(" WHERE NOT EXISTS (SELECT * FROM upsert)");
}

// Everything up to and including the first "select", in any case, is replaced. "SELECT a FROM t"
// with 5 gives "select top 5 a FROM t", and any text before that select is dropped.
QString TDBHelper::LimitRowsWithTop(const QString &sql, int count) {
  static const QString keyword = QStringLiteral("select");
  const qsizetype at = sql.indexOf(keyword, 0, Qt::CaseInsensitive);
  // A statement without "select" cannot take a "top"; it is left as it is
  // rather than replaced by a bare "select top N".
  if (at < 0)
    return sql;
  return QStringLiteral("select top ") + QString::number(count) + sql.mid(at + keyword.size());
}
