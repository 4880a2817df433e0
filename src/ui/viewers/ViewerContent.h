#pragma once
// What the viewers know of the field they show: its type, whether it is NULL,
// and its stored bytes (raw for bytea, UTF-8 for text columns). The bytes are
// shared with whoever read them, so handing a large value around copies
// nothing.

#include "platform/data/FieldTypes.h"

#include <QByteArray>

struct TFieldContent {
  TFieldType DataType = ftUnknown;
  bool IsNull = true;
  QByteArray Bytes;

  static TFieldContent Null(TFieldType type) { return {type, true, {}}; }
  static TFieldContent Of(TFieldType type, const QByteArray &bytes) { return {type, false, bytes}; }
};
