#pragma once
// What a whole result (TPgResult) and a streaming reader (TPgReader) share in
// reading a row: finding a field by name, and a value's null test and bytes as
// libpq received them.

#include <QByteArrayView>
#include <QString>

struct pg_result;

namespace pgrow {

// -1 when there is none; an exact match first, then one without regard to
// case. nameOf(i) gives the name of field i.
template <class NameOf> int FieldIndex(int count, const QString &name, NameOf nameOf) {
  for (int i = 0; i < count; ++i)
    if (nameOf(i) == name)
      return i;
  for (int i = 0; i < count; ++i)
    if (QString(nameOf(i)).compare(name, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

bool IsNull(const pg_result *result, int row, int field);
// Without a copy: valid while the result lives. Empty for NULL.
QByteArrayView Bytes(const pg_result *result, int row, int field);

} // namespace pgrow
