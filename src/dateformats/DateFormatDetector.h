#pragma once
// Recognises which of 88 known layouts a date or time text follows (such as
// "yyyy-mm-dd" or "dd/mm/yyyy hh24:mi:ss"), by a table of regular expressions
// tried in a fixed order. The expressions are compiled once for the process
// and shared; detection and parsing both read them.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

class TDateFormatDetector {
public:
  static constexpr char CannotDetect[] = "Cannot Detect";

  // The name of the first layout whose expression matches the whole text
  // (trimmed, unquoted, in upper case), or "Cannot Detect".
  QString DetectDateFormat(const QString &text) const;

  // The 88 entries, each "expression=name", in the order they are tried.
  QStringList FormatTable() const;

  static int FormatCount();
  // index runs from 0 to FormatCount() - 1.
  static QString FormatName(int index);
  static QString FormatExpression(int index);
  // The index of a layout by name, or -1.
  static int FormatIndex(const QString &name);
  // The compiled expression: the table's expression anchored at the very
  // start and end of the text (\A, \z), so that no trailing line break slips
  // through; the ISODate row matches a prefix, as its expression does.
  static const QRegularExpression &Matcher(int index);

  // What detection and parsing both read: the text without leading and
  // trailing blanks, and, when it starts with a double or single quote, the
  // text inside the quotes (a doubled quote inside stands for one).
  static QString NormalizeDateText(const QString &text);
};
