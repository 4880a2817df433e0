#pragma once
// The rows a grid holds: packed one allocation per row (PgPackedRow.h),
// each value whole or a long value's prefix with its length.

#include "platform/data/PgPackedRow.h"

#include <QByteArray>
#include <vector>

class TPgRowStore {
public:
  // Empties the store for rows of fieldCount fields.
  void Reset(int fieldCount);
  int FieldCount() const { return FFieldCount; }
  qint64 Count() const { return qint64(FRows.size()); }
  bool IsEmpty() const { return FRows.empty(); }

  // Views the row's bytes: valid until the row changes or goes.
  TPgPackedCell Cell(qint64 row, int field) const;
  // A copy of what the row holds.
  TPgHeldValue Held(qint64 row, int field) const;

  void Append(std::vector<QByteArray> &&rows);
  void Insert(qint64 at, const std::vector<TPgHeldValue> &cells);
  void Replace(qint64 row, const std::vector<TPgHeldValue> &cells);
  void Erase(qint64 row);
  // Takes the last row out, to be put back after rows appended before it.
  QByteArray TakeLast();
  void PushBack(QByteArray &&row);

private:
  void CheckRow(qint64 row) const;

  int FFieldCount = 0;
  std::vector<QByteArray> FRows;
};
