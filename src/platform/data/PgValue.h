#pragma once
// A value bound to a statement parameter. Values always travel as parameters,
// never pasted into SQL text. LOBs (bytea and text) go in binary format with an
// explicit length, so a NUL byte or a value of any size arrives unchanged.

#include "platform/data/FieldTypes.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

class TPgValue {
public:
  enum TKind { vkNull, vkText, vkInteger, vkDouble, vkBoolean, vkBytes, vkTextLob, vkBinary };

  TPgValue() = default; // NULL
  static TPgValue Null() { return {}; }
  // Text the server converts to the parameter's type (any type with a text form).
  static TPgValue Text(const QString &text);
  // Text that is UTF-8 already (a value as read, as typed), sent byte for
  // byte: a leading byte-order mark or a lone CR arrives as it is.
  static TPgValue Utf8(const QByteArray &utf8);
  // The text form of a value of the given type (a column's, as read): the
  // server reads it as that type wherever it stands, so a composite, array,
  // range or domain value compares with its column, never as an anonymous
  // record or a guess from the operator.
  static TPgValue Typed(const QByteArray &utf8, TPgOid type);
  // The binary form of a value of the given type (its send function's
  // output), which the server reads with the type's receive function: the
  // very value, whatever the session's settings print.
  static TPgValue Binary(const QByteArray &bytes, TPgOid type);
  static TPgValue Integer(qint64 value);
  static TPgValue Double(double value);
  static TPgValue Boolean(bool value);
  // ISO text, which every date, time and time-stamp column accepts.
  static TPgValue Date(const QDate &date);
  static TPgValue Time(const QTime &time);
  static TPgValue DateTime(const QDateTime &dateTime);
  // Raw bytes of a bytea value.
  static TPgValue Bytes(const QByteArray &bytes);
  // The UTF-8 bytes of a text LOB (text, varchar, json, jsonb, xml).
  static TPgValue TextLob(const QByteArray &utf8);

  TKind Kind() const { return FKind; }
  bool IsNull() const { return FKind == vkNull; }
  // The text form, or the raw bytes for vkBytes, vkTextLob and vkBinary.
  const QByteArray &Data() const { return FData; }
  // The parameter's declared type; 0 leaves it to the server.
  TPgOid Type() const { return FType; }

private:
  TPgValue(TKind kind, QByteArray data, TPgOid type = 0)
      : FKind(kind), FData(std::move(data)), FType(type) {}

  TKind FKind = vkNull;
  QByteArray FData;
  TPgOid FType = 0;
};
