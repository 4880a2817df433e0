/*
 * Access names are quoted in brackets; row limits go through the shared LimitRowsWithTop.
 */
#include "db/AccessDBHelper.h"

QString TAccessDBHelper::QuoteIdentifier(const QString &name) const {
  return QuoteBetween(name, QLatin1Char('['), QLatin1Char(']'));
}

QString TAccessDBHelper::LimitRows(const QString &sql, int count) const {
  return LimitRowsWithTop(sql, count);
}
