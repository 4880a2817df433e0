#include "platform/data/PgShapeReader.h"

#include "platform/data/PgIdentifier.h"
#include "platform/data/PgTypeParts.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <libpq-fe.h>

namespace {

const QRegularExpression &PlainReadPattern() {
  // An unquoted name is letters, digits, "_" and "$", or any character beyond
  // ASCII; none of them makes an operator or a call.
  static const QString ident =
      QStringLiteral(R"((?:[A-Za-z_\x{80}-\x{FFFF}][\w$\x{80}-\x{FFFF}]*|"(?:[^"]|"")+"))");
  static const QRegularExpression pattern(
      QStringLiteral(R"(\A\s*select\s+(\*|%1(?:\s*,\s*%1)*)\s+from\s+(%1(?:\s*\.\s*%1)?)\s*\z)")
          .arg(ident),
      QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

// Text forms depend on the session's settings, which the user may change
// between the read and a post; a post compares under those of the read.
void LearnSettings(TPgConnection &connection, TPgResultShape &shape) {
  const QStringList &names = TPgResultShape::ReadSettingNames();
  QStringList list;
  QList<TPgValue> params;
  for (const QString &name : names) {
    params << TPgValue::Text(name);
    list << QStringLiteral("pg_catalog.current_setting($%1)").arg(params.size());
  }
  TPgResult result;
  PgGuarded(connection, [&] {
    result = connection.Query(QStringLiteral("SELECT ") + list.join(QStringLiteral(", ")), params);
  });
  shape.ReadSettings.clear();
  for (int i = 0; i < names.size(); ++i)
    shape.ReadSettings.emplace_back(names.at(i), result.String(0, i));
}

// The "=" and ">" of the key index's class for each key column, and the
// binary output function of its type where every part of the type has a
// binary form (a composite or an array of a type without one cannot be
// sent); each only where the role may call it, schema and function.
const QString KeyColumnsSql = QStringLiteral(R"(
SELECT max(op.name) FILTER (WHERE op.strategy = 3), max(op.name) FILTER (WHERE op.strategy = 5),
       send.name
  FROM pg_catalog.pg_index i
 CROSS JOIN LATERAL ROWS FROM (pg_catalog.unnest(i.indkey::pg_catalog.int2[]),
                               pg_catalog.unnest(i.indclass::pg_catalog.oid[]))
       WITH ORDINALITY AS k(attnum, opc, n)
  JOIN pg_catalog.pg_opclass c ON c.oid = k.opc
  JOIN pg_catalog.pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum
  LEFT JOIN LATERAL (
       SELECT m.amopstrategy, pg_catalog.format('OPERATOR(%I.%s)', n.nspname, o.oprname)
         FROM pg_catalog.pg_amop m
         JOIN pg_catalog.pg_operator o ON o.oid = m.amopopr
         JOIN pg_catalog.pg_namespace n ON n.oid = o.oprnamespace
        WHERE m.amopfamily = c.opcfamily AND m.amoplefttype = c.opcintype
          AND m.amoprighttype = c.opcintype AND m.amopstrategy IN (3, 5)
          AND pg_catalog.has_schema_privilege(n.oid, 'USAGE')
          AND pg_catalog.has_function_privilege(o.oprcode, 'EXECUTE')) op(strategy, name) ON true
  LEFT JOIN LATERAL (
       SELECT pg_catalog.format('%I.%I', n.nspname, p.proname)
         FROM pg_catalog.pg_type y
         JOIN pg_catalog.pg_proc p ON p.oid = y.typsend
         JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace
        WHERE y.oid = a.atttypid
          AND pg_catalog.has_schema_privilege(n.oid, 'USAGE')
          AND pg_catalog.has_function_privilege(p.oid, 'EXECUTE')
          AND NOT EXISTS (SELECT 1 FROM parts x JOIN pg_catalog.pg_type z ON z.oid = x.part
                           WHERE x.top = a.atttypid AND (z.typsend = 0 OR z.typreceive = 0)))
       send(name) ON true
 WHERE i.indrelid = $1::pg_catalog.oid AND i.indisprimary
 GROUP BY k.n, send.name
 ORDER BY k.n)");

void LearnKeyColumns(TPgConnection &connection, TPgResultShape &shape, TPgOid table) {
  const QString keyTypes = QStringLiteral(
      "SELECT a.atttypid FROM pg_catalog.pg_index i JOIN pg_catalog.pg_attribute a ON "
      "a.attrelid = i.indrelid AND a.attnum = ANY (i.indkey::pg_catalog.int2[]) WHERE "
      "i.indrelid = $1::pg_catalog.oid AND i.indisprimary");
  TPgResult result;
  PgGuarded(connection, [&] {
    result = connection.Query(QStringLiteral("WITH RECURSIVE ") +
                                  PgTypePartsCte(connection, QStringLiteral("parts"), keyTypes) +
                                  QLatin1Char(' ') + KeyColumnsSql,
                              {TPgValue::Integer(table)});
  });
  shape.KeyColumns.clear();
  for (int i = 0; i < result.RowCount(); ++i)
    shape.KeyColumns.push_back({result.String(i, 0), result.String(i, 1), result.String(i, 2)});
}

void LearnTable(TPgConnection &connection, const QString &sql, TPgResultShape &shape, TPgPlan &plan,
                TPgOid table) {
  TPgResult relation, columns, key, family;
  const QList<TPgValue> oid{TPgValue::Integer(table)};
  PgGuarded(connection, [&] {
    relation =
        connection.Query(QStringLiteral("SELECT n.nspname, c.relname, c.relkind, c.relrowsecurity, "
                                        "pg_catalog.has_table_privilege(c.oid, 'SELECT') "
                                        "FROM pg_catalog.pg_class c "
                                        "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                        "WHERE c.oid = $1::oid"),
                         oid);
    columns = connection.Query(QStringLiteral("SELECT attnum, attname FROM pg_catalog.pg_attribute "
                                              "WHERE attrelid = $1::oid AND attnum > 0 AND NOT "
                                              "attisdropped"),
                               oid);
    // Columns an index includes (from version 11) are carried, not compared.
    key = connection.Query(
        QStringLiteral("SELECT k.attnum FROM pg_catalog.pg_index i CROSS JOIN LATERAL "
                       "unnest(i.indkey::pg_catalog.int2[]) WITH ORDINALITY AS k(attnum, n) "
                       "WHERE i.indrelid = $1::oid AND i.indisprimary%1 ORDER BY k.n")
            .arg(PQserverVersion(connection.Handle()) >= 110000
                     ? QStringLiteral(" AND k.n <= i.indnkeyatts")
                     : QString()),
        oid);
    // The table and the partitions or child tables a scan of it reads.
    family = connection.Query(
        QStringLiteral("WITH RECURSIVE d(oid) AS (SELECT $1::oid UNION SELECT i.inhrelid FROM "
                       "pg_catalog.pg_inherits i JOIN d ON i.inhparent = d.oid) "
                       "SELECT n.nspname, c.relname FROM d JOIN pg_catalog.pg_class c ON c.oid = "
                       "d.oid JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"),
        oid);
  });
  if (relation.RowCount() == 0) {
    shape.ReadOnlyReason = QStringLiteral("The table of the result no longer exists.");
    return;
  }
  const QString name =
      PgQuoteIdentifier(relation.String(0, 0)) + '.' + PgQuoteIdentifier(relation.String(0, 1));
  const QString kind = relation.String(0, 2);
  shape.TableOid = table;
  if (kind != QLatin1String("r") && kind != QLatin1String("p")) {
    shape.ReadOnlyReason =
        QStringLiteral("%1 is not a table; its rows cannot be edited.").arg(name);
    return;
  }
  shape.RowSecurity = relation.String(0, 3) == QLatin1String("t");
  const std::vector<TPgColumn> &fields = shape.Fields;
  // A plain read of a keyless table without partitions or children can be
  // read in pages of its row addresses, which are unique in that one table;
  // that needs the right to read its system columns (a grant of some columns
  // is not enough).
  if (kind == QLatin1String("r") && family.RowCount() == 1 &&
      relation.String(0, 4) == QLatin1String("t") &&
      std::all_of(fields.cbegin(), fields.cend(),
                  [table](const TPgColumn &field) { return field.TableOid == table; }))
    shape.PhysicalSource = name;
  if (key.RowCount() == 0) {
    shape.ReadOnlyReason =
        QStringLiteral("The table %1 has no primary key; its rows cannot be edited.").arg(name);
    return;
  }
  QHash<qint64, QString> names;
  for (int i = 0; i < columns.RowCount(); ++i)
    names.insert(columns.Int64(i, 0), columns.String(i, 1));
  std::vector<QString> fieldColumns(fields.size());
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].TableOid == table)
      fieldColumns[i] = names.value(fields[i].TableColumn);
  std::vector<int> keyFields;
  for (int i = 0; i < key.RowCount(); ++i) {
    const auto found = std::find_if(fields.cbegin(), fields.cend(), [&](const TPgColumn &field) {
      return field.TableOid == table && field.TableColumn == key.Int64(i, 0);
    });
    if (found == fields.cend()) {
      shape.ReadOnlyReason =
          QStringLiteral("The result does not hold the whole primary key of %1; its rows cannot "
                         "be edited.")
              .arg(name);
      return;
    }
    keyFields.push_back(int(found - fields.cbegin()));
  }
  QStringList members;
  for (int i = 0; i < family.RowCount(); ++i)
    members << family.String(i, 0) + QLatin1Char('.') + family.String(i, 1);
  const QString self = relation.String(0, 0) + QLatin1Char('.') + relation.String(0, 1);
  members.removeAll(self);
  members.prepend(self);
  if (PgPlainRead(sql).hasMatch())
    // A plain read reads the table and every member of its family once.
    shape.Inherited = members.size() > 1;
  else
    shape.ReadOnlyReason = plan.OneReading(members, shape.Inherited);
  // A partitioned table's key is unique across its partitions; child tables
  // by inheritance may repeat it, unless the statement reads the table alone.
  shape.Inherited = shape.Inherited && kind == QLatin1String("r");
  shape.Only = kind == QLatin1String("r") && members.size() > 1 && !shape.Inherited;
  if (!shape.ReadOnlyReason.isEmpty())
    return;
  shape.ColumnNames = std::move(fieldColumns);
  shape.KeyFields = std::move(keyFields);
  shape.Table = name;
  LearnKeyColumns(connection, shape, table);
}

} // namespace

QRegularExpressionMatch PgPlainRead(const QString &sql) {
  return PlainReadPattern().match(sql);
}

QString PgFirstWord(const QString &sql) {
  static const QRegularExpression lead(
      QStringLiteral(R"(\A(?:\s+|--[^\n]*(?:\n|\z)|/\*(?:[^*]|\*(?!/))*\*/|\()*([A-Za-z]+))"));
  return lead.match(sql).captured(1).toLower();
}

void PgLearnShape(TPgConnection &connection, const QString &sql, TPgResultShape &shape,
                  TPgPlan &plan) {
  const std::vector<TPgColumn> &fields = shape.Fields;
  shape.ColumnNames.assign(fields.size(), QString());
  if (fields.empty())
    return;
  LearnSettings(connection, shape);
  TPgOid table = 0;
  for (const TPgColumn &field : fields) {
    if (field.TableOid && table && field.TableOid != table) {
      shape.ReadOnlyReason = QStringLiteral("The result holds the columns of more than one table.");
      return;
    }
    table = field.TableOid ? field.TableOid : table;
  }
  if (!table) {
    shape.ReadOnlyReason = QStringLiteral("The result holds no column of a table.");
    return;
  }
  LearnTable(connection, sql, shape, plan, table);
}
