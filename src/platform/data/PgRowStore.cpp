/*
 * Holds a grid's rows as one packed QByteArray each, with the field count needed to unpack them.
 * Edits pack cells through PackRow, and reads view cells through PackedCell. Every access by index
 * is checked first and refused with an EQuenbyError naming the row by number from 1.
 */
#include "platform/data/PgRowStore.h"

#include "platform/core/Exception.h"

void TPgRowStore::Reset(int fieldCount) {
  FFieldCount = fieldCount;
  FRows.clear();
  // shrink_to_fit gives back the capacity a large earlier result left, rather than keeping it for
  // the next rows.
  FRows.shrink_to_fit();
}

void TPgRowStore::CheckRow(qint64 row) const {
  // The message adds one, so row 0 is reported as row number 1.
  if (row < 0 || row >= Count())
    throw EQuenbyError(QStringLiteral("The dataset has no row number %1.").arg(row + 1));
}

TPgPackedCell TPgRowStore::Cell(qint64 row, int field) const {
  CheckRow(row);
  if (field < 0 || field >= FFieldCount)
    throw EQuenbyError(QStringLiteral("The result has no field number %1.").arg(field));
  return PackedCell(FRows[size_t(row)], FFieldCount, field);
}

TPgHeldValue TPgRowStore::Held(qint64 row, int field) const {
  const TPgPackedCell cell = Cell(row, field);
  return {cell.Data.toByteArray(), cell.Null, cell.Length};
}

void TPgRowStore::Append(std::vector<QByteArray> &&rows) {
  FRows.insert(FRows.end(), std::make_move_iterator(rows.begin()),
               std::make_move_iterator(rows.end()));
}

void TPgRowStore::Insert(qint64 at, const std::vector<TPgHeldValue> &cells) {
  // at may equal Count(), which appends the row at the end.
  if (at < 0 || at > Count())
    throw EQuenbyError(QStringLiteral("A row cannot be inserted at number %1.").arg(at + 1));
  FRows.insert(FRows.begin() + at, PackRow(cells));
}

void TPgRowStore::Replace(qint64 row, const std::vector<TPgHeldValue> &cells) {
  CheckRow(row);
  FRows[size_t(row)] = PackRow(cells);
}

void TPgRowStore::Erase(qint64 row) {
  CheckRow(row);
  FRows.erase(FRows.begin() + row);
}

QByteArray TPgRowStore::TakeLast() {
  // On an empty store this checks row -1, so the call throws instead of reading back().
  CheckRow(Count() - 1);
  QByteArray row = std::move(FRows.back());
  FRows.pop_back();
  return row;
}

void TPgRowStore::PushBack(QByteArray &&row) {
  FRows.push_back(std::move(row));
}
