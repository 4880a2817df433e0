#include "platform/data/PgEditPoster.h"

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
// value holding floats read with fewer digits than exact stands for every
// value that prints so, and is matched by that text only. A value compared
// with "=" is bound as the column's type (a composite's text alone would be
// an anonymous record).
QString TPgEditPoster::FieldMatch(qint64 row, int field, bool key, QList<TPgValue> &params) const {
  const QString name = PgQuoteIdentifier(FShape.ColumnNames[size_t(field)]);
  const TPgPackedCell cell = FRows.Cell(row, field);
  const TPgOid type = FShape.Fields[size_t(field)].BaseTypeOid;
  const auto equal = [&] {
    params << (cell.Null || FShape.IsBytea(field)
                   ? HeldParam(field, cell)
                   : TPgValue::Typed(cell.Data.toByteArray(),
                                     FShape.Fields[size_t(field)].TypeOid));
    return QStringLiteral("%1 = $%2").arg(name).arg(params.size());
  };
  const auto text = [&] {
    params << HeldParam(field, cell);
    return QStringLiteral("%1 = $%2").arg(ExactText(name)).arg(params.size());
  };
  if (FShape.IsBytea(field) || EqualityIsIdentity(type) ||
      ((type == pgoid::Float4 || type == pgoid::Float8) && ExactFloatText(type, cell.Data)))
    return equal();
  if (!key || !FShape.Equality[size_t(field)] || KeyShownAlike(field))
    return text();
  const QString equalPart = equal();
  return equalPart + QStringLiteral(" AND ") + text();
}

bool TPgEditPoster::ReducedFloatDigits() const {
  return ReadFloatDigits().toInt() <= 0;
}

QString TPgEditPoster::ReadFloatDigits() const {
  for (const auto &[name, value] : FShape.ReadSettings)
    if (name == QLatin1String("extra_float_digits"))
      return value;
  return QStringLiteral("1");
}

// A field whose text, as read, may stand for several values: its type holds
// floats and the rows were read with fewer digits than exact.
bool TPgEditPoster::KeyShownAlike(int field) const {
  return size_t(field) < FShape.Inexact.size() && FShape.Inexact[size_t(field)] &&
         ReducedFloatDigits();
}

// The key as read may stand for several rows: some part of it holds floats
// shown with fewer digits than exact (a scalar float printed with all its
// digits is exact).
bool TPgEditPoster::KeyMayMatchSeveral(qint64 row) const {
  return std::any_of(FShape.KeyFields.cbegin(), FShape.KeyFields.cend(), [&](int field) {
    const TPgOid type = FShape.Fields[size_t(field)].BaseTypeOid;
    const bool scalar = type == pgoid::Float4 || type == pgoid::Float8;
    return KeyShownAlike(field) && !(scalar && ExactFloatText(type, FRows.Cell(row, field).Data));
  });
}

// Why a key as read matched rows other than the one shown.
QString TPgEditPoster::AlikeReason(qint64 rows) const {
  return QStringLiteral("the key as shown matches %1 rows under the session's extra_float_digits "
                        "(%2 when the rows were read), which prints their keys alike. Set "
                        "extra_float_digits to 1 or more and run the statement again to see "
                        "every key exactly.")
      .arg(rows)
      .arg(ReadFloatDigits());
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
  if (row >= 0 && KeyMayMatchSeveral(row)) {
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

void TPgEditPoster::AsOneUnit(const std::function<void()> &work) {
  // Asked before the unit's own transaction begins, which Refresh would not see.
  FRefreshable = FCanRefresh && FCanRefresh();
  PgAsOneUnit(FShared, FShape.ReadSettings, QStringLiteral("pgq_post"), work);
}

// A key whose text may stand for several rows is counted first, so that a
// value read it cannot tell apart is refused for what it is.
void TPgEditPoster::CheckShownOnce(qint64 row, const QString &condition,
                                   const QList<TPgValue> &params) {
  if (!KeyMayMatchSeveral(row))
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
  AsOneUnit([&] {
    CheckShownOnce(row, condition, params);
    value = PgWholeValue(
        FShared,
        QStringLiteral("SELECT %1 FROM %2 WHERE %3")
            .arg(FShape.WholeValue(field, PgQuoteIdentifier(FShape.ColumnNames[size_t(field)])),
                 Target(), condition),
        params, FRefreshable);
  });
  FWholeHashes[{row, field}] = QCryptographicHash::hash(value, QCryptographicHash::Md5).toHex();
  return value;
}

std::optional<std::vector<TPgHeldValue>> TPgEditPoster::ReadRow(qint64 row) {
  QList<TPgValue> params;
  const QString condition = KeyCondition(row, params);
  TPgResult result;
  AsOneUnit([&] {
    result = FShared.Query(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(ReturningList(), Target(), condition),
        params);
  });
  if (result.RowCount() != 1)
    return std::nullopt;
  return Returned(row, result);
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
