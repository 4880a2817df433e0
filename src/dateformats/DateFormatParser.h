#pragma once
// Turns a date or time key into a date-time by the expression of a detected
// layout, mapping each captured group to a date part (year, month, day, hour,
// minute, second, fraction, day half) through a small table of group
// expressions. Excel serial numbers are converted and "ISODate(...)" is read
// by the layout of the text inside it.

#include "dateformats/DateFormatDetector.h"
#include "dateformats/DateLocaleTranslator.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <memory>

class TDateFormatParser {
public:
  explicit TDateFormatParser(const QLocale &locale = QLocale::system());
  ~TDateFormatParser();
  TDateFormatParser(const TDateFormatParser &) = delete;
  TDateFormatParser &operator=(const TDateFormatParser &) = delete;

  // The detector's layout name for the text, or "Cannot Detect".
  QString DetectFormatName(const QString &text) const;

  // The date and time the text stands for in the named layout, read the way
  // detection reads it (blanks and quotes around it, any letter case). The
  // result is a wall-clock value with no zone (carried as UTC so that no
  // daylight-saving gap can move it); a time alone falls on 1900-01-01 and
  // zone offsets are not applied. Throws EQuenbyError when the layout is
  // unknown, the text does not follow it, or the parts make no valid date
  // and time.
  QDateTime ParseDate(const QString &text, const QString &formatName) const;

  const TDateFormatDetector &Detector() const { return *FDetector; }
  const TDateLocaleTranslator &Translator() const { return *FTranslator; }

private:
  QDateTime ParseByGroups(const QString &text, const QString &normalized, int format) const;
  QDateTime ParseExcel(const QString &text, const QString &normalized, int format) const;
  QDateTime ParseIsoDate(const QString &text, const QString &normalized) const;

  std::unique_ptr<TDateFormatDetector> FDetector;
  std::unique_ptr<TDateLocaleTranslator> FTranslator;
};
