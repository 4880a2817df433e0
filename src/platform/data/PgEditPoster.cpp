#include "platform/data/PgEditPoster.h"

#include "platform/data/PgIdentifier.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

TPgEditPoster::TPgEditPoster(TPgConnection &shared, TPgResultShape &shape, const TPgRowStore &rows)
    : FShared(shared), FShape(shape), FRows(rows) {}

void TPgEditPoster::Clear() {
  FWholeHashes.clear();
}

// --- learning ----------------------------------------------------------------

void TPgEditPoster::Learn(TPgConnection &reading, const QString &sql) {
  const std::vector<TPgColumn> &fields = FShape.Fields;
  FShape.ColumnNames.assign(fields.size(), QString());
  FShape.Equality.assign(fields.size(), false);
  if (fields.empty())
    return;
  TPgOid table = 0;
  for (const TPgColumn &field : fields) {
    if (field.TableOid && table && field.TableOid != table) {
      FShape.ReadOnlyReason =
          QStringLiteral("The result holds the columns of more than one table.");
      return;
    }
    table = field.TableOid ? field.TableOid : table;
  }
  if (!table) {
    FShape.ReadOnlyReason = QStringLiteral("The result holds no column of a table.");
    return;
  }
  LearnTable(reading, sql, table);
}

void TPgEditPoster::LearnTable(TPgConnection &reading, const QString &sql, TPgOid table) {
  TPgResult relation, columns, key, family;
  const QList<TPgValue> oid{TPgValue::Integer(table)};
  PgGuarded(reading, [&] {
    relation =
        reading.Query(QStringLiteral("SELECT n.nspname, c.relname, c.relkind, c.relrowsecurity "
                                     "FROM pg_catalog.pg_class c "
                                     "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                     "WHERE c.oid = $1::oid"),
                      oid);
    columns = reading.Query(QStringLiteral("SELECT attnum, attname FROM pg_catalog.pg_attribute "
                                           "WHERE attrelid = $1::oid AND attnum > 0 AND NOT "
                                           "attisdropped"),
                            oid);
    key = reading.Query(
        QStringLiteral("SELECT k.attnum FROM pg_catalog.pg_index i CROSS JOIN LATERAL "
                       "unnest(i.indkey::pg_catalog.int2[]) WITH ORDINALITY AS k(attnum, n) "
                       "WHERE i.indrelid = $1::oid AND i.indisprimary ORDER BY k.n"),
        oid);
    // The table and the partitions or child tables a scan of it reads.
    family = reading.Query(
        QStringLiteral("WITH RECURSIVE d(oid) AS (SELECT $1::oid UNION SELECT i.inhrelid FROM "
                       "pg_catalog.pg_inherits i JOIN d ON i.inhparent = d.oid) "
                       "SELECT n.nspname, c.relname FROM d JOIN pg_catalog.pg_class c ON c.oid = "
                       "d.oid JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"),
        oid);
  });
  if (relation.RowCount() == 0) {
    FShape.ReadOnlyReason = QStringLiteral("The table of the result no longer exists.");
    return;
  }
  const QString name =
      PgQuoteIdentifier(relation.String(0, 0)) + '.' + PgQuoteIdentifier(relation.String(0, 1));
  const QString kind = relation.String(0, 2);
  if (kind != QLatin1String("r") && kind != QLatin1String("p")) {
    FShape.ReadOnlyReason =
        QStringLiteral("%1 is not a table; its rows cannot be edited.").arg(name);
    return;
  }
  FShape.RowSecurity = relation.String(0, 3) == QLatin1String("t");
  const std::vector<TPgColumn> &fields = FShape.Fields;
  // A plain read of a keyless table without partitions or children can be
  // read in pages of its row addresses, which are unique in that one table.
  if (kind == QLatin1String("r") && family.RowCount() == 1 &&
      std::all_of(fields.cbegin(), fields.cend(),
                  [table](const TPgColumn &field) { return field.TableOid == table; }))
    FShape.PhysicalSource = name;
  if (key.RowCount() == 0) {
    FShape.ReadOnlyReason =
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
      FShape.ReadOnlyReason =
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
  CheckOneReading(reading, sql, members);
  if (!FShape.ReadOnlyReason.isEmpty())
    return;
  FShape.ColumnNames = std::move(fieldColumns);
  FShape.KeyFields = std::move(keyFields);
  FShape.Table = name;
  LearnEquality(reading);
}

// Column origins name a table, not a reading of it: in a self-join both
// aliases look alike, and a row of the grid may join one row's key to
// another's values. The plan tells how often the table is read and whether
// rows are locked or multiplied by a set-returning function.
void TPgEditPoster::CheckOneReading(TPgConnection &reading, const QString &sql,
                                    const QStringList &family) {
  const QString cannot = QStringLiteral("The rows of this statement cannot be edited.");
  TPgResult plan;
  try {
    PgGuarded(reading, [&] {
      plan = reading.Query(QStringLiteral("EXPLAIN (VERBOSE, FORMAT JSON) ") + sql);
    });
  } catch (const EQuenbyError &) {
    FShape.ReadOnlyReason = cannot;
    return;
  }
  const QJsonArray top = QJsonDocument::fromJson(plan.Bytes(0, 0)).array();
  if (top.isEmpty()) {
    FShape.ReadOnlyReason = cannot;
    return;
  }
  QHash<QString, int> readings;
  QString reason;
  std::function<void(const QJsonObject &)> walk = [&](const QJsonObject &node) {
    const QString type = node.value(QStringLiteral("Node Type")).toString();
    if (type == QLatin1String("LockRows"))
      reason = QStringLiteral("The statement locks the rows it reads (FOR UPDATE or FOR SHARE); "
                              "its rows cannot be edited.");
    else if (type == QLatin1String("ModifyTable"))
      reason = QStringLiteral("The statement changes data; its rows cannot be edited.");
    else if ((type == QLatin1String("ProjectSet") || type == QLatin1String("Function Scan") ||
              type == QLatin1String("Table Function Scan")) &&
             reason.isEmpty())
      reason = QStringLiteral("The result repeats rows through a set-returning function; its "
                              "rows cannot be edited.");
    const QString relation = node.value(QStringLiteral("Relation Name")).toString();
    const QString qualified =
        node.value(QStringLiteral("Schema")).toString() + QLatin1Char('.') + relation;
    if (!relation.isEmpty() && family.contains(qualified) && ++readings[qualified] > 1)
      reason = QStringLiteral("The statement reads the table more than once; its rows cannot "
                              "be edited.");
    for (const QJsonValue child : node.value(QStringLiteral("Plans")).toArray())
      walk(child.toObject());
  };
  walk(top.first().toObject().value(QStringLiteral("Plan")).toObject());
  FShape.ReadOnlyReason = reason;
}

// A type without "=" (json, xml, point) is compared through its text.
void TPgEditPoster::LearnEquality(TPgConnection &reading) {
  QStringList oids;
  for (const TPgColumn &field : FShape.Fields)
    oids << QString::number(field.BaseTypeOid);
  TPgResult result;
  PgGuarded(reading, [&] {
    result = reading.Query(
        QStringLiteral(
            "SELECT t.oid, EXISTS (SELECT 1 FROM pg_catalog.pg_opclass c JOIN pg_catalog.pg_am a "
            "ON a.oid = c.opcmethod WHERE a.amname = 'btree' AND c.opcdefault AND c.opcintype = "
            "CASE WHEN t.typcategory = 'A' THEN t.typelem ELSE t.oid END) "
            "FROM pg_catalog.pg_type t WHERE t.oid = ANY ($1::pg_catalog.oid[])"),
        {TPgValue::Text(QLatin1Char('{') + oids.join(QLatin1Char(',')) + QLatin1Char('}'))});
  });
  QHash<TPgOid, bool> equality;
  for (int i = 0; i < result.RowCount(); ++i)
    equality.insert(TPgOid(result.Int64(i, 0)), result.String(i, 1) == QLatin1String("t"));
  for (size_t i = 0; i < FShape.Fields.size(); ++i)
    FShape.Equality[i] = equality.value(FShape.Fields[i].BaseTypeOid, false);
}

// --- matching the row as it was read ------------------------------------------

// A value as the row holds it, bound so that the server reads it back exactly.
TPgValue TPgEditPoster::HeldParam(int field, const TPgPackedCell &cell) const {
  if (cell.Null)
    return TPgValue::Null();
  if (FShape.IsBytea(field))
    return TPgValue::Bytes(cell.Data.toByteArray());
  return TPgValue::Text(QString::fromUtf8(cell.Data));
}

TPgValue TPgEditPoster::ParamOf(int field, const TPgResultShape &shape, const TPgHeldValue &value) {
  if (value.Null)
    return TPgValue::Null();
  if (shape.IsBytea(field))
    return TPgValue::Bytes(value.Data);
  return TPgValue::Text(QString::fromUtf8(value.Data));
}

// The key as the row was read: an edit of a key column moves the row by its old key.
QString TPgEditPoster::KeyCondition(qint64 row, QList<TPgValue> &params) const {
  QStringList parts;
  for (const int field : FShape.KeyFields) {
    params << HeldParam(field, FRows.Cell(row, field));
    parts << QStringLiteral("%1 = $%2")
                 .arg(PgQuoteIdentifier(FShape.ColumnNames[size_t(field)]))
                 .arg(params.size());
  }
  return parts.join(QStringLiteral(" AND "));
}

// The key, and each of fields as the row was read: a row changed or deleted
// since by another session matches no more.
QString TPgEditPoster::Matching(qint64 row, const std::vector<int> &fields,
                                QList<TPgValue> &params) const {
  QStringList parts{KeyCondition(row, params)};
  for (const int field : fields) {
    if (std::find(FShape.KeyFields.cbegin(), FShape.KeyFields.cend(), field) !=
        FShape.KeyFields.cend())
      continue;
    const QString name = PgQuoteIdentifier(FShape.ColumnNames[size_t(field)]);
    const QString text = FShape.WholeValue(field, name);
    const TPgPackedCell cell = FRows.Cell(row, field);
    if (cell.Null) {
      parts << name + QStringLiteral(" IS NULL");
    } else if (const auto hash = FWholeHashes.find({row, field}); hash != FWholeHashes.end()) {
      params << TPgValue::Text(QString::fromLatin1(hash->second));
      parts << QStringLiteral("pg_catalog.md5(%1) = $%2").arg(text).arg(params.size());
    } else if (cell.Length >= 0) {
      // Only the start of a long value is here: its length and that start.
      params << TPgValue::Integer(cell.Length) << HeldParam(field, cell);
      parts << QStringLiteral("pg_catalog.octet_length(%1) = $%2 AND pg_catalog.substr(%1, 1, %3) "
                              "= $%4")
                   .arg(text)
                   .arg(params.size() - 1)
                   .arg(TPgResultShape::PrefixChars)
                   .arg(params.size());
    } else {
      params << HeldParam(field, cell);
      parts << QStringLiteral("%1 = $%2")
                   .arg(FShape.IsBytea(field) || FShape.Equality[size_t(field)] ? name : text)
                   .arg(params.size());
    }
  }
  return parts.join(QStringLiteral(" AND "));
}

void TPgEditPoster::RefuseChanged() {
  throw EQuenbyError(QStringLiteral("The row was changed or deleted by another user since it was "
                                    "read; nothing was written. Refresh shows the row as it is "
                                    "now."),
                     TErrorKind::StatementRefused);
}

QByteArray TPgEditPoster::ValueByKey(TPgConnection &reading, qint64 row, int field) {
  QList<TPgValue> params;
  const QString condition = KeyCondition(row, params);
  const QString &table = *FShape.Table;
  QByteArray value = PgWholeValue(
      reading,
      QStringLiteral("SELECT %1 FROM %2 WHERE %3")
          .arg(FShape.WholeValue(field, PgQuoteIdentifier(FShape.ColumnNames[size_t(field)])),
               table, condition),
      params,
      QStringLiteral("The row is no longer in %1; it may have been deleted by another user.")
          .arg(table));
  FWholeHashes[{row, field}] = QCryptographicHash::hash(value, QCryptographicHash::Md5).toHex();
  return value;
}

// --- posting -------------------------------------------------------------------

QString TPgEditPoster::ReturningList() const {
  return FShape.SelectList(
      [this](int i) {
        const QString &name = FShape.ColumnNames[size_t(i)];
        return name.isEmpty() ? QString() : PgQuoteIdentifier(name);
      },
      true);
}

// The server's values (defaults, triggers, a new key) replace the row; fields
// that are no column of the table keep what the row held.
std::vector<TPgHeldValue> TPgEditPoster::Returned(qint64 row, const TPgResult &result) const {
  // The returning list holds the fields that are columns, in field order.
  TPgResultShape columns;
  for (int i = 0; i < FShape.FieldCount(); ++i)
    if (!FShape.ColumnNames[size_t(i)].isEmpty())
      columns.Fields.push_back(FShape.Fields[size_t(i)]);
  const std::vector<TPgHeldValue> values = columns.ReadCells(result, 0, true);
  std::vector<TPgHeldValue> cells(FShape.Fields.size());
  size_t next = 0;
  for (int i = 0; i < FShape.FieldCount(); ++i)
    cells[size_t(i)] =
        FShape.ColumnNames[size_t(i)].isEmpty() ? FRows.Held(row, i) : values[next++];
  return cells;
}

std::vector<TPgHeldValue> TPgEditPoster::Update(qint64 row, const std::vector<TPgHeldValue> &values,
                                                const std::vector<bool> &changed) {
  QStringList sets;
  QList<TPgValue> params;
  std::vector<int> fields;
  for (int i = 0; i < FShape.FieldCount(); ++i)
    if (changed[size_t(i)]) {
      fields.push_back(i);
      params << ParamOf(i, FShape, values[size_t(i)]);
      sets << QStringLiteral("%1 = $%2")
                  .arg(PgQuoteIdentifier(FShape.ColumnNames[size_t(i)]))
                  .arg(params.size());
    }
  const QString condition = Matching(row, fields, params);
  const TPgResult result = FShared.Query(
      QStringLiteral("UPDATE %1 SET %2 WHERE %3 RETURNING %4")
          .arg(*FShape.Table, sets.join(QStringLiteral(", ")), condition, ReturningList()),
      params);
  if (result.RowCount() != 1)
    RefuseChanged();
  for (const int field : fields)
    FWholeHashes.erase({row, field});
  return Returned(row, result);
}

std::vector<TPgHeldValue> TPgEditPoster::Insert(qint64 row, const std::vector<TPgHeldValue> &values,
                                                const std::vector<bool> &changed) {
  QStringList columns, placeholders;
  QList<TPgValue> params;
  for (int i = 0; i < FShape.FieldCount(); ++i)
    if (changed[size_t(i)]) {
      params << ParamOf(i, FShape, values[size_t(i)]);
      columns << PgQuoteIdentifier(FShape.ColumnNames[size_t(i)]);
      placeholders << QStringLiteral("$%1").arg(params.size());
    }
  const QString list = columns.isEmpty() ? QStringLiteral("DEFAULT VALUES")
                                         : QStringLiteral("(%1) VALUES (%2)")
                                               .arg(columns.join(QStringLiteral(", ")),
                                                    placeholders.join(QStringLiteral(", ")));
  return Returned(row, FShared.Query(QStringLiteral("INSERT INTO %1 %2 RETURNING %3")
                                         .arg(*FShape.Table, list, ReturningList()),
                                     params));
}

void TPgEditPoster::Delete(qint64 row) {
  std::vector<int> held;
  for (int i = 0; i < FShape.FieldCount(); ++i)
    if (!FShape.ColumnNames[size_t(i)].isEmpty())
      held.push_back(i);
  QList<TPgValue> params;
  const QString condition = Matching(row, held, params);
  if (FShared.Exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(*FShape.Table, condition),
                   params) == 0)
    RefuseChanged();
  FWholeHashes.clear();
}
