/*
 * Takes the lower-case local short and full month names from a locale once, then maps a month word
 * to 1 to 12, first by full name and then by substitution: local short name to English
 * abbreviation, then to number.
 */
#include "dateformats/DateLocaleTranslator.h"

#include <QDate>

namespace {

const char *const EnglishFullNames[12] = {"january",   "february", "march",    "april",
                                          "may",       "june",     "july",     "august",
                                          "september", "october",  "november", "december"};

// Removes every trailing dot, so "sept." becomes "sept".
QString WithoutTrailingDot(QString text) {
  while (text.endsWith(QLatin1Char('.')))
    text.chop(1);
  return text;
}

// Replaces the first occurrence of what, if any.
void ReplaceFirst(QString &text, const QString &what, const QString &with) {
  // An empty name would be found at position 0, and the replacement would be put in front of the
  // text.
  if (what.isEmpty())
    return;
  const qsizetype at = text.indexOf(what);
  if (at >= 0)
    text.replace(at, what.size(), with);
}

} // namespace

TDateLocaleTranslator::TDateLocaleTranslator(const QLocale &locale) {
  for (int month = 1; month <= 12; ++month) {
    const QDate first(2014, month, 1);
    FLocalMonthNames.append(
        WithoutTrailingDot(locale.toString(first, QStringLiteral("MMM"))).toLower());
    // Both forms are kept because some locales spell a month differently inside a date and
    // standing alone.
    FLocalFullNames[month - 1] = {locale.toString(first, QStringLiteral("MMMM")).toLower(),
                                  locale.standaloneMonthName(month).toLower()};
  }
}

const QStringList &TDateLocaleTranslator::EnglishMonthNames() {
  static const QStringList names = {
      QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"), QStringLiteral("apr"),
      QStringLiteral("may"), QStringLiteral("jun"), QStringLiteral("jul"), QStringLiteral("aug"),
      QStringLiteral("sep"), QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
  return names;
}

QString TDateLocaleTranslator::MonthNumber(const QString &word) const {
  QString text = word.toLower();
  for (int i = 0; i < 12; ++i)
    ReplaceFirst(text, FLocalMonthNames[i], EnglishMonthNames()[i]);
  // Runs after the local pass, so a local name already turned into English is numbered too.
  for (int i = 0; i < 12; ++i)
    ReplaceFirst(text, EnglishMonthNames()[i], QString::number(i + 1));
  return text;
}

int TDateLocaleTranslator::MonthOf(const QString &word) const {
  const QString lower = WithoutTrailingDot(word.trimmed()).toLower();
  if (lower.isEmpty())
    return 0;
  // Full names are tested first, because "march" would otherwise become "3ch" and fail to convert.
  for (int i = 0; i < 12; ++i) {
    if (lower == QLatin1String(EnglishFullNames[i]) || FLocalFullNames[i].contains(lower))
      return i + 1;
  }
  // MonthNumber would turn "sept" into "9t", which fails to convert, so it is matched here.
  if (lower == QLatin1String("sept"))
    return 9;
  bool ok = false;
  const int month = MonthNumber(lower).toInt(&ok);
  return ok && month >= 1 && month <= 12 ? month : 0;
}
