#pragma once
// One column of a table to be created, as the table creator reads it out of a
// table description.

#include <QString>

class TFieldInfo {
public:
  QString Name;
  QString DataType;
  bool NotNull = false;
  bool PrimaryKey = false;
  bool AutoIncrement = false;
  QString DefaultValue;
};
