/*
 * Sorts each field into the lists by its type; a text LOB lands in both LobFields and
 * NonBinaryFields.
 */
#include "db/FieldTypesInfo.h"

void TFieldTypesInfo::Clear() {
  AllFields.clear();
  LobFields.clear();
  NonBinaryFields.clear();
}

void TFieldTypesInfo::AddField(const QString &name, TFieldType type) {
  AllFields.append(name);
  if (IsLob(type))
    LobFields.append(name);
  if (!IsBinaryLob(type))
    NonBinaryFields.append(name);
}
