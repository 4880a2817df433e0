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
  const QString self = relation.String(0, 0) + QLatin1Char('.') + relation.String(0, 1);
  members.removeAll(self);
  members.prepend(self);
  CheckOneReading(reading, sql, members);
  // A partitioned table's key is unique across its partitions; child tables
  // by inheritance may repeat it, unless the statement reads the table alone.
  FShape.Inherited = FShape.Inherited && kind == QLatin1String("r");
  FShape.Only = kind == QLatin1String("r") && members.size() > 1 && !FShape.Inherited;
  if (!FShape.ReadOnlyReason.isEmpty())
    return;
  FShape.ColumnNames = std::move(fieldColumns);
  FShape.KeyFields = std::move(keyFields);
  FShape.Table = name;
  LearnEquality(reading);
  LearnSettings(reading);
}

// Text forms depend on the session's settings, which the user may change
// between the read and a post; a post compares under those of the read.
void TPgEditPoster::LearnSettings(TPgConnection &reading) {
  const QStringList &names = TPgResultShape::ReadSettingNames();
  QStringList list;
  QList<TPgValue> params;
  for (const QString &name : names) {
    params << TPgValue::Text(name);
    list << QStringLiteral("pg_catalog.current_setting($%1)").arg(params.size());
  }
  TPgResult result;
  PgGuarded(reading, [&] {
    result = reading.Query(QStringLiteral("SELECT ") + list.join(QStringLiteral(", ")), params);
  });
  FShape.ReadSettings.clear();
  for (int i = 0; i < names.size(); ++i)
    FShape.ReadSettings.emplace_back(names.at(i), result.String(0, i));
}

// Column origins name a table, not a reading of it: in a self-join both
// aliases look alike, and a row of the grid may join one row's key to
// another's values. The plan tells how often the table is read (a CTE is
// read as often as it is scanned) and whether rows are locked, repeated by
// a recursive query or multiplied by a set-returning function. family holds
// the table first, then its partitions or child tables.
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
  QString reason;
  // A scanned CTE and a family member read, each with the CTE whose plan
  // holds the scan or read ("" for the statement's own plan).
  QMultiHash<QString, QString> cteScans;
  QList<std::pair<QString, QString>> reads;
  std::function<void(const QJsonObject &, QString)> walk = [&](const QJsonObject &node,
                                                               QString cte) {
    const QString subplan = node.value(QStringLiteral("Subplan Name")).toString();
    if (subplan.startsWith(QLatin1String("CTE ")))
      cte = subplan.mid(4);
    const QString type = node.value(QStringLiteral("Node Type")).toString();
    if (type == QLatin1String("LockRows"))
      reason = QStringLiteral("The statement locks the rows it reads (FOR UPDATE or FOR SHARE); "
                              "its rows cannot be edited.");
    else if (type == QLatin1String("ModifyTable"))
      reason = QStringLiteral("The statement changes data; its rows cannot be edited.");
    else if (type == QLatin1String("Recursive Union") && reason.isEmpty())
      reason = QStringLiteral("The statement is a recursive query, which can repeat rows; its "
                              "rows cannot be edited.");
    else if ((type == QLatin1String("ProjectSet") || type == QLatin1String("Function Scan") ||
              type == QLatin1String("Table Function Scan")) &&
             reason.isEmpty())
      reason = QStringLiteral("The result repeats rows through a set-returning function; its "
                              "rows cannot be edited.");
    if (type == QLatin1String("CTE Scan"))
      cteScans.insert(node.value(QStringLiteral("CTE Name")).toString(), cte);
    const QString relation = node.value(QStringLiteral("Relation Name")).toString();
    const QString qualified =
        node.value(QStringLiteral("Schema")).toString() + QLatin1Char('.') + relation;
    if (!relation.isEmpty() && family.contains(qualified))
      reads.append({qualified, cte});
    for (const QJsonValue child : node.value(QStringLiteral("Plans")).toArray())
      walk(child.toObject(), cte);
  };
  walk(top.first().toObject().value(QStringLiteral("Plan")).toObject(), QString());
  // How often the rows of a CTE are read: once for each of its scans, as
  // often as the CTE holding that scan is read.
  std::function<qint64(const QString &, int)> times = [&](const QString &cte, int depth) {
    if (cte.isEmpty())
      return qint64(1);
    qint64 sum = 0;
    if (depth < 32)
      for (const QString &holder : cteScans.values(cte))
        sum += times(holder, depth + 1);
    return sum;
  };
  QHash<QString, qint64> readings;
  for (const auto &[member, cte] : reads)
    if ((readings[member] += times(cte, 0)) > 1)
      reason = QStringLiteral("The statement reads the table more than once; its rows cannot "
                              "be edited.");
  FShape.ReadOnlyReason = reason;
  FShape.Inherited = std::any_of(family.cbegin() + 1, family.cend(),
                                 [&](const QString &member) { return readings.value(member) > 0; });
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
  return TPgValue::Utf8(cell.Data.toByteArray());
}

TPgValue TPgEditPoster::ParamOf(int field, const TPgResultShape &shape, const TPgHeldValue &value) {
  if (value.Null)
    return TPgValue::Null();
  if (shape.IsBytea(field))
    return TPgValue::Bytes(value.Data);
  return TPgValue::Utf8(value.Data);
}

namespace {

// A value's text form as the type's output gives it (what the read showed;
// a cast to text may differ: true becomes "true", char(n) loses its padding),
// compared byte for byte: never under a case-insensitive or other
// non-deterministic collation.
QString ExactText(const QString &ref) {
  return QStringLiteral("(pg_catalog.format('%s', %1) COLLATE pg_catalog.\"C\")").arg(ref);
}

// Types whose "=" holds exactly when their text forms under one setting do:
// an instant or a date is one value however TimeZone or DateStyle write it.
bool EqualityIsIdentity(TPgOid type) {
  static const QList<TPgOid> types{pgoid::Date, pgoid::Time, pgoid::Timestamp, pgoid::Timestamptz,
                                   pgoid::Timetz};
  return types.contains(type);
}

// A floating-point text with more significant digits than a reduced
// extra_float_digits prints is the value itself.
bool ExactFloatText(TPgOid type, QByteArrayView text) {
  int digits = 0;
  bool leading = true;
  for (const char c : text) {
    if (c == 'e' || c == 'E')
      break;
    if (c < '0' || c > '9' || (leading && c == '0'))
      continue;
    leading = false;
    ++digits;
  }
  return digits > (type == pgoid::Float4 ? 6 : 15);
}

} // namespace

// How one field is matched with its value as read. "=" in the field's type
// finds a key through its index; the text form under the read's settings
// makes the match exact ('smith' equals 'SMITH' under a case-insensitive
// collation, 1.0 equals 1.00 as numerics, '1 day' equals '24 hours'). A
// float read with fewer digits than exact stands for every value that
// prints so, and is matched by that text only.
QString TPgEditPoster::FieldMatch(qint64 row, int field, bool key, QList<TPgValue> &params) const {
  const QString name = PgQuoteIdentifier(FShape.ColumnNames[size_t(field)]);
  const TPgPackedCell cell = FRows.Cell(row, field);
  const TPgOid type = FShape.Fields[size_t(field)].BaseTypeOid;
  const auto bind = [&](const QString &ref) {
    params << HeldParam(field, cell);
    return QStringLiteral("%1 = $%2").arg(ref).arg(params.size());
  };
  if (FShape.IsBytea(field) || EqualityIsIdentity(type))
    return bind(name);
  if (type == pgoid::Float4 || type == pgoid::Float8) {
    if (ExactFloatText(type, cell.Data))
      return bind(name);
    if (!key || ReducedFloatDigits())
      return bind(ExactText(name));
  } else if (!key || !FShape.Equality[size_t(field)]) {
    return bind(ExactText(name));
  }
  const QString equal = bind(name);
  return equal + QStringLiteral(" AND ") + bind(ExactText(name));
}

bool TPgEditPoster::ReducedFloatDigits() const {
  for (const auto &[name, value] : FShape.ReadSettings)
    if (name == QLatin1String("extra_float_digits"))
      return value.toInt() <= 0;
  return false;
}

// The key as the row was read: an edit of a key column moves the row by its old key.
QString TPgEditPoster::KeyCondition(qint64 row, QList<TPgValue> &params) const {
  QStringList parts;
  for (const int field : FShape.KeyFields)
    parts << FieldMatch(row, field, true, params);
  if (FShape.RowTableOid) {
    params << TPgValue::Text(
        QString::fromLatin1(FRows.Cell(row, FShape.FieldCount()).Data.toByteArray()));
    parts << QStringLiteral("tableoid = $%1::pg_catalog.oid").arg(params.size());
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
      const QString start =
          QStringLiteral("pg_catalog.substr(%1, 1, %2)").arg(text).arg(TPgResultShape::PrefixChars);
      parts << QStringLiteral("pg_catalog.octet_length(%1) = $%2 AND %3 = $%4")
                   .arg(text)
                   .arg(params.size() - 1)
                   .arg(FShape.IsBytea(field)
                            ? start
                            : QStringLiteral("(%1 COLLATE pg_catalog.\"C\")").arg(start))
                   .arg(params.size());
    } else {
      parts << FieldMatch(row, field, false, params);
    }
  }
  return parts.join(QStringLiteral(" AND "));
}

// A table whose children repeat keys needs every value to tell its rows apart.
std::vector<int> TPgEditPoster::MatchedFields(const std::vector<int> &changed) const {
  if (!FShape.Inherited || FShape.RowTableOid)
    return changed;
  std::vector<int> all;
  for (int i = 0; i < FShape.FieldCount(); ++i)
    if (!FShape.ColumnNames[size_t(i)].isEmpty())
      all.push_back(i);
  return all;
}

QString TPgEditPoster::Target() const {
  return FShape.Only ? QStringLiteral("ONLY ") + *FShape.Table : *FShape.Table;
}

// Inside the user's transaction a result read by its cursor cannot be read
// again without running its statement again.
QString TPgEditPoster::ShownAsItIs(const QString &what) const {
  return QStringLiteral("%1 shows %2 as it is now.")
      .arg(FRefreshable ? QStringLiteral("Refresh") : QStringLiteral("Running the statement again"),
           what);
}

void TPgEditPoster::CheckOneRow(qint64 rows) const {
  if (rows == 1)
    return;
  if (rows == 0)
    throw EQuenbyError(QStringLiteral("No row matched: it was changed or deleted by another "
                                      "session since it was read, or a trigger or a policy "
                                      "refused the change. Nothing was written. ") +
                           ShownAsItIs(QStringLiteral("the row")),
                       TErrorKind::StatementRefused);
  throw EQuenbyError(QStringLiteral("The change matched %1 rows of %2 instead of the one shown, "
                                    "so it was undone: nothing was written.%3")
                         .arg(rows)
                         .arg(*FShape.Table, FShape.Inherited
                                                 ? QStringLiteral(" Its child tables hold rows "
                                                                  "with the same key and values.")
                                                 : QString()),
                     TErrorKind::StatementRefused);
}

// Each post, and each value read by key, is one unit: a transaction of its
// own, or a savepoint of its own inside the user's transaction (which it then
// joins), under the settings the rows were read with. Whatever fails undoes
// it; the first failure is the one raised, once. The user's settings are the
// same afterwards: outside a transaction the settings end with it, inside
// they are set back before the savepoint is released.
void TPgEditPoster::AsOneUnit(const std::function<void()> &work) {
  const bool user = FShared.InTransaction();
  // Asked before the unit's own transaction begins, which Refresh would not see.
  FRefreshable = FCanRefresh && FCanRefresh();
  const TPgConnection::TOwnTransaction own(FShared, !user);
  FShared.Exec(user ? QStringLiteral("SAVEPOINT pgq_post") : QStringLiteral("BEGIN"));
  try {
    const QList<TPgValue> old = ApplyReadSettings(user);
    work();
    if (!old.isEmpty()) {
      QStringList sets;
      for (int i = 1; i < old.size(); i += 2)
        sets << QStringLiteral("pg_catalog.set_config($%1, $%2, true)").arg(i).arg(i + 1);
      FShared.Exec(QStringLiteral("SELECT ") + sets.join(QStringLiteral(", ")), old);
    }
    FShared.Exec(user ? QStringLiteral("RELEASE SAVEPOINT pgq_post") : QStringLiteral("COMMIT"));
  } catch (...) {
    try {
      if (user) {
        FShared.Exec(QStringLiteral("ROLLBACK TO SAVEPOINT pgq_post"));
        FShared.Exec(QStringLiteral("RELEASE SAVEPOINT pgq_post"));
      } else if (FShared.InTransaction()) {
        // A failed COMMIT has ended the transaction already.
        FShared.Exec(QStringLiteral("ROLLBACK"));
      }
    } catch (const EQuenbyError &) {
      // A lost connection has been told; the first failure is the one to report.
    }
    throw;
  }
}

// Sets the read's settings for the unit; with keepOld, returns the session's
// values as (name, value) parameters to set them back.
QList<TPgValue> TPgEditPoster::ApplyReadSettings(bool keepOld) {
  if (FShape.ReadSettings.empty())
    return {};
  QStringList list;
  QList<TPgValue> params;
  for (const auto &[name, value] : FShape.ReadSettings) {
    params << TPgValue::Text(name) << TPgValue::Text(value);
    const int at = int(params.size()) - 1;
    // Left to right: the old value is taken before the new one is set.
    list << QStringLiteral("pg_catalog.current_setting($%1)").arg(at)
         << QStringLiteral("pg_catalog.set_config($%1, $%2, true)").arg(at).arg(at + 1);
  }
  const TPgResult result =
      FShared.Query(QStringLiteral("SELECT ") + list.join(QStringLiteral(", ")), params);
  QList<TPgValue> old;
  if (keepOld)
    for (int i = 0; i < int(FShape.ReadSettings.size()); ++i)
      old << TPgValue::Text(FShape.ReadSettings[size_t(i)].first)
          << TPgValue::Text(result.String(0, 2 * i));
  return old;
}

QByteArray TPgEditPoster::ValueByKey(TPgConnection &reading, qint64 row, int field) {
  QList<TPgValue> params;
  const QString condition = Matching(row, MatchedFields({}), params);
  const QString &table = *FShape.Table;
  QByteArray value;
  const auto read = [&] {
    value = PgWholeValue(
        reading,
        QStringLiteral("SELECT %1 FROM %2 WHERE %3")
            .arg(FShape.WholeValue(field, PgQuoteIdentifier(FShape.ColumnNames[size_t(field)])),
                 Target(), condition),
        params,
        QStringLiteral("The row is no longer in %1 as it was read; it may have been changed or "
                       "deleted by another session. %2")
            .arg(table, ShownAsItIs(QStringLiteral("it"))));
  };
  if (&reading == &FShared)
    AsOneUnit(read);
  else
    read();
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
             true) +
         (FShape.RowTableOid ? QStringLiteral(", tableoid") : QString());
}

// The server's values (defaults, triggers, a new key) replace the row; fields
// that are no column of the table keep what the row held.
std::vector<TPgHeldValue> TPgEditPoster::Returned(qint64 row, const TPgResult &result) const {
  // The returning list holds the fields that are columns, in field order.
  TPgResultShape columns;
  columns.RowTableOid = FShape.RowTableOid;
  for (int i = 0; i < FShape.FieldCount(); ++i)
    if (!FShape.ColumnNames[size_t(i)].isEmpty())
      columns.Fields.push_back(FShape.Fields[size_t(i)]);
  std::vector<TPgHeldValue> values = columns.ReadCells(result, 0, true);
  std::vector<TPgHeldValue> cells(size_t(FShape.StoredFieldCount()));
  size_t next = 0;
  for (int i = 0; i < FShape.FieldCount(); ++i)
    cells[size_t(i)] =
        FShape.ColumnNames[size_t(i)].isEmpty() ? FRows.Held(row, i) : values[next++];
  if (FShape.RowTableOid)
    cells.back() = std::move(values.back());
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
  const QString condition = Matching(row, MatchedFields(fields), params);
  TPgResult result;
  AsOneUnit([&] {
    result = FShared.Query(
        QStringLiteral("UPDATE %1 SET %2 WHERE %3 RETURNING %4")
            .arg(Target(), sets.join(QStringLiteral(", ")), condition, ReturningList()),
        params);
    CheckOneRow(result.RowCount());
  });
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
  TPgResult result;
  AsOneUnit([&] {
    result = FShared.Query(
        QStringLiteral("INSERT INTO %1 %2 RETURNING %3").arg(*FShape.Table, list, ReturningList()),
        params);
    CheckOneRow(result.RowCount());
  });
  return Returned(row, result);
}

void TPgEditPoster::Delete(qint64 row) {
  std::vector<int> held;
  for (int i = 0; i < FShape.FieldCount(); ++i)
    if (!FShape.ColumnNames[size_t(i)].isEmpty())
      held.push_back(i);
  QList<TPgValue> params;
  const QString condition = Matching(row, held, params);
  AsOneUnit([&] {
    CheckOneRow(
        FShared.Exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(Target(), condition), params));
  });
  FWholeHashes.clear();
}
