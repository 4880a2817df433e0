/*
 * Answers dictionary questions for a PostgreSQL connection. Lists of databases and schemas come
 * from plain queries whose first column is collected, while column types and table descriptions
 * come from ReadMetaData restricted to one schema and table, matched exactly. PostgresTypeText
 * turns each column row into its type text, keeping precision and scale for decimal types and a
 * length only for the types in LengthTypes. GetTableInfo fills a TTableInfo in two passes, columns
 * first and index columns second, and marks its defaults as server expressions.
 */
#include "db/PostgresDBDictionary.h"

#include "app/Log.h"
#include "db/DBConnection.h"
#include "db/DBMetaData.h"
#include "platform/data/PgConnection.h"
#include "platform/data/PgResult.h"

namespace {

// Types whose declared length belongs in their type text. Fixed-length
// character and bit types are here too: without it char(10) would read as
// "character", which the server takes as char(1).
const char *const LengthTypes[] = {"char",      "varchar", "character varying",
                                   "character", "bit",     "bit varying"};

// The comparison is exact and case-sensitive, so the caller must pass a lower-cased type, as
// PostgresTypeText does.
bool IsLengthType(const QString &type) {
  for (const char *lengthType : LengthTypes)
    if (type == QLatin1String(lengthType))
      return true;
  return false;
}

// The restrictions of one table, matched exactly as named.
TPgResult ReadTableMetaData(TDBConnection &connection, const QString &kind, const QString &schema,
                            const QString &table) {
  TNameValueList restrictions;
  restrictions.SetValue(QStringLiteral("TABLE_SCHEMA"), schema);
  restrictions.SetValue(QStringLiteral("TABLE_NAME"), table);
  // Exact matching binds the names as given, so a mixed-case table is not folded to lower case
  // before lookup.
  return ReadMetaData(connection, kind, restrictions, TMetaNames::Exact);
}

QString TypeTextOfRow(const TPgResult &rows, int row) {
  return TPostgresDBDictionary::PostgresTypeText(rows.String(row, QStringLiteral("DATA_TYPE_NAME")),
                                                 rows.String(row, QStringLiteral("DATA_LENGTH")),
                                                 rows.String(row, QStringLiteral("DATA_PRECISION")),
                                                 rows.String(row, QStringLiteral("DATA_SCALE")));
}

} // namespace

QString TPostgresDBDictionary::PostgresTypeText(const QString &type, const QString &length,
                                                const QString &precision, const QString &scale) {
  const QString lower = type.toLower();
  // A substring test, so any type name containing "numeric" or "decimal" takes precision and
  // scale: ("NUMERIC", "", "10", "2") goes to TypeWithParameters("numeric", "10", "2").
  if (lower.contains(QLatin1String("decimal")) || lower.contains(QLatin1String("numeric")))
    return TypeWithParameters(lower, precision, scale);
  // ("VARCHAR", "50", "", "") keeps its length through TypeWithParameters("varchar", "50"), while
  // "INTEGER" falls through as plain "integer".
  if (IsLengthType(lower))
    return TypeWithParameters(lower, length);
  return lower;
}

QString TPostgresDBDictionary::NormalizeName(const QString &name) const {
  QString lower = name;
  // Only ASCII A to Z are folded. So "Name" differs from its folded form and is quoted, "name"
  // passes unchanged, and a name whose only capitals lie outside A to Z also passes unquoted.
  for (QChar &c : lower)
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
      c = QChar(c.unicode() + ('a' - 'A'));
  // A name holding a double quote is always quoted, so that it reads back as
  // itself and never as the name between its quotes.
  return lower == name && !name.contains(QLatin1Char('"')) ? name : QuoteName(name);
}

QStringList TPostgresDBDictionary::FirstColumn(const QString &sql) {
  // Unlike GetCurrentSchema, this catches nothing, so a failing query reaches the callers of
  // GetDatabases and GetSchemas.
  const TPgResult rows = Conn().Pg().Query(sql);
  QStringList values;
  for (int row = 0; row < rows.RowCount(); ++row)
    values << rows.String(row, 0);
  return values;
}

QStringList TPostgresDBDictionary::GetDatabases() {
  return FirstColumn(QStringLiteral("SELECT datname FROM pg_database WHERE datistemplate = false"));
}

QStringList TPostgresDBDictionary::GetSchemas() {
  return FirstColumn(QStringLiteral("select SCHEMA_NAME from INFORMATION_SCHEMA.SCHEMATA"));
}

QString TPostgresDBDictionary::GetCurrentSchema() {
  QString schema = QStringLiteral("public");
  try {
    const TPgResult rows = Conn().Pg().Query(QStringLiteral("select current_schema()"));
    // With no row the "public" default stays; a row holding only blanks trims to an empty schema.
    if (rows.RowCount() > 0)
      schema = rows.String(0, 0).trimmed();
  } catch (const std::exception &) {
    // The caller still needs a schema to start from.
  }
  return schema;
}

TNameValueList TPostgresDBDictionary::GetDBFieldTypes(const QString &schema, const QString &table) {
  const TPgResult rows = ReadTableMetaData(Conn(), QStringLiteral("Columns"), schema, table);
  TNameValueList types;
  for (int row = 0; row < rows.RowCount(); ++row)
    types.SetValue(rows.String(row, QStringLiteral("COLUMN_NAME")), TypeTextOfRow(rows, row));
  return types;
}

std::unique_ptr<TTableInfo> TPostgresDBDictionary::GetTableInfo(const QString &schema,
                                                                const QString &table) {
  TLog::Global().Info(QStringLiteral("TPostgresDBDictionary.GetTableInfo: ") + schema +
                      QLatin1Char('.') + table);
  auto info = std::make_unique<TTableInfo>();
  info->Schema = schema;
  info->TableName = table;
  // Tells the table creator to paste each stored default as an SQL expression instead of quoting
  // it as a literal.
  info->DefaultsAreExpressions = true;
  LoadPostgresColumns(schema, table, *info);
  LoadPostgresIndexes(schema, table, *info);
  return info;
}

void TPostgresDBDictionary::LoadPostgresColumns(const QString &schema, const QString &table,
                                                TTableInfo &info) {
  const TPgResult rows = ReadTableMetaData(Conn(), QStringLiteral("Columns"), schema, table);
  for (int row = 0; row < rows.RowCount(); ++row) {
    const QString name = rows.String(row, QStringLiteral("COLUMN_NAME"));
    info.Columns << name;
    info.ColumnTypes.SetValue(name, TypeTextOfRow(rows, row));
    // Only the text "0" marks NOT NULL; any other value, including an empty one, leaves the column
    // nullable.
    info.NotNulls.SetBool(name, rows.String(row, QStringLiteral("NULLABLE")) == QLatin1String("0"));
    info.DefaultValues.SetValue(name, rows.String(row, QStringLiteral("DEFAULT_VALUE")));
  }
}

// The primary key's columns are marked as keys and its index is listed with
// no other index.
void TPostgresDBDictionary::LoadPostgresIndexes(const QString &schema, const QString &table,
                                                TTableInfo &info) {
  const TPgResult rows = ReadTableMetaData(Conn(), QStringLiteral("IndexColumns"), schema, table);
  for (int row = 0; row < rows.RowCount(); ++row) {
    const QString column = rows.String(row, QStringLiteral("COLUMN_NAME"));
    // Primary-key rows only flag their column and skip what follows, so the primary key's index
    // never enters IndexColumns or IndexKinds.
    if (rows.String(row, QStringLiteral("PRIMARY")) == QLatin1String("1")) {
      info.PrimaryKeys.SetBool(column, true);
      continue;
    }
    const QString index = rows.String(row, QStringLiteral("INDEX_NAME"));
    AddIndexColumn(info.IndexColumns, index, column);
    // The rows come one per index column, so a multi-column index has its kind set once per
    // column, each time to the same value.
    info.IndexKinds.SetValue(index, rows.String(row, QStringLiteral("UNIQUE")) == QLatin1String("1")
                                        ? QStringLiteral("UNIQUE")
                                        : QStringLiteral("NON_UNIQUE"));
  }
}
