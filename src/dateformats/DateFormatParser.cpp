/*
 * Parses a date or time text in a named layout. The layout's compiled expression from the detector
 * matches the normalized text, and a list of parts per layout, built once from the expression's
 * groups through the token table, says what each captured group sets in a TDateParts record. The
 * record is then adjusted for AM and PM and encoded as a UTC date-time, and any impossible value
 * throws EQuenbyError. Excel layouts skip the group table and turn a day number and a day fraction
 * into a date. ISODate finds the layout of the text inside it and parses that with a second
 * ParseDate call.
 */
#include "dateformats/DateFormatParser.h"

#include "platform/core/Exception.h"

#include <QRegularExpression>
#include <cmath>
#include <vector>

namespace {

enum class TPart {
  None,
  Year4,
  Year2,
  Century,
  Month,
  MonthWord,
  Day,
  Hour,
  Minute,
  Second,
  Fraction,
  DayHalf
};

// Group is compared with a layout's group text character for character, so a row applies only
// where the layout spells its group exactly this way.
struct TTokenRow {
  const char *Group;
  const char *Token;
  TPart Part;
};

// The group expressions of the layouts and the date part each stands for.
constexpr TTokenRow Tokens[] = {
    {R"x((\d{4}))x", "YEAR_4_REG", TPart::Year4},
    {R"x((\d{2}))x", "YEAR_2_REG", TPart::Year2},
    {R"x((1[0-2]|0?[0-9]))x", "MONTH_D_REG", TPart::Month},
    {R"x((1[0-2]|0[0-9]))x", "MONTH_D_2_REG", TPart::Month},
    {R"x(([^\d\s\-\\]*))x", "MONTH_W_REG", TPart::MonthWord},
    {R"x(([1|2][0-9]|3[0-1]|0?[0-9]))x", "DAY_REG", TPart::Day},
    {R"x(([1|2][0-9]|3[0-1]|0[0-9]))x", "DAY_2_REG", TPart::Day},
    {R"x((2[0-4]|1[0-9]|0?[0-9]))x", "HOUR_REG", TPart::Hour},
    {R"x(([0-5]?[0-9]))x", "MINUTE_REG", TPart::Minute},
    {R"x((0?[0-9]|[1-5][0-9]))x", "SECOND_REG", TPart::Second},
    {R"x((\d{3}))x", "F3_REG", TPart::Fraction},
    {R"x((\d{6}))x", "F6_REG", TPart::Fraction},
    {R"x((\d{7}))x", "F7_REG", TPart::Fraction},
    {R"x((\d{9}))x", "F9_REG", TPart::Fraction},
    // Not date parts by themselves, but a century keeps "19991231" in 1999
    // and a day-half marker turns 12 AM into midnight.
    {R"x((19|20))x", "CENTURY", TPart::Century},
    {R"x(([^\d\s]*))x", "DAY_HALF", TPart::DayHalf},
};

// previous is the last listed part before this group, so "(\d{2})" is a two-digit year except
// right after the seconds, where it is hundredths.
TPart PartOfGroup(const QString &group, TPart previous) {
  // One or two digits right after the seconds are a fraction, not a year.
  if (previous == TPart::Second &&
      (group == QLatin1String(R"((\d))") || group == QLatin1String(R"((\d{2}))")))
    return TPart::Fraction;
  for (const TTokenRow &row : Tokens) {
    if (group == QLatin1String(row.Group))
      return row.Part;
  }
  return TPart::None;
}

// The parenthesised groups of an expression, in order, and their parts. The
// expressions of the table hold no nested groups.
std::vector<TPart> PartsOf(const QString &expression) {
  static const QRegularExpression groupPattern(QStringLiteral(R"(\([^\(]*\))"));
  std::vector<TPart> parts;
  TPart previous = TPart::None;
  // Each parenthesised group adds one entry, None included, so parts[k] stays paired with capture
  // k+1 in ParseByGroups.
  for (const QRegularExpressionMatch &m : groupPattern.globalMatch(expression)) {
    const TPart part = PartOfGroup(m.captured(), previous);
    parts.push_back(part);
    // None groups do not reset previous, so a fraction is still recognised when an unlisted
    // separator group follows the seconds.
    if (part != TPart::None)
      previous = part;
  }
  return parts;
}

const std::vector<TPart> &FormatParts(int format) {
  // Built on first use for every layout and kept for the process; C++ runs this initialiser once,
  // even with concurrent callers.
  static const std::vector<std::vector<TPart>> table = [] {
    std::vector<std::vector<TPart>> all;
    for (int i = 0; i < TDateFormatDetector::FormatCount(); ++i)
      all.push_back(PartsOf(TDateFormatDetector::FormatExpression(i)));
    return all;
  }();
  // format is not checked here; callers pass an index from FormatIndex only after testing it for
  // -1.
  return table[static_cast<size_t>(format)];
}

[[noreturn]] void Fail(const QString &message) {
  throw EQuenbyError(message);
}

[[noreturn]] void FailNoMatch(const QString &text, const QString &formatName) {
  Fail(QStringLiteral("\"%1\" does not match the date format \"%2\"").arg(text, formatName));
}

[[noreturn]] void FailInvalid(const QString &text) {
  Fail(QStringLiteral("\"%1\" is not a valid date and time").arg(text));
}

// The first three digits of a fraction of a second, as milliseconds: longer
// fractions are cut, shorter ones are tenths or hundredths.
int FractionMs(const QString &digits) {
  // Example: "5" becomes "500" (500 ms), "05" gives "050" (50 ms) and "1234567" is cut to 123 ms.
  return (digits + QLatin1String("00")).left(3).toInt();
}

struct TDateParts {
  int Year = 1900;
  int Century = -1;
  int Month = 1;
  int Day = 1;
  int Hour = -1; // the first hour and minute win: later ones are zone offsets
  int Minute = -1;
  int Second = 0;
  int Ms = 0;
  QString DayHalf;
};

// Dots are removed so "P.M." and "PM" read alike; the marker is upper case because the text was
// upper-cased before matching. Example: 3 PM gives 15, 12 AM gives 0, 12 PM stays 12, and a marker
// with no hour counts from hour 0.
void ApplyDayHalf(TDateParts &p, const QString &text) {
  QString marker = p.DayHalf;
  marker.remove(QLatin1Char('.'));
  if (marker.isEmpty())
    return;
  const int hour = std::max(p.Hour, 0);
  if (marker == QLatin1String("AM"))
    p.Hour = hour == 12 ? 0 : hour;
  else if (marker == QLatin1String("PM"))
    p.Hour = hour < 12 ? hour + 12 : hour;
  else
    Fail(QStringLiteral("\"%1\" holds the unknown day-half marker \"%2\"").arg(text, p.DayHalf));
}

QDateTime Encode(const TDateParts &p, const QString &text) {
  // QDate and QTime reject impossible values, so 31 April, month 0 or hour 24 (which the hour
  // group admits) fail here; an unset hour or minute counts as 0.
  const QDate date(p.Year, p.Month, p.Day);
  const QTime time(std::max(p.Hour, 0), std::max(p.Minute, 0), p.Second, p.Ms);
  if (!date.isValid() || !time.isValid())
    FailInvalid(text);
  return QDateTime(date, time, Qt::UTC);
}

// Excel's day numbers count from 1900-01-01 as day 1 and take 1900 for a leap
// year, so day 60 (29 February 1900) does not exist and later days are one
// ahead of the calendar.
QDate ExcelSerialDate(int serial) {
  // Example: serial 1 is 1899-12-31 plus one day, 1900-01-01; serial 61 counts from 1899-12-30 and
  // gives 1900-03-01. Zero, negative numbers and 60 return an invalid date, which ParseExcel
  // reports.
  if (serial <= 0 || serial == 60)
    return QDate();
  return QDate(1899, 12, serial < 60 ? 31 : 30).addDays(serial);
}

qint64 DayFractionMs(const QString &digits) {
  // The digits are read as the decimal part of a day: "5" gives 0.5 day, 43,200,000 ms (12:00).
  // The appended zero makes empty digits read as "0.0", which is 0 ms.
  const double fraction = (QLatin1String("0.") + digits + QLatin1Char('0')).toDouble();
  return std::llround(fraction * 86400000.0);
}

} // namespace

TDateFormatParser::TDateFormatParser(const QLocale &locale)
    : FDetector(std::make_unique<TDateFormatDetector>()),
      FTranslator(std::make_unique<TDateLocaleTranslator>(locale)) {}

TDateFormatParser::~TDateFormatParser() = default;

QString TDateFormatParser::DetectFormatName(const QString &text) const {
  return FDetector->DetectDateFormat(text);
}

QDateTime TDateFormatParser::ParseDate(const QString &text, const QString &formatName) const {
  const int format = TDateFormatDetector::FormatIndex(formatName);
  // A "Cannot Detect" name, which detection returns for a text it does not recognise, gets its own
  // message instead of the unknown-layout one.
  if (format < 0 && formatName == QLatin1String(TDateFormatDetector::CannotDetect))
    Fail(QStringLiteral("\"%1\" is not in a known date format").arg(text));
  if (format < 0)
    Fail(QStringLiteral("Unknown date format \"%1\"").arg(formatName));
  // Upper case matches how the detector tests the text, so month words and day-half markers arrive
  // here in upper case.
  const QString normalized = TDateFormatDetector::NormalizeDateText(text).toUpper();
  if (formatName == QLatin1String("ISODate"))
    return ParseIsoDate(text, normalized);
  if (formatName.startsWith(QLatin1String("Excel ")))
    return ParseExcel(text, normalized, format);
  return ParseByGroups(text, normalized, format);
}

QDateTime TDateFormatParser::ParseByGroups(const QString &text, const QString &normalized,
                                           int format) const {
  const QRegularExpressionMatch match = TDateFormatDetector::Matcher(format).match(normalized);
  if (!match.hasMatch())
    FailNoMatch(text, TDateFormatDetector::FormatName(format));
  const std::vector<TPart> &parts = FormatParts(format);
  TDateParts p;
  for (size_t k = 0; k < parts.size(); ++k) {
    // Capture k+1 belongs to parts[k]; trimming lets a group that also took blanks still convert.
    const QString value = match.captured(static_cast<int>(k) + 1).trimmed();
    if (value.isEmpty())
      continue; // an optional group that did not take part
    const int number = value.toInt();
    switch (parts[k]) {
    case TPart::Year4:
      p.Year = number;
      break;
    case TPart::Year2:
      // Example: "99" after century "19" gives 1999; with no century before it, "21" gives 2021. A
      // century group that comes after the year does not change it.
      p.Year = (p.Century >= 0 ? p.Century * 100 : 2000) + number;
      break;
    case TPart::Century:
      p.Century = number;
      break;
    case TPart::Month:
      p.Month = number;
      break;
    case TPart::MonthWord:
      p.Month = FTranslator->MonthOf(value);
      if (p.Month == 0)
        Fail(QStringLiteral("\"%1\" holds the unknown month \"%2\"").arg(text, value));
      break;
    case TPart::Day:
      p.Day = number;
      break;
    case TPart::Hour:
      p.Hour = p.Hour < 0 ? number : p.Hour;
      break;
    case TPart::Minute:
      p.Minute = p.Minute < 0 ? number : p.Minute;
      break;
    case TPart::Second:
      p.Second = number;
      break;
    case TPart::Fraction:
      p.Ms = FractionMs(value);
      break;
    case TPart::DayHalf:
      p.DayHalf = value;
      break;
    case TPart::None:
      break;
    }
  }
  // Applied after every group is read, since the marker may come before or after the hour.
  ApplyDayHalf(p, text);
  return Encode(p, text);
}

QDateTime TDateFormatParser::ParseExcel(const QString &text, const QString &normalized,
                                        int format) const {
  const QString name = TDateFormatDetector::FormatName(format);
  const QRegularExpressionMatch match = TDateFormatDetector::Matcher(format).match(normalized);
  if (!match.hasMatch())
    FailNoMatch(text, name);
  // Excel Time captures only the fraction, in group 1; the other Excel layouts capture the day
  // number in group 1 and the fraction in group 2.
  const bool timeOnly = name == QLatin1String("Excel Time");
  const int serial = timeOnly ? 0 : match.captured(1).toInt();
  const QString fraction = timeOnly ? match.captured(1) : match.captured(2);
  // Day 0 with a fraction is a time of day alone, as in Excel.
  const bool dateless = serial == 0 && name != QLatin1String("Excel Date");
  // Excel Date with day number 0 is not dateless, so it reaches ExcelSerialDate and fails as an
  // invalid day number.
  const QDate date = dateless ? QDate(1900, 1, 1) : ExcelSerialDate(serial);
  if (!date.isValid())
    Fail(QStringLiteral("\"%1\" is not a valid Excel day number").arg(text));
  // Midnight of the day plus the fraction's milliseconds; a fraction that rounds up to a whole day
  // moves the result to the next date.
  return QDateTime(date, QTime(0, 0), Qt::UTC).addMSecs(DayFractionMs(fraction));
}

// ISODate("2021-03-04T10:11:12Z"): the text inside is read by its own layout.
QDateTime TDateFormatParser::ParseIsoDate(const QString &text, const QString &normalized) const {
  static const QLatin1String prefix("ISODATE");
  if (!normalized.startsWith(prefix))
    FailNoMatch(text, QStringLiteral("ISODate"));
  QString inner = normalized.mid(prefix.size()).trimmed();
  // The parentheses are dropped only as a pair; a text that lacks either one keeps both.
  if (inner.startsWith(QLatin1Char('(')) && inner.endsWith(QLatin1Char(')')))
    inner = inner.mid(1, inner.size() - 2);
  inner = TDateFormatDetector::NormalizeDateText(inner);
  const QString innerFormat = FDetector->DetectDateFormat(inner);
  // Rejecting an inner ISODate keeps the recursion to a single level.
  if (innerFormat == QLatin1String(TDateFormatDetector::CannotDetect) ||
      innerFormat == QLatin1String("ISODate"))
    Fail(QStringLiteral("\"%1\" is not in a known date format").arg(text));
  // The inner text is passed as the text, so an error from this call quotes the inner text rather
  // than the whole ISODate(...).
  return ParseDate(inner, innerFormat);
}
