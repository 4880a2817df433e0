// The duration texts of run summaries and progress lines, and the
// remaining-time estimate.

#include "conversion/loop/TimeFormats.h"

#include <gtest/gtest.h>
#include <limits>

// The table fixes how fractions and edge values are shown. 1.9999 ms shows .001, so fractional
// milliseconds are cut rather than rounded. 59700 ms without milliseconds shows 59 seconds, so
// seconds are cut too. Negative, NaN and infinite durations all show as zero. Hours are not
// wrapped at 24 and can take more than two digits: 360000000 ms is 100:00:00.
TEST(FormatDuration, Table) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double ms;
    bool withMs;
    const char *text;
  } cases[] = {
      {0, true, "00:00:00.000"},       {0, false, "00:00:00"},
      {3599999, false, "00:59:59"},    {3599999, true, "00:59:59.999"},
      {3600000, true, "01:00:00.000"}, {59700, false, "00:00:59"},
      {3723045, true, "01:02:03.045"}, {75500, true, "00:01:15.500"},
      {360000000, false, "100:00:00"}, {1.9999, true, "00:00:00.001"},
      {-5, true, "00:00:00.000"},      {nan, true, "00:00:00.000"},
      {inf, false, "00:00:00"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FormatDuration(c.ms, c.withMs), c.text) << c.ms << " " << c.withMs;
}

// The first row is elapsed per record done times the records left: 10000 / 25 * 75 = 30000. The
// other rows give zero when nothing has elapsed or been done, when the total is zero or unknown,
// when done reaches or passes the total, or when done is negative. The last row checks counts past
// the 32-bit range: 6000 / 3e9 * 3e9 = 6000.
TEST(EstimateRemaining, Table) {
  const struct {
    double elapsed;
    qint64 done;
    qint64 total;
    double remaining;
  } cases[] = {
      {10000, 25, 100, 30000}, {10000, 100, 100, 0},
      {0, 10, 100, 0},         {10000, 0, 100, 0},
      {10000, 25, 0, 0},       {10000, 5, -1, 0}, // unknown total
      {10000, 150, 100, 0},                       // more done than counted
      {10000, -3, 100, 0},     {6000, 3000000000, 6000000000, 6000},
  };
  for (const auto &c : cases)
    EXPECT_DOUBLE_EQ(EstimateRemaining(c.elapsed, c.done, c.total), c.remaining)
        << c.elapsed << " " << c.done << " " << c.total;
}
