/*
 * Formats date-times with fixed patterns that ignore the locale: one for file names, one for
 * display.
 */
#include "app/TimeFormats.h"

QString FileTimestamp(const QDateTime &dateTime) {
  return dateTime.toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss"));
}

QString DisplayTimestamp(const QDateTime &dateTime) {
  return dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
