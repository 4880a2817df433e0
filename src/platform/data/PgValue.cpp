/*
 * Factory functions that turn Qt and C++ values into TPgValue parameters. Each one picks a kind
 * and the bytes it carries. Only Typed and Binary set a declared type; the rest leave it 0.
 */
#include "platform/data/PgValue.h"

#include <cmath>

TPgValue TPgValue::Text(const QString &text) {
  return {vkText, text.toUtf8()};
}

TPgValue TPgValue::Utf8(const QByteArray &utf8) {
  return {vkText, utf8};
}

TPgValue TPgValue::Typed(const QByteArray &utf8, TPgOid type) {
  return {vkText, utf8, type};
}

TPgValue TPgValue::Binary(const QByteArray &bytes, TPgOid type) {
  return {vkBinary, bytes, type};
}

TPgValue TPgValue::Integer(qint64 value) {
  return {vkInteger, QByteArray::number(value)};
}

TPgValue TPgValue::Double(double value) {
  // The server's spellings of the values that have no digits.
  if (std::isnan(value))
    return {vkDouble, "NaN"};
  if (std::isinf(value))
    return {vkDouble, value > 0 ? "Infinity" : "-Infinity"};
  return {vkDouble, QByteArray::number(value, 'g', 17)};
}

TPgValue TPgValue::Boolean(bool value) {
  return {vkBoolean, value ? "true" : "false"};
}

TPgValue TPgValue::Date(const QDate &date) {
  // An invalid date, such as a default-constructed QDate, binds as SQL NULL rather than as an
  // empty string.
  return date.isValid() ? TPgValue{vkText, date.toString(Qt::ISODate).toLatin1()} : Null();
}

TPgValue TPgValue::Time(const QTime &time) {
  return time.isValid() ? TPgValue{vkText, time.toString(Qt::ISODateWithMs).toLatin1()} : Null();
}

TPgValue TPgValue::DateTime(const QDateTime &dateTime) {
  if (!dateTime.isValid())
    return Null();
  // A blank between date and time: time and timetz columns refuse the "T".
  return {vkText, dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1()};
}

TPgValue TPgValue::Bytes(const QByteArray &bytes) {
  return {vkBytes, bytes};
}

TPgValue TPgValue::TextLob(const QByteArray &utf8) {
  return {vkTextLob, utf8};
}
