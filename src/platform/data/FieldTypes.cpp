/*
 * Maps a PostgreSQL base-type oid to a dataset field type by scanning a fixed table, with varchar
 * decided apart by its typmod. Any oid not in the table, and not varchar, falls back to a string
 * field.
 */
#include "platform/data/FieldTypes.h"

#include <iterator>

namespace {

struct TTypeRow {
  TPgOid Oid;
  TFieldType Type;
};

// varchar is absent: its type depends on the declared length.
constexpr TTypeRow TypeTable[] = {
    {pgoid::Int2, ftSmallint},
    {pgoid::Int4, ftInteger},
    {pgoid::Int8, ftLargeint},
    {pgoid::Bool, ftBoolean},
    {pgoid::Float4, ftFloat},
    {pgoid::Float8, ftFloat},
    {pgoid::Money, ftCurrency},
    {pgoid::Numeric, ftBCD},
    {pgoid::Date, ftDate},
    {pgoid::Time, ftTime},
    {pgoid::Timetz, ftTime},
    {pgoid::Timestamp, ftDateTime},
    {pgoid::Timestamptz, ftDateTime},
    {pgoid::Bytea, ftBlob},
    {pgoid::Text, ftWideMemo},
    {pgoid::Json, ftWideMemo},
    {pgoid::Jsonb, ftWideMemo},
    {pgoid::Xml, ftWideMemo},
};

// Scans the table in order, so a duplicated oid would resolve to its first row. Returns nullptr
// for any oid not listed, varchar included.
const TTypeRow *FindRow(TPgOid oid) {
  for (const TTypeRow &row : TypeTable)
    if (row.Oid == oid)
      return &row;
  return nullptr;
}

} // namespace

TFieldType FieldTypeOfBaseType(TPgOid oid, int typmod) {
  // Example: varchar with typmod -1 gives ftWideMemo, while varchar with a declared length gives
  // ftString.
  if (oid == pgoid::Varchar)
    return typmod < 0 ? ftWideMemo : ftString;
  const TTypeRow *row = FindRow(oid);
  return row ? row->Type : ftString;
}

bool IsKnownBaseType(TPgOid oid) {
  return oid == pgoid::Varchar || FindRow(oid) != nullptr;
}

bool IsNumeric(TFieldType type) {
  switch (type) {
  case ftSmallint:
  case ftInteger:
  case ftWord:
  case ftFloat:
  case ftCurrency:
  case ftBCD:
  case ftAutoInc:
  case ftLargeint:
    return true;
  default:
    return false;
  }
}
