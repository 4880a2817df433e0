/*
 * Checks the two fixed timestamp forms: underscores for file names, and dashes with colons for
 * display. Both forms pad every field to two digits and drop milliseconds, as the 23:59:59.999
 * case shows.
 */
#include "app/TimeFormats.h"

#include <gtest/gtest.h>

TEST(TimeFormats, FixedForms) {
  const struct {
    QDateTime when;
    QString file, display;
  } cases[] = {
      {QDateTime(QDate(2024, 3, 7), QTime(9, 5, 2)), "2024_03_07_09_05_02", "2024-03-07 09:05:02"},
      {QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999)), "1999_12_31_23_59_59",
       "1999-12-31 23:59:59"},
      {QDateTime(QDate(2000, 1, 1), QTime(0, 0)), "2000_01_01_00_00_00", "2000-01-01 00:00:00"},
      {QDateTime(QDate(2023, 6, 15), QTime(12, 30, 0)), "2023_06_15_12_30_00",
       "2023-06-15 12:30:00"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    EXPECT_EQ(FileTimestamp(c.when), c.file);
    EXPECT_EQ(DisplayTimestamp(c.when), c.display);
  }
}
