#pragma once
// What a new table starts with: its preset name and, for callers that have
// them, preset columns (name = type, and the bare names).

#include "db/NameValueList.h"

#include <QString>
#include <QStringList>

class TTableCreateHelper {
public:
  QString TableName;
  TNameValueList PresetFieldTypes;
  QStringList PresetFieldNames;
};
