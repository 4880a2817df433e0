#include "platform/data/PgEditPoster.h"

#include "platform/data/PgHeldMatch.h"
#include "platform/data/PgIdentifier.h"
#include "platform/data/PgReadPath.h"

#include <QCryptographicHash>
#include <QHash>
#include <algorithm>

TPgEditPoster::TPgEditPoster(TPgConnection &shared, TPgResultShape &shape, const TPgRowStore &rows)
    : FShared(shared), FShape(shape), FRows(rows) {}

void TPgEditPoster::Clear() {
  FWholeHashes.clear();
}

// --- matching the row as it was read ------------------------------------------

TPgValue TPgEditPoster::ParamOf(int field, const TPgResultShape &shape, const TPgHeldValue &value) {
  if (value.Null)
    return TPgValue::Null();
  if (shape.IsBytea(field))
    return TPgValue::Bytes(value.Data);
  return TPgValue::Utf8(value.Data);
}

// A key read with its binary form is found by it: its index's "=" with the
// form read back as the type (so the index serves; as a domain's base type,
// whose check has nothing to say about a value read), and the form itself
// compared beside it, since "=" may hold for values that differ (1.0 and
// 1.00, 'a' and 'A' of a case-insensitive type, 0 and -0). A key read
// without it is found by its text as shown, which may stand for several
// rows: those are counted and refused.
QString TPgEditPoster::KeyFieldMatch(qint64 row, size_t key, QList<TPgValue> &params) const {
  const int field = FShape.KeyFields[key];
  const QString name = PgQuoteIdentifier(FShape.ColumnNames[size_t(field)]);
  if (!FShape.KeySends)
    return PgHeldValueMatch(FShape, field, name, FRows.Held(row, field), {}, params);
  const QByteArray binary = FRows.Held(row, FShape.KeySendCell(int(key))).Data;
  params << TPgValue::Binary(binary, FShape.Fields[size_t(field)].BaseTypeOid)
         << TPgValue::Bytes(binary);
  const TPgKeyColumn &column = FShape.KeyColumns[key];
  return QStringLiteral("%1 %2 $%3 AND %4(%1) = $%5")
      .arg(name, column.Equal, QString::number(params.size() - 1), column.Send,
           QString::number(params.size()));
}

// Why rows whose keys were read as text alone matched more than one.
QString TPgEditPoster::AlikeReason(qint64 rows) const {
  return QStringLiteral("the key as shown matches %1 rows: their keys print alike under the "
                        "session's settings, and the key's type has no binary form that would "
                        "tell them apart.")
      .arg(rows);
}

// The key as the row was read: an edit of a key column moves the row by its old key.
QString TPgEditPoster::KeyCondition(qint64 row, QList<TPgValue> &params) const {
  QStringList parts;
  for (size_t key = 0; key < FShape.KeyFields.size(); ++key)
    parts << KeyFieldMatch(row, key, params);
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
    const auto hash = FWholeHashes.find({row, field});
    parts << PgHeldValueMatch(FShape, field, PgQuoteIdentifier(FShape.ColumnNames[size_t(field)]),
                              FRows.Held(row, field),
                              hash != FWholeHashes.end() ? hash->second : QByteArray(), params);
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

// row: the row matched by its key as read (none for an insert).
void TPgEditPoster::CheckOneRow(qint64 rows, qint64 row) const {
  if (rows == 1)
    return;
  if (rows == 0 && FHeld && FHeld(row) && InUserTransaction())
    throw EQuenbyError(QStringLiteral("No row matched: it was changed or deleted since it was "
                                      "read, in this session's open transaction (which holds the "
                                      "row since it was posted here, so no other session can "
                                      "have), or a trigger or a policy refused the change. "
                                      "Nothing was written. ") +
                           ShownAsItIs(QStringLiteral("the row")),
                       TErrorKind::StatementRefused);
  if (rows == 0)
    throw EQuenbyError(QStringLiteral("No row matched: it was changed or deleted since it was "
                                      "read, by another session or by a statement of this "
                                      "session's, or a trigger or a policy refused the change. "
                                      "Nothing was written. ") +
                           ShownAsItIs(QStringLiteral("the row")),
                       TErrorKind::StatementRefused);
  QString alike;
  if (row >= 0 && !FShape.KeySends) {
    alike = AlikeReason(rows);
    alike[0] = alike[0].toUpper();
  }
  throw EQuenbyError(QStringLiteral("The change matched %1 rows of %2 instead of the one shown, "
                                    "so it was undone: nothing was written.%3")
                         .arg(rows)
                         .arg(*FShape.Table, !alike.isEmpty() ? QLatin1Char(' ') + alike
                                             : FShape.Inherited
                                                 ? QStringLiteral(" Its child tables hold rows "
                                                                  "with the same key and values.")
                                                 : QString()),
                     TErrorKind::StatementRefused);
}

// The table's name may name another table by now, whose rows the user never
// saw: the unit makes sure first that it names the table the rows came from.
void TPgEditPoster::AsOneUnit(const std::function<void()> &work, const QString &refused) {
  // Asked before the unit's own transaction begins, which Refresh would not see.
  FRefreshable = FCanRefresh && FCanRefresh();
  PgAsOneUnit(FShared, FShape.ReadSettings, QStringLiteral("pgq_post"), [&] {
    if (!PgSameTable(FShared, FShape, *FShape.Table))
      PgRefuseReplaced(*FShape.Table, refused, FRefreshable);
    work();
  });
}

// A key read as text alone may stand for several rows: they are counted
// first, so that a value read it cannot tell apart is refused for what it is.
void TPgEditPoster::CheckShownOnce(const QString &condition, const QList<TPgValue> &params) {
  if (FShape.KeySends)
    return;
  const qint64 rows = FShared
                          .FirstValue(QStringLiteral("SELECT pg_catalog.count(*) FROM %1 WHERE %2")
                                          .arg(Target(), condition),
                                      params)
                          .value_or(QStringLiteral("0"))
                          .toLongLong();
  if (rows > 1)
    throw EQuenbyError(QStringLiteral("The value was not read from %1: ").arg(*FShape.Table) +
                       AlikeReason(rows));
}

QByteArray TPgEditPoster::ValueByKey(qint64 row, int field) {
  QList<TPgValue> params;
  const QString condition = Matching(row, MatchedFields({field}), params);
  QByteArray value;
  AsOneUnit(
      [&] {
        CheckShownOnce(condition, params);
        value = PgWholeValue(
            FShared, {},
            QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                .arg(FShape.WholeValue(field, PgQuoteIdentifier(FShape.ColumnNames[size_t(field)])),
                     Target(), condition),
            params, FRefreshable);
      },
      PgNotReadElsewhere());
  FWholeHashes[{row, field}] = QCryptographicHash::hash(value, QCryptographicHash::Md5).toHex();
  return value;
}

std::optional<std::vector<TPgHeldValue>> TPgEditPoster::ReadRow(qint64 row, bool *ours) {
  QList<TPgValue> params;
  const QString condition = KeyCondition(row, params);
  TPgResult result;
  AsOneUnit(
      [&] {
        result = FShared.Query(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4")
                                   .arg(ReturningList(), PgWrittenHere(), Target(), condition),
                               params);
      },
      QStringLiteral("the row was not read again from another table."));
  if (result.RowCount() != 1)
    return std::nullopt;
  if (ours)
    *ours = result.Bytes(0, result.FieldCount() - 1) == "t";
  return Returned(row, result);
}

// --- posting -------------------------------------------------------------------

QString TPgEditPoster::ReturningList() const {
  const auto column = [this](int i) {
    const QString &name = FShape.ColumnNames[size_t(i)];
    return name.isEmpty() ? QString() : PgQuoteIdentifier(name);
  };
  return FShape.SelectList(column, true) +
         (FShape.RowTableOid ? QStringLiteral(", tableoid") : QString()) +
         FShape.KeySendList(column);
}

// The server's values (defaults, triggers, a new key) replace the row; fields
// that are no column of the table keep what the row held.
std::vector<TPgHeldValue> TPgEditPoster::Returned(qint64 row, const TPgResult &result) const {
  // The returning list holds the fields that are columns, in field order.
  TPgResultShape columns;
  columns.RowTableOid = FShape.RowTableOid;
  columns.KeySends = FShape.KeySends;
  columns.KeyFields = FShape.KeyFields;
  for (int i = 0; i < FShape.FieldCount(); ++i)
    if (!FShape.ColumnNames[size_t(i)].isEmpty())
      columns.Fields.push_back(FShape.Fields[size_t(i)]);
  std::vector<TPgHeldValue> values = columns.ReadCells(result, 0, true);
  std::vector<TPgHeldValue> cells(size_t(FShape.StoredFieldCount()));
  size_t next = 0;
  for (int i = 0; i < FShape.FieldCount(); ++i)
    cells[size_t(i)] =
        FShape.ColumnNames[size_t(i)].isEmpty() ? FRows.Held(row, i) : values[next++];
  // The hidden cells (tableoid, the key's binary forms) follow in order.
  std::move(values.begin() + std::ptrdiff_t(next), values.end(),
            cells.begin() + FShape.FieldCount());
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
      sets << PgQuoteIdentifier(FShape.ColumnNames[size_t(i)]) + QStringLiteral(" = $") +
                  QString::number(params.size());
    }
  const QString condition = Matching(row, MatchedFields(fields), params);
  TPgResult result;
  AsOneUnit([&] {
    result = FShared.Query(
        QStringLiteral("UPDATE %1 SET %2 WHERE %3 RETURNING %4")
            .arg(Target(), sets.join(QStringLiteral(", ")), condition, ReturningList()),
        params);
    CheckOneRow(result.RowCount(), row);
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
    CheckOneRow(result.RowCount(), -1);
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
        FShared.Exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(Target(), condition), params),
        row);
  });
  FWholeHashes.clear();
}
