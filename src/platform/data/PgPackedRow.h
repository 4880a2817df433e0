#pragma once
// The grid's rows as compact byte arrays: one allocation per row whatever its
// number of fields, so that a million small rows cost about 100 bytes each.
//
// Layout: a header of one 32-bit word per field (where the field's bytes end,
// with a NULL flag and a prefix flag in the top bits), then the fields' bytes;
// a prefixed value's bytes start with the whole value's length (8 bytes).

#include <QByteArray>
#include <QByteArrayView>
#include <vector>

// One value as read: Length >= 0 when Data holds only the start of a value
// that long.
struct TPgHeldValue {
  QByteArray Data;
  bool Null = true;
  qint64 Length = -1;
};

// One value of a packed row, viewing the row's bytes.
struct TPgPackedCell {
  bool Null = true;
  qint64 Length = -1;
  QByteArrayView Data;
};

// Rows whose values add up to more than 1 GiB are refused.
QByteArray PackRow(const std::vector<TPgHeldValue> &cells);
TPgPackedCell PackedCell(const QByteArray &row, int fieldCount, int field);
