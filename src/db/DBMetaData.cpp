/*
 * Answers metadata requests from PostgreSQL's catalogs. A kind name picks one of four fixed
 * SELECTs, and each restriction name maps to a column expression. Each restriction value adds "AND
 * expression = $n", with the value bound as the n-th text parameter. The kind's ORDER BY is then
 * added, and the query runs on the connection's Pg session. Kind and restriction names match
 * regardless of letter case; unknown ones raise before any query runs.
 */
#include "db/DBMetaData.h"

#include "db/DBConnection.h"
#include "platform/core/Exception.h"
#include "platform/data/PgConnection.h"

namespace {

// Pairs a restriction name with the SQL expression its value is compared to.
struct TRestriction {
  const char *Name;
  const char *Expression;
};

struct TMetaKind {
  const char *Name;
  // Ends in a WHERE clause that restrictions extend with AND.
  const char *Select;
  // Tables sort by lower-cased name and then by the exact name, so "Orders" and "orders" sit
  // together in a fixed order.
  const char *OrderBy;
  // Besides the three every kind takes.
  TRestriction Extra;
};

// Views and materialized views report VIEW; plain, partitioned and foreign tables report TABLE,
// and the TABLE_TYPE restriction compares against the same CASE.
#define PGQ_TABLE_TYPE "CASE WHEN c.relkind IN ('v', 'm') THEN 'VIEW' ELSE 'TABLE' END"

// Tables, views and the index tables they own: n schema, c table.
#define PGQ_TABLE_FROM                                                                             \
  " FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"

#define PGQ_TABLE_FIELDS                                                                           \
  "SELECT pg_catalog.current_database() AS \"TABLE_CATALOG\", n.nspname AS \"TABLE_SCHEMA\", "     \
  "c.relname AS \"TABLE_NAME\""

// Every index of a table: ix, i the index, c its table, n the schema.
#define PGQ_INDEX_FROM                                                                             \
  " FROM pg_catalog.pg_index ix JOIN pg_catalog.pg_class i ON i.oid = ix.indexrelid"               \
  " JOIN pg_catalog.pg_class c ON c.oid = ix.indrelid"                                             \
  " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"

// The two flags come out as 1 or 0, not as booleans.
#define PGQ_INDEX_FLAGS                                                                            \
  ", CASE WHEN ix.indisunique THEN 1 ELSE 0 END AS \"UNIQUE\""                                     \
  ", CASE WHEN ix.indisprimary THEN 1 ELSE 0 END AS \"PRIMARY\""

// b: the column's type with every domain level resolved, keeping the length
// or precision and the NOT NULL that a domain declares.
#define PGQ_BASE_TYPE                                                                              \
  " CROSS JOIN LATERAL (WITH RECURSIVE chain(oid, typmod, domnotnull, depth) AS ("                 \
  "SELECT a.atttypid, a.atttypmod, false, 0 UNION ALL "                                            \
  "SELECT t.typbasetype, CASE WHEN chain.typmod >= 0 THEN chain.typmod ELSE t.typtypmod END, "     \
  "chain.domnotnull OR t.typnotnull, chain.depth + 1 "                                             \
  "FROM chain JOIN pg_catalog.pg_type t ON t.oid = chain.oid "                                     \
  "WHERE t.typtype = 'd' AND chain.depth < 32) "                                                   \
  "SELECT oid, typmod, domnotnull FROM chain ORDER BY depth DESC LIMIT 1) b"                       \
  " JOIN pg_catalog.pg_type bt ON bt.oid = b.oid"

// 1 when the column's default is nextval of the sequence the column owns (a
// serial column), 0 otherwise: a copy of the table needs a sequence of its own
// then. The default's text is compared with the sequence's name as the same
// session writes a regclass, so that it matches however the name is qualified.
#define PGQ_OWN_SEQUENCE_DEFAULT                                                                   \
  "CASE WHEN EXISTS (SELECT 1 FROM pg_catalog.pg_depend dep"                                       \
  " JOIN pg_catalog.pg_class s ON s.oid = dep.objid"                                               \
  " WHERE dep.classid = 'pg_catalog.pg_class'::pg_catalog.regclass"                                \
  " AND dep.refclassid = 'pg_catalog.pg_class'::pg_catalog.regclass"                               \
  " AND dep.refobjid = c.oid AND dep.refobjsubid = a.attnum AND dep.deptype = 'a'"                 \
  " AND s.relkind = 'S' AND pg_catalog.pg_get_expr(d.adbin, d.adrelid) = 'nextval(' ||"            \
  " pg_catalog.quote_literal(s.oid::pg_catalog.regclass::text) || '::regclass)')"                  \
  " THEN 1 ELSE 0 END"

// In Columns, the domain chain follows typbasetype while the type is a domain, up to 32 levels
// deep, and keeps the first non-negative typmod. For example, a column typed as domain d2 over d1
// over varchar gets the column's own modifier if it has one, else d2's, else d1's, and is NOT NULL
// if any domain says so. In IndexColumns, expression keys have attnum 0, so no attribute joins and
// COALESCE takes the key's text from pg_get_indexdef; the pos limit drops INCLUDE columns.
const TMetaKind Kinds[] = {
    {"Tables",
     PGQ_TABLE_FIELDS ", " PGQ_TABLE_TYPE " AS \"TABLE_TYPE\"" PGQ_TABLE_FROM
                      " WHERE c.relkind IN ('r', 'p', 'f', 'v', 'm')",
     "n.nspname, pg_catalog.lower(c.relname::text), c.relname",
     {"TABLE_TYPE", PGQ_TABLE_TYPE}},
    {"Columns",
     PGQ_TABLE_FIELDS
     ", a.attname AS \"COLUMN_NAME\", a.attnum AS \"POSITION\", "
     "CASE bt.typname WHEN 'bpchar' THEN 'char' ELSE bt.typname::text END "
     "AS \"DATA_TYPE\", "
     "pg_catalog.format_type(b.oid, NULL) AS \"DATA_TYPE_NAME\", "
     "information_schema._pg_char_max_length(b.oid, b.typmod) AS \"DATA_LENGTH\", "
     "information_schema._pg_numeric_precision(b.oid, b.typmod) "
     "AS \"DATA_PRECISION\", "
     "information_schema._pg_numeric_scale(b.oid, b.typmod) AS \"DATA_SCALE\", "
     "CASE WHEN a.attnotnull OR b.domnotnull THEN 0 ELSE 1 END AS \"NULLABLE\", "
     "CASE WHEN a.attgenerated = '' THEN pg_catalog.pg_get_expr(d.adbin, "
     "d.adrelid) END AS \"DEFAULT_VALUE\", "
     "a.attidentity::text AS \"IDENTITY\", " PGQ_OWN_SEQUENCE_DEFAULT
     " AS \"OWN_SEQUENCE_DEFAULT\"" PGQ_TABLE_FROM
     " JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid" PGQ_BASE_TYPE
     " LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum"
     " WHERE c.relkind IN ('r', 'p', 'f', 'v', 'm') AND a.attnum > 0 AND NOT a.attisdropped",
     "n.nspname, c.relname, a.attnum",
     {nullptr, nullptr}},
    {"Indexes",
     PGQ_TABLE_FIELDS ", i.relname AS \"INDEX_NAME\"" PGQ_INDEX_FLAGS PGQ_INDEX_FROM " WHERE true",
     "n.nspname, c.relname, i.relname",
     {"INDEX_NAME", "i.relname"}},
    {"IndexColumns",
     PGQ_TABLE_FIELDS
     ", i.relname AS \"INDEX_NAME\", "
     "COALESCE(a.attname::text, pg_catalog.pg_get_indexdef(ix.indexrelid, "
     "k.pos::int, true)) AS \"COLUMN_NAME\", k.pos AS \"COLUMN_POSITION\"" //
     PGQ_INDEX_FLAGS PGQ_INDEX_FROM
     " CROSS JOIN LATERAL pg_catalog.unnest(ix.indkey::int2[]) WITH ORDINALITY AS k(attnum, pos)"
     " LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum = k.attnum"
     " AND k.attnum > 0"
     " WHERE k.pos <= ix.indnkeyatts",
     "n.nspname, c.relname, i.relname, k.pos",
     {"INDEX_NAME", "i.relname"}},
};

// TABLE_CATALOG is compared with the current database, so naming any other catalog yields no rows.
const TRestriction Common[] = {
    {"TABLE_CATALOG", "pg_catalog.current_database()"},
    {"TABLE_SCHEMA", "n.nspname"},
    {"TABLE_NAME", "c.relname"},
};

// For example, "columns" finds "Columns"; an unknown kind raises rather than returning an empty
// result.
const TMetaKind &FindKind(const QString &kind) {
  for (const TMetaKind &candidate : Kinds)
    if (kind.compare(QLatin1String(candidate.Name), Qt::CaseInsensitive) == 0)
      return candidate;
  throw EQuenbyError(QStringLiteral("Unknown metadata kind \"%1\".").arg(kind));
}

// The three common names are checked first; Columns has no extra name, so only those three are
// accepted for it.
const char *RestrictionExpression(const TMetaKind &kind, const QString &name) {
  for (const TRestriction &restriction : Common)
    if (name.compare(QLatin1String(restriction.Name), Qt::CaseInsensitive) == 0)
      return restriction.Expression;
  if (kind.Extra.Name && name.compare(QLatin1String(kind.Extra.Name), Qt::CaseInsensitive) == 0)
    return kind.Extra.Expression;
  throw EQuenbyError(QStringLiteral("Unknown restriction \"%1\" for the metadata kind \"%2\".")
                         .arg(name, kind.Name));
}

} // namespace

// For example, "\"My\"\"Table\"" gives My"Table and "\"\"" gives the empty name, while abc and
// "\"a\"b\"" come back unchanged.
QString MetaDataName(const QString &restriction) {
  const qsizetype size = restriction.size();
  if (size < 2 || restriction.front() != QLatin1Char('"') || restriction.back() != QLatin1Char('"'))
    return restriction;
  QString name;
  for (qsizetype i = 1; i < size - 1; ++i) {
    const QChar c = restriction.at(i);
    if (c == QLatin1Char('"')) {
      // An inner quote must be doubled; otherwise the value is no quoted name.
      if (i + 1 >= size - 1 || restriction.at(i + 1) != QLatin1Char('"'))
        return restriction;
      ++i;
    }
    name += c;
  }
  return name;
}

// For example, Tables with TABLE_SCHEMA=public and an empty TABLE_NAME under Dialect appends only
// "AND n.nspname = $1" and binds ["public"]. Parameter numbers count only the restrictions that
// are kept.
TPgResult ReadMetaData(TDBConnection &connection, const QString &kind,
                       const TNameValueList &restrictions, TMetaNames names) {
  const TMetaKind &found = FindKind(kind);
  QString sql = QLatin1String(found.Select);
  QList<TPgValue> params;
  for (int i = 0; i < restrictions.Count(); ++i) {
    // The name is checked even when its value is then skipped, so an unknown name raises even with
    // an empty value.
    const char *expression = RestrictionExpression(found, restrictions.Name(i));
    const QString &value = restrictions.ValueFromIndex(i);
    // Under Exact, an empty value is still bound, so it matches only the empty name.
    if (value.isEmpty() && names == TMetaNames::Dialect)
      continue;
    params << TPgValue::Text(names == TMetaNames::Dialect ? MetaDataName(value) : value);
    sql += QStringLiteral(" AND %1 = $%2").arg(QLatin1String(expression)).arg(params.size());
  }
  sql += QStringLiteral(" ORDER BY ") + QLatin1String(found.OrderBy);
  return connection.Pg().Query(sql, params);
}
