/*
 * Keeps name=value pairs in a list searched linearly; every lookup by name goes through
 * IndexOfName, so all such members share its rule of case-insensitive, first-match search.
 */
#include "db/NameValueList.h"

#include <cmath>

int TNameValueList::IndexOfName(const QString &name) const {
  for (int i = 0; i < Count(); ++i) {
    // The first row wins: of rows "Port" and "PORT", only "Port" is read, replaced or removed.
    if (FRows.at(i).first.compare(name, Qt::CaseInsensitive) == 0)
      return i;
  }
  return -1;
}

QString TNameValueList::Value(const QString &name) const {
  const int index = IndexOfName(name);
  return index < 0 ? QString() : FRows.at(index).second;
}

void TNameValueList::SetValue(const QString &name, const QString &value) {
  const int index = IndexOfName(name);
  // A replaced row keeps its name as first spelled; only the value changes.
  if (index < 0)
    FRows.append({name, value});
  else
    FRows[index].second = value;
}

void TNameValueList::Remove(const QString &name) {
  const int index = IndexOfName(name);
  if (index >= 0)
    FRows.removeAt(index);
}

bool TNameValueList::Bool(const QString &name, bool defaultValue) const {
  return TextToBool(Value(name), defaultValue);
}

void TNameValueList::SetBool(const QString &name, bool value) {
  SetValue(name, BoolToText(value));
}

bool TNameValueList::TextToBool(const QString &text, bool defaultValue) {
  const QString trimmed = text.trimmed();
  bool isNumber = false;
  const double number = trimmed.toDouble(&isNumber);
  // Any finite number counts: " -1 " and "2" are set, "0.0" is not; infinite or NaN readings fall
  // through to the word tests.
  if (isNumber && std::isfinite(number))
    return number != 0;
  if (trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
    return true;
  if (trimmed.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
    return false;
  return defaultValue;
}

QStringList TNameValueList::Names() const {
  QStringList names;
  names.reserve(Count());
  for (const auto &row : FRows)
    names.append(row.first);
  return names;
}

QStringList TNameValueList::ToLines() const {
  QStringList lines;
  lines.reserve(Count());
  for (const auto &row : FRows)
    lines.append(row.first + QLatin1Char('=') + row.second);
  return lines;
}
