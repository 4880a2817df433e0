#pragma once
// Durations as a person reads them, the remaining-time estimate of a running
// conversion, and the millisecond tick those are measured with. The date-time
// stamps for file names and lists are in app/TimeFormats.h.

#include <QString>

// Milliseconds of a monotonic clock; only differences between two readings
// mean anything.
double TickCount();

// "hh:mm:ss.zzz" with milliseconds, "hh:mm:ss" without; the hours field pads
// to two digits but is never cut (100 hours give "100:00:00"). Fractions of a
// millisecond are dropped; a negative or non-finite duration shows as zero.
QString FormatDuration(double milliseconds, bool withMilliseconds);

// The time still needed to reach total at the rate done so far. Zero when
// nothing is done yet, the total is unknown (-1) or zero, or the run is already
// past its total: never negative.
double EstimateRemaining(double elapsedMilliseconds, qint64 done, qint64 total);
