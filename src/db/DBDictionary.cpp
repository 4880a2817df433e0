/*
 * Reads a table's generic column and index metadata through ReadMetaData and turns it into type
 * texts, not-null flags, defaults and per-index column lists. Dialect questions such as quoting go
 * to the TDBHelper chosen when the connection is set. SetConnection must come first, because Conn
 * and DBHelper raise until it has. GetTableInfo runs LoadColumns, then LoadIndexes, then the
 * CompleteTableInfo hook, while GetUniqueKeyFields reuses LoadIndexes alone.
 */
#include "db/DBDictionary.h"

#include "app/Log.h"
#include "db/DBConnection.h"
#include "db/DBHelperFactory.h"
#include "db/DBMetaData.h"
#include "platform/core/Exception.h"
#include "platform/data/PgResult.h"

namespace {

// How a type's parameters are written in a type text.
enum TTypeParams { tpNone, tpPrecisionScale, tpLength, tpLengthOrMax };

// Pairs a lower-case type name with the parameters its type text carries.
struct TTypeRule {
  const char *Type;
  TTypeParams Params;
};

// Rules for column type texts. Here the varying-length types write a length of -1 as MAX.
const TTypeRule ColumnTypeRules[] = {
    {"decimal", tpPrecisionScale}, {"numeric", tpPrecisionScale}, {"varchar", tpLengthOrMax},
    {"nvarchar", tpLengthOrMax},   {"varchar2", tpLengthOrMax},   {"nvarchar2", tpLengthOrMax},
    {"vargraphic", tpLengthOrMax}, {"varbinary", tpLengthOrMax},  {"char", tpLength},
    {"nchar", tpLength},
};

// Rules for field type texts. Lengths are written as they come, with no MAX, and types missing
// here, such as varchar2, come out bare.
const TTypeRule FieldTypeRules[] = {
    {"decimal", tpPrecisionScale},
    {"numeric", tpPrecisionScale},
    {"varchar", tpLength},
    {"nvarchar", tpLength},
    {"char", tpLength},
    {"nchar", tpLength},
    {"vargraphic", tpLength},
    {"varbinary", tpLength},
};

// Lower-cases the type, looks up its rule and appends the parameters that rule asks for. For
// example, "NUMERIC" with precision 10 and scale 2 gives numeric(10,2), and "VARCHAR" with length
// -1 under the column rules gives varchar(MAX). A type with no rule, such as "Integer", comes back
// as integer.
template <std::size_t N>
QString TypeText(const TTypeRule (&rules)[N], const QString &type, const QString &length,
                 const QString &precision, const QString &scale) {
  const QString lower = type.toLower();
  TTypeParams params = tpNone;
  for (const TTypeRule &rule : rules)
    if (lower == QLatin1String(rule.Type))
      params = rule.Params;
  switch (params) {
  case tpPrecisionScale:
    return TypeWithParameters(lower, precision, scale);
  case tpLength:
    return TypeWithParameters(lower, length);
  case tpLengthOrMax:
    return TypeWithParameters(lower,
                              length == QLatin1String("-1") ? QStringLiteral("MAX") : length);
  case tpNone:
    break;
  }
  return lower;
}

// Narrows a metadata query to one table by its schema and table name.
TNameValueList TableRestrictions(const QString &schema, const QString &table) {
  TNameValueList restrictions;
  restrictions.SetValue(QStringLiteral("TABLE_SCHEMA"), schema);
  restrictions.SetValue(QStringLiteral("TABLE_NAME"), table);
  return restrictions;
}

} // namespace

// With first empty, the type comes out bare even when second is set, so the second parameter is
// never written alone.
QString TypeWithParameters(const QString &type, const QString &first, const QString &second) {
  if (first.isEmpty())
    return type;
  if (second.isEmpty())
    return type + QLatin1Char('(') + first + QLatin1Char(')');
  return type + QLatin1Char('(') + first + QLatin1Char(',') + second + QLatin1Char(')');
}

// An index's first column creates its entry, and later ones are appended after a comma. Rows (ix,
// a) and (ix, b) therefore give ix=a,b.
void TDBDictionary::AddIndexColumn(TNameValueList &indexColumns, const QString &index,
                                   const QString &column) {
  const int row = indexColumns.IndexOfName(index);
  if (row < 0)
    indexColumns.SetValue(index, column);
  else
    indexColumns.SetValueFromIndex(row,
                                   indexColumns.ValueFromIndex(row) + QLatin1Char(',') + column);
}

TDBDictionary::TDBDictionary() = default;

TDBDictionary::~TDBDictionary() = default;

// The previous helper is dropped first, so a null connection leaves none behind. When the lookup
// fails, FConnection already points at the new connection but DBHelper raises.
void TDBDictionary::SetConnection(TDBConnection *connection) {
  FConnection = connection;
  FDBHelper.reset();
  if (!connection)
    return;
  FDBHelper = CreateDBHelper(connection->ProviderName());
  if (!FDBHelper)
    throw EQuenbyError(QStringLiteral("There is no SQL dialect for the database type \"%1\".")
                           .arg(connection->ProviderName()));
}

const TDBHelper &TDBDictionary::DBHelper() const {
  if (!FDBHelper)
    throw EQuenbyError(QStringLiteral("The dictionary has no database connection."));
  return *FDBHelper;
}

TDBConnection &TDBDictionary::Conn() const {
  if (!FConnection)
    throw EQuenbyError(QStringLiteral("The dictionary has no database connection."));
  return *FConnection;
}

QString TDBDictionary::ColumnTypeText(const QString &type, const QString &length,
                                      const QString &precision, const QString &scale) {
  return TypeText(ColumnTypeRules, type, length, precision, scale);
}

QString TDBDictionary::FieldTypeText(const QString &type, const QString &length,
                                     const QString &precision, const QString &scale) {
  return TypeText(FieldTypeRules, type, length, precision, scale);
}

// Columns are appended in the order the metadata returns them. A NULLABLE of exactly "0" marks a
// column not null; any other text leaves it nullable.
void TDBDictionary::LoadColumns(const QString &schema, const QString &table, TTableInfo &info) {
  const TPgResult rows =
      ReadMetaData(Conn(), QStringLiteral("Columns"),
                   TableRestrictions(NormalizeName(schema), NormalizeName(table)));
  for (int row = 0; row < rows.RowCount(); ++row) {
    const QString name = rows.String(row, QStringLiteral("COLUMN_NAME"));
    info.Columns << name;
    info.ColumnTypes.SetValue(name,
                              ColumnTypeText(rows.String(row, QStringLiteral("DATA_TYPE")),
                                             rows.String(row, QStringLiteral("DATA_LENGTH")),
                                             rows.String(row, QStringLiteral("DATA_PRECISION")),
                                             rows.String(row, QStringLiteral("DATA_SCALE"))));
    info.NotNulls.SetBool(name, rows.String(row, QStringLiteral("NULLABLE")) == QLatin1String("0"));
    info.DefaultValues.SetValue(name, rows.String(row, QStringLiteral("DEFAULT_VALUE")));
  }
}

// Each index is marked UNIQUE or NON_UNIQUE from its UNIQUE value, and TextToBool falls back to
// false for text it cannot read.
void TDBDictionary::LoadIndexes(const QString &schema, const QString &table, TTableInfo &info) {
  const TPgResult indexes =
      ReadMetaData(Conn(), QStringLiteral("Indexes"),
                   TableRestrictions(NormalizeName(schema), NormalizeName(table)));
  for (int row = 0; row < indexes.RowCount(); ++row) {
    const bool unique =
        TNameValueList::TextToBool(indexes.String(row, QStringLiteral("UNIQUE")), false);
    info.IndexKinds.SetValue(indexes.String(row, QStringLiteral("INDEX_NAME")),
                             unique ? QStringLiteral("UNIQUE") : QStringLiteral("NON_UNIQUE"));
  }
  // The names as passed: the metadata takes them in their written form.
  const TPgResult columns =
      ReadMetaData(Conn(), QStringLiteral("IndexColumns"), TableRestrictions(schema, table));
  // The column lists are keyed by the same index names as IndexKinds, which is what
  // GetUniqueKeyFields relies on.
  for (int row = 0; row < columns.RowCount(); ++row)
    AddIndexColumn(info.IndexColumns, columns.String(row, QStringLiteral("INDEX_NAME")),
                   columns.String(row, QStringLiteral("COLUMN_NAME")));
}

// Left empty here. GetTableInfo calls it last, so subclasses can add what the generic metadata
// lacks.
void TDBDictionary::CompleteTableInfo(const QString &, const QString &, TTableInfo &) {}

// Same metadata query as LoadColumns, but the types go through the field rules, so a varchar of
// length -1 stays varchar(-1).
TNameValueList TDBDictionary::GetDBFieldTypes(const QString &schema, const QString &table) {
  TLog::Global().Info(QStringLiteral("TDBDictionary.GetDBFieldTypes: ") + NormalizeName(schema) +
                      QLatin1Char('.') + NormalizeName(table));
  const TPgResult rows =
      ReadMetaData(Conn(), QStringLiteral("Columns"),
                   TableRestrictions(NormalizeName(schema), NormalizeName(table)));
  TNameValueList types;
  for (int row = 0; row < rows.RowCount(); ++row)
    types.SetValue(rows.String(row, QStringLiteral("COLUMN_NAME")),
                   FieldTypeText(rows.String(row, QStringLiteral("DATA_TYPE")),
                                 rows.String(row, QStringLiteral("DATA_LENGTH")),
                                 rows.String(row, QStringLiteral("DATA_PRECISION")),
                                 rows.String(row, QStringLiteral("DATA_SCALE"))));
  return types;
}

std::unique_ptr<TTableInfo> TDBDictionary::GetTableInfo(const QString &schema,
                                                        const QString &table) {
  TLog::Global().Info(QStringLiteral("TDBDictionary.GetTableInfo: ") + NormalizeName(schema) +
                      QLatin1Char('.') + NormalizeName(table));
  auto info = std::make_unique<TTableInfo>();
  info->Schema = schema;
  info->TableName = table;
  // Marks the DEFAULT_VALUE texts that LoadColumns stores as expressions.
  info->DefaultsAreExpressions = true;
  LoadColumns(schema, table, *info);
  LoadIndexes(schema, table, *info);
  CompleteTableInfo(schema, table, *info);
  return info;
}

// Only UNIQUE indexes whose column list has no comma count. A unique index on (a) gives a, one on
// (a,b) gives nothing, and two unique indexes on a alone list it twice.
QStringList TDBDictionary::GetUniqueKeyFields(const QString &schema, const QString &table) {
  TTableInfo info;
  info.Schema = schema;
  info.TableName = table;
  LoadIndexes(schema, table, info);
  QStringList fields;
  for (int i = 0; i < info.IndexKinds.Count(); ++i) {
    if (info.IndexKinds.ValueFromIndex(i) != QLatin1String("UNIQUE"))
      continue;
    const QString columns = info.IndexColumns.Value(info.IndexKinds.Name(i));
    if (!columns.isEmpty() && !columns.contains(QLatin1Char(',')))
      fields << columns;
  }
  return fields;
}

QString TDBDictionary::GetDropTableSql(const QString &schema, const QString &table) const {
  return QStringLiteral("drop table ") + GetQualifiedTableName(schema, table);
}

QString TDBDictionary::GetProviderName() const {
  return Conn().ProviderName();
}

// The comparison is done in lower case, so "SQLite" matches too. Every other provider name, an
// empty one included, counts as having schemas.
bool TDBDictionary::SupportsSchemas() const {
  const QString provider = GetProviderName().toLower();
  return provider != QLatin1String("access") && provider != QLatin1String("sqlite") &&
         provider != QLatin1String("dbf");
}

QString TDBDictionary::GetDatabaseName() const {
  return Conn().Database();
}

QString TDBDictionary::GetSelectAllSql(const QString &schema, const QString &table) const {
  return QStringLiteral("select * from ") + GetQualifiedTableName(schema, table);
}

// Quoting is the dialect's, so this and GetQualifiedTableName raise while no connection is set.
QString TDBDictionary::QuoteName(const QString &name) const {
  return DBHelper().QuoteIdentifier(name);
}

QString TDBDictionary::GetQualifiedTableName(const QString &schema, const QString &table) const {
  return DBHelper().GetQualifiedTableName(schema, table);
}
