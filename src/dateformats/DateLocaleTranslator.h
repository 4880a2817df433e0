#pragma once
// Turns the month word of a date key, in the user's language or in English,
// into the month's number.

#include <QLocale>
#include <QString>
#include <QStringList>

class TDateLocaleTranslator {
public:
  // The local names are taken from the locale once, here.
  explicit TDateLocaleTranslator(const QLocale &locale = QLocale::system());

  // The word with the first local short month name found in it replaced by
  // the English abbreviation, then the first English abbreviation found
  // replaced by the month's number ("1" to "12"), all without regard to
  // letter case: "Mar" gives "3", while "March" keeps its other letters ("3ch").
  QString MonthNumber(const QString &word) const;

  // 1 to 12, or 0 when the word names no month: a full month name (local or
  // English), or a word that MonthNumber turns into a number. A trailing "."
  // is ignored.
  int MonthOf(const QString &word) const;

  // The locale's short month names in lower case, without a trailing ".".
  const QStringList &LocalMonthNames() const { return FLocalMonthNames; }
  static const QStringList &EnglishMonthNames();

private:
  QStringList FLocalMonthNames;    // lower case
  QStringList FLocalFullNames[12]; // lower case, formatted and standalone forms
};
