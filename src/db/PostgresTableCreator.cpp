/*
 * Supplies the PostgreSQL specifics to TTableCreator: a column's DEFAULT clause, ASCII-only
 * lower-casing of names, the dialect helper used for quoting, and the lists of offered and
 * length-less data types. GetDefaultClause answers for whatever table and field TableInfo() and
 * FieldInfo() return when it is called.
 */
#include "db/PostgresTableCreator.h"

#include "db/PostgresDBHelper.h"

QString TPostgresTableCreator::GetDefaultClause() const {
  // The expression goes in unquoted: a default of nextval('s') gives " DEFAULT nextval('s') ".
  if (TableInfo().DefaultsAreExpressions)
    return QStringLiteral(" DEFAULT ") + FieldInfo().DefaultValue + QLatin1Char(' ');
  const QString &type = FieldInfo().DataType;
  // Any type containing "timestamp", such as "timestamp without time zone", matches here, but only
  // the exact "date" does; "time" falls through to a literal.
  if (type.contains(QLatin1String("timestamp")) || type == QLatin1String("date"))
    return QStringLiteral(" DEFAULT now() ");
  // The value is escaped by the helper's QuoteString before it is wrapped in single quotes.
  return QStringLiteral(" DEFAULT '") + DBHelper().QuoteString(FieldInfo().DefaultValue) +
         QStringLiteral("' ");
}

QString TPostgresTableCreator::AdjustNameCase(const QString &name) const {
  QString result = name;
  for (QChar &c : result) {
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
      c = QChar(c.unicode() + ('a' - 'A'));
  }
  return result;
}

// Each call makes a new helper, owned by the caller.
std::unique_ptr<TDBHelper> TPostgresTableCreator::CreateDBHelper() const {
  return std::make_unique<TPostgresDBHelper>();
}

void TPostgresTableCreator::FillDataTypes() {
  // The default type is taken from this list. The "(n)" entries keep the placeholder as written.
  FDataTypes = {"smallint",
                "integer",
                "bigint",
                "decimal",
                "numeric",
                "real",
                "double precision",
                "serial",
                "bigserial",
                "varchar(255)",
                "char(255)",
                "text",
                "timestamp",
                "interval",
                "date",
                "time",
                "boolean",
                "bit(n)",
                "bit varying(n)",
                "bytea",
                "xml",
                "point",
                "line",
                "lseg",
                "box",
                "path",
                "polygon",
                "circle",
                "cidr",
                "inet",
                "macaddr"};
  FDefaultFieldType = QStringLiteral("varchar(255)");
}

void TPostgresTableCreator::FillNoLengthTypes() {
  // Types that take no length: "bit varying(n)" appears here under the exact spelling used in
  // FDataTypes.
  FNoLengthTypes = {QStringLiteral("text"), QStringLiteral("bytea"),
                    QStringLiteral("bit varying(n)")};
}
