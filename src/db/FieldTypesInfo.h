#pragma once
// The field names of a table or a query, split into LOB fields and fields
// usable as names (text LOBs are both). The export, import and merge dialogs
// fill their field lists from them.

#include "platform/data/FieldTypes.h"

#include <QString>
#include <QStringList>

class TFieldTypesInfo {
public:
  virtual ~TFieldTypesInfo() = default;

  // Every field, in result-set order.
  QStringList AllFields;
  // Binary and text LOB fields.
  QStringList LobFields;
  // Every field that is not a binary LOB: the plain fields and the text LOBs.
  QStringList NonBinaryFields;

  void Clear();
  // Files one field of the result set under the lists it belongs to.
  void AddField(const QString &name, TFieldType type);
};
