/*
 * Tests date-layout detection, parsing and month-word translation. The detector holds a fixed
 * table of 88 layouts, each a pattern paired with a layout name. The parser is built on a locale:
 * it detects a layout name for a text, then parses texts with that name. The translator maps month
 * words in English and in the locale's language to month numbers. Results are compared as Stamp
 * strings, so milliseconds are the finest precision checked, and refusals are expected as
 * EQuenbyError whose message names the text or the layout.
 */
#include "dateformats/DateFormatDetector.h"
#include "dateformats/DateFormatParser.h"
#include "dateformats/DateLocaleTranslator.h"
#include "platform/core/Exception.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The format stops at milliseconds and leaves out the time spec. Longer fractions are therefore
// compared cut to three digits: .987654 gives .987 and .123999 gives .123, which shows cutting
// rather than rounding.
QString Stamp(const QDateTime &value) {
  return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// A sample text, the layout name the detector must return for it, and the timestamp that parsing
// it with that name must give.
struct TLayoutCase {
  const char *text;
  const char *format;
  const char *expected; // "yyyy-MM-dd HH:mm:ss.zzz"
};

// One sample per layout, in table order.
const TLayoutCase LayoutCases[] = {
    {"ISODate(\"2021-03-04T10:11:12Z\")", "ISODate", "2021-03-04 10:11:12.000"},
    {"02/13/2020", "mm/dd/yyyy", "2020-02-13 00:00:00.000"},
    {"2021.03.04", "yyyy.mm.dd", "2021-03-04 00:00:00.000"},
    {"13/02/2020", "dd/mm/yyyy", "2020-02-13 00:00:00.000"},
    {"04.03.2021", "dd.mm.yyyy", "2021-03-04 00:00:00.000"},
    {"04-03-2021", "dd-mm-yyyy", "2021-03-04 00:00:00.000"},
    {"04 Mar 2021", "dd mon yyyy", "2021-03-04 00:00:00.000"},
    {"Mar 04, 2021", "mon dd, yyyy", "2021-03-04 00:00:00.000"},
    {"12-31-2020", "mm-dd-yyyy", "2020-12-31 00:00:00.000"},
    {"2021/03/04", "yyyy/mm/dd", "2021-03-04 00:00:00.000"},
    {"19991231", "yyyymmdd", "1999-12-31 00:00:00.000"},
    {"03/04/21", "mm/dd/yy", "2021-03-04 00:00:00.000"},
    {"21.03.04", "yy.mm.dd", "2021-03-04 00:00:00.000"},
    {"13/04/21", "dd/mm/yy", "2021-04-13 00:00:00.000"},
    {"4.03.21", "dd.mm.yy", "2021-03-04 00:00:00.000"},
    {"31-12-20", "dd-mm-yy", "2020-12-31 00:00:00.000"},
    {"04 Mar 21", "dd mon yy", "2021-03-04 00:00:00.000"},
    {"Mar 04, 21", "mon dd, yy", "2021-03-04 00:00:00.000"},
    {"12-31-20", "mm-dd-yy", "2020-12-31 00:00:00.000"},
    {"99/12/31", "yy/mm/dd", "2099-12-31 00:00:00.000"},
    {"210304", "yymmdd", "2021-03-04 00:00:00.000"},
    {"2021-03-04", "yyyy-mm-dd", "2021-03-04 00:00:00.000"},
    {"04-Mar-21", "dd-mon-yy", "2021-03-04 00:00:00.000"},
    {"Thu, 04 Mar 2021", "dy, dd mon yyyy", "2021-03-04 00:00:00.000"},
    {"04.03.2021.", "dd.mm.yyyy.", "2021-03-04 00:00:00.000"},
    {"2021:03:04", "yyyy:mm:dd", "2021-03-04 00:00:00.000"},
    {"202103", "yyyymm", "2021-03-01 00:00:00.000"},
    {"2021-03", "yyyy-mm", "2021-03-01 00:00:00.000"},
    {"10:11:12", "hh24:mi:ss", "1900-01-01 10:11:12.000"},
    {"20210304101112", "yyyymmddhh24miss", "2021-03-04 10:11:12.000"},
    {"2021-03-04 10:11:12", "yyyy-mm-dd hh24:mi:ss", "2021-03-04 10:11:12.000"},
    {"2021-03-04 10:11", "yyyy-mm-dd hh24:mi", "2021-03-04 10:11:00.000"},
    {"20210304 10:11:12", "yyyymmdd hh24:mi:ss", "2021-03-04 10:11:12.000"},
    {"2021 03 04 10:11:12", "yyyy mm dd hh24:mi:ss", "2021-03-04 10:11:12.000"},
    {"04/03/2021 10:11:12", "dd/mm/yyyy hh24:mi:ss", "2021-03-04 10:11:12.000"},
    {"03.04.2021 10.11.12", "mm.dd.yyyy hh24.mi.ss", "2021-03-04 10:11:12.000"},
    {"2021/03/04 10:11", "yyyy/mm/dd hh24:mi", "2021-03-04 10:11:00.000"},
    {"04/03/2021 10:11", "dd/mm/yyyy hh24:mi", "2021-03-04 10:11:00.000"},
    {"2021-03-04T10:11:12", "yyyy-mm-ddThh24:mi:ss", "2021-03-04 10:11:12.000"},
    {"04.03.2021. 10:11:12", "dd.mm.yyyy. hh24:mi:ss", "2021-03-04 10:11:12.000"},
    {"04.03.2021 10:11:12", "dd.mm.yyyy hh24:mi:ss", "2021-03-04 10:11:12.000"},
    {"2021/03/04 10:11:12", "yyyy/mm/dd hh24:mi:ss", "2021-03-04 10:11:12.000"},
    {"03/04/21 10:11:12", "mm/dd/yy hh24:mi:ss", "2021-03-04 10:11:12.000"},
    {"21-03-04 10:11", "dd-mm-yy hh24:mi", "2021-03-04 10:11:00.000"},
    {"04/03/2021 10.11", "dd/mm/yyyy hh24.mi", "2021-03-04 10:11:00.000"},
    {"2021_03_04_10:11:12", "yyyy_mm_dd_hh24:mi:ss", "2021-03-04 10:11:12.000"},
    {"2021_03_04 10:11:12", "yyyy_mm_dd hh24:mi:ss", "2021-03-04 10:11:12.000"},
    {"2021_03_04 10_11_12", "yyyy_mm_dd hh24_mi_ss", "2021-03-04 10:11:12.000"},
    {"2021:03:04 10:11:12", "yyyy:mm:dd hh24:mi:ss", "2021-03-04 10:11:12.000"},
    {"2021-03-04 10:11:12.5", "yyyy-mm-dd hh24:mi:ss.f", "2021-03-04 10:11:12.500"},
    {"2021-03-04 10:11:12.34", "yyyy-mm-dd hh24:mi:ss.ff", "2021-03-04 10:11:12.340"},
    {"04 Mar 2021 10:11:12:123", "dd mon yyyy hh24:mi:ss:fff", "2021-03-04 10:11:12.123"},
    {"10:11:12:123", "hh24:mi:ss:fff", "1900-01-01 10:11:12.123"},
    {"2021-03-04 10:11:12.123", "yyyy-mm-dd hh24:mi:ss.fff", "2021-03-04 10:11:12.123"},
    {"2021-03-04T10:11:12.123", "yyyy-mm-ddThh24:mi:ss.fff", "2021-03-04 10:11:12.123"},
    {"2021.03.04 10:11:12.123", "yyyy.mm.dd hh24:mi:ss.fff", "2021-03-04 10:11:12.123"},
    {"2021-03-04T10:11:12.123456", "yyyy-mm-ddThh24:mi:ss.ffffff", "2021-03-04 10:11:12.123"},
    {"2021-03-04-10.11.12.987654", "yyyy-mm-dd-hh24.mi.ss.ffffff", "2021-03-04 10:11:12.987"},
    {"2021-03-04 10:11:12.123456", "yyyy-mm-dd hh24:mi:ss.ffffff", "2021-03-04 10:11:12.123"},
    {"2021-03-04 10:11:12.1234567", "yyyy-mm-dd hh24:mi:ss.fffffff", "2021-03-04 10:11:12.123"},
    {"2021-03-04 10:11:12.999999999", "yyyy-mm-dd hh24:mi:ss.fffffffff", "2021-03-04 10:11:12.999"},
    {"03/04/21 01:30:00 PM", "mm/dd/yy hh:mi:ss AM", "2021-03-04 13:30:00.000"},
    {"12:30:00 AM", "hh24:mi:ss AM", "1900-01-01 00:30:00.000"},
    {"Mar 04 2021 01:30PM", "mon dd yyyy hh:miAM", "2021-03-04 13:30:00.000"},
    {"Mar 04 2021 01:30:00:123PM", "mon dd yyyy hh:mi:ss:fffAM", "2021-03-04 13:30:00.123"},
    {"2021/03/04 PM 01:30:00", "yyyy/mm/dd AM hh:mi:ss", "2021-03-04 13:30:00.000"},
    {"2021-03-04 AM 12:05:00", "yyyy-mm-dd AM hh:mi:ss", "2021-03-04 00:05:00.000"},
    {"03/04/2021 01:30:00 PM", "mm/dd/yyyy hh:mi:ss AM", "2021-03-04 13:30:00.000"},
    {"13/04/2021 01:30:00 PM", "dd/mm/yyyy hh:mi:ss AM", "2021-04-13 13:30:00.000"},
    {"03/04/21 01:30 PM", "mm/dd/yy hh:mi AM", "2021-03-04 13:30:00.000"},
    {"2021-03-04 10:11:12Z", "yyyy-mm-dd hh24:mi:ssZ", "2021-03-04 10:11:12.000"},
    {"2021-03-04T10:11:12Z", "yyyy-mm-ddThh24:mi:ssZ", "2021-03-04 10:11:12.000"},
    {"2021-03-04T10:11:12.123Z", "yyyy-mm-ddThh24:mi:ss.fffZ", "2021-03-04 10:11:12.123"},
    {"2021-03-04T10:11:12.123456Z", "yyyy-mm-ddThh24:mi:ss.ffffffZ", "2021-03-04 10:11:12.123"},
    {"04/Mar/2021:10:11:12 +0200", "dd/mon/yyyy:hh24:mi:ss TZR", "2021-03-04 10:11:12.000"},
    {"2021-03-04 10:11:12.1234567 +02:00", "yyyy-mm-dd hh24:mi:ss.fffffff TZR",
     "2021-03-04 10:11:12.123"},
    {"2021-03-04 10:11:12.123456+02:00", "yyyy-mm-dd hh24:mi:ss.ffffffTZR",
     "2021-03-04 10:11:12.123"},
    {"Thu, 04 Mar 2021 10:11:12 +0200", "dy, dd mon yyyy hh24:mi:ss TZR",
     "2021-03-04 10:11:12.000"},
    {"Thu Mar 04 2021 10:11:12 GMT+0200", "dy mon dd yyyy hh24:mi:ss GMTTZR",
     "2021-03-04 10:11:12.000"},
    {"Thu Mar 04 10:11:12 +0200 2021", "dy mon dd hh24:mi:ss TZR yyyy", "2021-03-04 10:11:12.000"},
    {"2021-03-04 10:11:12+02:00", "yyyy-mm-dd hh24:mi:ssTZR", "2021-03-04 10:11:12.000"},
    {"2021-03-04T10:11:12-05:30", "yyyy-mm-ddThh24:mi:ssTZR", "2021-03-04 10:11:12.000"},
    {"2021-03-04T10:11:12.123+02:00", "yyyy-mm-ddThh24:mi:ss.fffTZR", "2021-03-04 10:11:12.123"},
    {"2021:03:04 10:11:12+02:00", "yyyy:mm:dd hh24:mi:ssTZR", "2021-03-04 10:11:12.000"},
    {"2021-03-04 10:11:12 UTC", "yyyy-mm-dd hh24:mi:ss UTC", "2021-03-04 10:11:12.000"},
    {"0.5", "Excel Time", "1900-01-01 12:00:00.000"},
    {"45000", "Excel Date", "2023-03-15 00:00:00.000"},
    {"45000.25", "Excel DateTime", "2023-03-15 06:00:00.000"},
};

// The table has exactly 88 lines, matching LayoutCases entry for entry, and each line is
// "pattern=name". FormatIndex is the inverse of FormatName and returns -1 for an unknown name. The
// first pattern is upper case, while the ISODate samples are mixed case and also detect once
// lower-cased.
TEST(DateFormatDetector, TableHoldsTheLayoutsInOrder) {
  ASSERT_EQ(TDateFormatDetector::FormatCount(), 88);
  ASSERT_EQ(std::size(LayoutCases), 88u);
  const QStringList table = TDateFormatDetector().FormatTable();
  ASSERT_EQ(table.size(), 88);
  EXPECT_EQ(table.first(), QStringLiteral("^ISODATE=ISODate"));
  EXPECT_EQ(table.last(), QStringLiteral("^(\\d{1,5})\\.(\\d*)$=Excel DateTime"));
  for (int i = 0; i < 88; ++i) {
    EXPECT_EQ(TDateFormatDetector::FormatName(i), QLatin1String(LayoutCases[i].format));
    EXPECT_TRUE(TDateFormatDetector::Matcher(i).isValid()) << i;
    EXPECT_EQ(TDateFormatDetector::FormatIndex(TDateFormatDetector::FormatName(i)), i);
  }
  EXPECT_EQ(TDateFormatDetector::FormatIndex(QStringLiteral("no such layout")), -1);
}

// The samples show the rules the parser keeps. Two-digit years read as 20yy ("99/12/31" gives
// 2099). Time-only layouts get 1900-01-01, and "yyyymm" gets day 1. Offsets and Z leave the clock
// fields as written. Excel numbers count days, so "0.5" is noon on 1900-01-01 and "45000" is
// 2023-03-15.
TEST(DateFormatDetector, EveryLayoutIsDetectedAndParsed) {
  const TDateFormatParser parser(QLocale::c());
  for (const TLayoutCase &c : LayoutCases) {
    SCOPED_TRACE(c.text);
    const QString text = QString::fromUtf8(c.text);
    const QString format = parser.DetectFormatName(text);
    EXPECT_EQ(format, QLatin1String(c.format));
    // Parsing is skipped when detection disagrees, so one wrong layout gives a single failure
    // instead of further errors from parsing with the wrong name.
    if (format != QLatin1String(c.format))
      continue;
    EXPECT_EQ(Stamp(parser.ParseDate(text, format)), QLatin1String(c.expected));
    // Lower case, blanks and quotes read the same way.
    const QString dressed = "  '" + text.toLower() + "' ";
    EXPECT_EQ(parser.DetectFormatName(dressed), format);
    EXPECT_EQ(Stamp(parser.ParseDate(dressed, format)), QLatin1String(c.expected));
  }
}

// Empty, blank-only and quote-only texts are refused. Blanks and quotes around a date are
// stripped, text after a closing quote is dropped, and an unclosed leading quote is removed too.
// "2021-03-04 x" without quotes is refused. "01/02/2020" goes to mm/dd/yyyy, the layout listed
// earlier, while "13/02/2020" goes to dd/mm/yyyy.
TEST(DateFormatDetector, NormalisationAndAnchoring) {
  const TDateFormatDetector detector;
  const struct {
    const char *text;
    const char *format;
  } cases[] = {
      {"", "Cannot Detect"},
      {"   ", "Cannot Detect"},
      {"''", "Cannot Detect"},
      {"\"\"", "Cannot Detect"},
      {" '2021-03-04' ", "yyyy-mm-dd"},
      {"\"2021-03-04\" trailing", "yyyy-mm-dd"},
      {"\"2021-03-04", "yyyy-mm-dd"},
      {"2021-03-04t10:11:12z", "yyyy-mm-ddThh24:mi:ssZ"},
      {"20210304", "yyyymmdd"},
      {"210304", "yymmdd"},
      {"2021-03", "yyyy-mm"},
      {"01/02/2020", "mm/dd/yyyy"},
      {"13/02/2020", "dd/mm/yyyy"},
      {"0.5", "Excel Time"},
      {"45000", "Excel Date"},
      {"2021-03-04 x", "Cannot Detect"},
      {"not a date", "Cannot Detect"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(detector.DetectDateFormat(QString::fromUtf8(c.text)), QLatin1String(c.format))
        << c.text;

  // A match covers the whole text: no trailing line break slips past the end.
  const int ymd = TDateFormatDetector::FormatIndex(QStringLiteral("yyyy-mm-dd"));
  // The table's patterns end in "$", which in a Qt regular expression also matches just before a
  // final newline. Matcher(i) must reject "2021-03-04\n" anyway, so it has to demand a match of
  // the whole text.
  EXPECT_TRUE(TDateFormatDetector::Matcher(ymd).match(QStringLiteral("2021-03-04")).hasMatch());
  EXPECT_FALSE(TDateFormatDetector::Matcher(ymd).match(QStringLiteral("2021-03-04\n")).hasMatch());
}

// "04/03/21" under mm/dd/yy is April 3. Fractions fill on the right (.05 gives 50 ms, .9 gives 900
// ms). 12 PM stays 12, 12 AM becomes 0, 01 PM becomes 13, and 13 with PM stays 13. "hh:miAM" also
// reads a 24-hour time with no marker. The "mon" layout accepts the full word "March". ISODate
// takes a single-quoted inner date with a fraction.
TEST(DateFormatParser, ReadsWhatTheLayoutMeans) {
  const TDateFormatParser parser(QLocale::c());
  const struct {
    const char *text;
    const char *format;
    const char *expected;
  } cases[] = {
      {"2021-03-04 10:11:12", "yyyy-mm-dd hh24:mi:ss", "2021-03-04 10:11:12.000"},
      {"19991231", "yyyymmdd", "1999-12-31 00:00:00.000"},
      {"20000101", "yyyymmdd", "2000-01-01 00:00:00.000"},
      {"199912", "yyyymm", "1999-12-01 00:00:00.000"},
      {"04/03/21", "mm/dd/yy", "2021-04-03 00:00:00.000"},
      {"2021-03-04 10:11:12.05", "yyyy-mm-dd hh24:mi:ss.ff", "2021-03-04 10:11:12.050"},
      {"2021-03-04 10:11:12.9", "yyyy-mm-dd hh24:mi:ss.f", "2021-03-04 10:11:12.900"},
      {"2021-03-04 10:11:12.123999", "yyyy-mm-dd hh24:mi:ss.ffffff", "2021-03-04 10:11:12.123"},
      {"12:30:00 PM", "hh24:mi:ss AM", "1900-01-01 12:30:00.000"},
      {"01:30:00 PM", "hh24:mi:ss AM", "1900-01-01 13:30:00.000"},
      {"12:30:00 AM", "hh24:mi:ss AM", "1900-01-01 00:30:00.000"},
      {"11:30:00 am", "hh24:mi:ss AM", "1900-01-01 11:30:00.000"},
      {"13:30:00 PM", "hh24:mi:ss AM", "1900-01-01 13:30:00.000"},
      {"Mar 04 2021 12:15AM", "mon dd yyyy hh:miAM", "2021-03-04 00:15:00.000"},
      {"Mar 04 2021 13:15", "mon dd yyyy hh:miAM", "2021-03-04 13:15:00.000"},
      {"March 04, 2021", "mon dd, yyyy", "2021-03-04 00:00:00.000"},
      {"04 DEC 2021", "dd mon yyyy", "2021-12-04 00:00:00.000"},
      {"2021-03-04T23:59:59+14:00", "yyyy-mm-ddThh24:mi:ssTZR", "2021-03-04 23:59:59.000"},
      {"ISODate('2021-03-04 10:11:12.5')", "ISODate", "2021-03-04 10:11:12.500"},
      {"1", "Excel Date", "1900-01-01 00:00:00.000"},
      {"59", "Excel Date", "1900-02-28 00:00:00.000"},
      {"61", "Excel Date", "1900-03-01 00:00:00.000"},
      {"45000.5", "Excel DateTime", "2023-03-15 12:00:00.000"},
      {"0.", "Excel Time", "1900-01-01 00:00:00.000"},
      {"0.75", "Excel Time", "1900-01-01 18:00:00.000"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const QDateTime value =
        parser.ParseDate(QString::fromUtf8(c.text), QString::fromUtf8(c.format));
    EXPECT_EQ(Stamp(value), QLatin1String(c.expected));
    // Every result is UTC, including texts with Z or an offset, whose clock fields are kept as
    // written.
    EXPECT_EQ(value.timeSpec(), Qt::UTC);
  }
}

// Each case must throw EQuenbyError. The refusals cover a text in another layout, "Cannot Detect"
// or an unknown name used as a layout, and impossible values: 30 February, hour 24 and year 0.
// They also cover an unknown month word, reported upper-cased, a marker other than AM or PM, Excel
// days 0 and 60, and ISODate without a readable date inside.
TEST(DateFormatParser, RefusesWhatIsNoDate) {
  const TDateFormatParser parser(QLocale::c());
  const struct {
    const char *text;
    const char *format;
    const char *message; // a part of the error text
  } cases[] = {
      {"04.03.2021", "yyyy-mm-dd", "does not match the date format \"yyyy-mm-dd\""},
      {"2021-03-04", "Cannot Detect", "is not in a known date format"},
      {"2021-03-04", "yyyy-mm-dd-but-not", "Unknown date format"},
      {"30/02/2021", "dd/mm/yyyy", "is not a valid date and time"},
      {"24:00:00", "hh24:mi:ss", "is not a valid date and time"},
      {"0000-01-01", "yyyy-mm-dd", "is not a valid date and time"},
      {"Foo 04, 2021", "mon dd, yyyy", "unknown month \"FOO\""},
      {"10:11:12 XM", "hh24:mi:ss AM", "unknown day-half marker"},
      {"0", "Excel Date", "is not a valid Excel day number"},
      {"60", "Excel Date", "is not a valid Excel day number"},
      {"ISODate(nothing)", "ISODate", "is not in a known date format"},
      {"ISODATE", "ISODate", "is not in a known date format"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    try {
      const QDateTime value =
          parser.ParseDate(QString::fromUtf8(c.text), QString::fromUtf8(c.format));
      // ADD_FAILURE records the failure and lets the loop go on, where FAIL would end the whole
      // test at the first case that parses.
      ADD_FAILURE() << "parsed as " << Stamp(value).toStdString();
    } catch (const EQuenbyError &e) {
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.message))) << e.what();
      // The message must name the input text or the layout, besides containing the listed
      // fragment.
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.text)) ||
                  e.Message().contains(QString::fromUtf8(c.format)))
          << e.what();
    }
  }
}

// A layout name detected from one sample is reused for later texts. A text in the same layout
// parses, but one in another layout throws instead of being detected again.
TEST(DateFormatParser, KeyDetectedFromTheFirstFileAppliesToTheRun) {
  const TDateFormatParser parser(QLocale::c());
  const QString format = parser.DetectFormatName(QStringLiteral("2021-03-04"));
  EXPECT_EQ(Stamp(parser.ParseDate(QStringLiteral("1999-12-31"), format)),
            QStringLiteral("1999-12-31 00:00:00.000"));
  EXPECT_THROW(parser.ParseDate(QStringLiteral("31.12.1999"), format), EQuenbyError);
}

// MonthNumber replaces a leading month word with its number and keeps the rest ("March" gives
// "3ch", "Oktober" gives "10ober", "Dez." gives "12."). An unknown word comes back lower-cased
// ("Foo" gives "foo"). Matching ignores case, and English abbreviations work under other locales
// ("Oct" in German gives 10). MonthOf gives 1 to 12, or 0 for none.
TEST(DateLocaleTranslator, MonthWordsInEnglishAndTheUserLanguage) {
  const struct {
    QLocale::Language language;
    const char *word;
    const char *number; // MonthNumber
    int month;          // MonthOf
  } cases[] = {
      {QLocale::C, "Mar", "3", 3},
      {QLocale::C, "mar", "3", 3},
      {QLocale::C, "DEC", "12", 12},
      {QLocale::C, "March", "3ch", 3},
      {QLocale::C, "Sept", "9t", 9},
      {QLocale::C, "Foo", "foo", 0},
      {QLocale::C, "", "", 0},
      {QLocale::German, "Mai", "5", 5},
      {QLocale::German, "Okt", "10", 10},
      {QLocale::German, "Dez.", "12.", 12},
      {QLocale::German, "Oktober", "10ober", 10},
      {QLocale::German, "Oct", "10", 10},
      {QLocale::French, "f\u00e9vr.", "2.", 2},
      {QLocale::French, "MARS", "3", 3},
      {QLocale::French, "juil", "7", 7},
      {QLocale::French, "ao\u00fbt", "8", 8},
  };
  for (const auto &c : cases) {
    const TDateLocaleTranslator translator{QLocale(c.language)};
    const QString word = QString::fromUtf8(c.word);
    EXPECT_EQ(translator.MonthNumber(word), QString::fromUtf8(c.number)) << c.word;
    EXPECT_EQ(translator.MonthOf(word), c.month) << c.word;
  }
  // Under the C locale the local month names are the English ones.
  EXPECT_EQ(TDateLocaleTranslator(QLocale::c()).LocalMonthNames(),
            TDateLocaleTranslator::EnglishMonthNames());
}

// With a French locale, detection accepts a local abbreviated month ending in a dot as "dd mon
// yyyy", and parsing maps it to February.
TEST(DateFormatParser, LocalMonthNamesInKeys) {
  const TDateFormatParser parser{QLocale(QLocale::French)};
  const QString text = QStringLiteral("04 f\u00e9vr. 2021");
  const QString format = parser.DetectFormatName(text);
  EXPECT_EQ(format, QStringLiteral("dd mon yyyy"));
  EXPECT_EQ(Stamp(parser.ParseDate(text, format)), QStringLiteral("2021-02-04 00:00:00.000"));
}

} // namespace
