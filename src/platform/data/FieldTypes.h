#pragma once
// The dataset field types the rest of the program speaks in (their ordinals are
// stored in task files and compared by number), and the one table that maps a
// PostgreSQL type to them.

#include <QString>

using TPgOid = unsigned int;

enum TFieldType : int {
  ftUnknown = 0,
  ftString = 1,
  ftSmallint = 2,
  ftInteger = 3,
  ftWord = 4,
  ftBoolean = 5,
  ftFloat = 6,
  ftCurrency = 7,
  ftBCD = 8,
  ftDate = 9,
  ftTime = 10,
  ftDateTime = 11,
  ftAutoInc = 14,
  ftBlob = 15,
  ftMemo = 16,
  ftLargeint = 25,
  ftWideMemo = 39,
};

// Object ids of the built-in types this layer treats specially.
namespace pgoid {
constexpr TPgOid Bool = 16, Bytea = 17, Char = 18, Name = 19, Int8 = 20, Int2 = 21, Int4 = 23,
                 Text = 25, Oid = 26, Json = 114, Xml = 142, Float4 = 700, Float8 = 701,
                 Unknown = 705, Money = 790, Bpchar = 1042, Varchar = 1043, Date = 1082,
                 Time = 1083, Timestamp = 1114, Timestamptz = 1184, Timetz = 1266, Numeric = 1700,
                 Uuid = 2950, Jsonb = 3802;
// Types with a smaller id are fixed base types of the server, never domains.
constexpr TPgOid FirstCreatedObject = 10000;
} // namespace pgoid

// Field type of a base type; typmod -1 means "no declared length", which turns
// varchar into a text LOB. Types outside the table are strings.
TFieldType FieldTypeOfBaseType(TPgOid oid, int typmod);

// Whether the oid is one of the table's entries (so no catalog lookup is needed).
bool IsKnownBaseType(TPgOid oid);

inline bool IsBinaryLob(TFieldType type) {
  return type == ftBlob;
}
inline bool IsTextLob(TFieldType type) {
  return type == ftWideMemo || type == ftMemo;
}
inline bool IsLob(TFieldType type) {
  return IsBinaryLob(type) || IsTextLob(type);
}
// The small integer, integer, word, float, currency, BCD, auto-increment and
// large integer types.
bool IsNumeric(TFieldType type);
