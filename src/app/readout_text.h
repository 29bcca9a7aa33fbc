#pragma once
// The texts of the playback panel's read-out labels. Pure functions, callable from any thread;
// numbers always use "." (the labels never followed the user's locale).

#include <QString>
#include <optional>

#include "recfile/record_format.h"

namespace zeb {

// A date-time the elapsed time can be computed from: year 1900 or later, month 1 to 12, day 1 to
// 31, hour to 23, minute and second to 59.
bool IsValidClockTime(const calendar_time& t);

// Seconds of a local date-time (the system decides about daylight saving); nothing when the
// system cannot represent it.
std::optional<long long> LocalSeconds(const calendar_time& t);

// "hh:mm:ss" of current - start, hours counted within their day; nothing when either date-time is
// not valid.
std::optional<QString> ElapsedText(const calendar_time& start, const calendar_time& current);

// Speed labels for a speed in whole knots (negative counts as 0): km/h and mph, "%1.1f".
QString KmhText(long knots);
QString MphText(long knots);

// One G value in 1/1000 G, "%1.1f".
QString GValueText(double milliG);

// The position labels: the caption followed by the value with four decimals, or the caption
// alone when there is no value to show.
QString LatitudeText(std::optional<double> latitude);
QString LongitudeText(std::optional<double> longitude);

}  // namespace zeb
