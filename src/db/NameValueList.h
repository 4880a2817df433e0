#pragma once
// An ordered list of name=value rows, the form in which table descriptions and
// column types travel: names are found without regard to letter case, setting a
// name that is present replaces its row where it stands, and Booleans are
// written "-1"/"0" as stored descriptions have always held them.

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

class TNameValueList {
public:
  int Count() const { return static_cast<int>(FRows.size()); }
  bool IsEmpty() const { return FRows.isEmpty(); }
  void Clear() { FRows.clear(); }

  // Row access in insertion order; index must be in range.
  const QString &Name(int index) const { return FRows.at(index).first; }
  const QString &ValueFromIndex(int index) const { return FRows.at(index).second; }
  void SetValueFromIndex(int index, const QString &value) { FRows[index].second = value; }

  // -1 when no row has that name.
  int IndexOfName(const QString &name) const;
  bool Contains(const QString &name) const { return IndexOfName(name) >= 0; }
  // The value of the name, or the empty text when there is no such row.
  QString Value(const QString &name) const;
  // Replaces the row of that name, or appends a new row.
  void SetValue(const QString &name, const QString &value);
  void Remove(const QString &name);

  // A flag: set when its text is a number other than 0 or "True" in any letter
  // case; "False" and "0" are not set; anything else gives the default.
  bool Bool(const QString &name, bool defaultValue = false) const;
  void SetBool(const QString &name, bool value);
  static bool TextToBool(const QString &text, bool defaultValue);
  static QString BoolToText(bool value) {
    return value ? QStringLiteral("-1") : QStringLiteral("0");
  }

  QStringList Names() const;
  // "name=value" lines, for display and logs.
  QStringList ToLines() const;

  bool operator==(const TNameValueList &other) const { return FRows == other.FRows; }

private:
  QList<std::pair<QString, QString>> FRows;
};
