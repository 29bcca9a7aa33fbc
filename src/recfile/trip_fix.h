#pragma once
// A GPS fix of a recording as the trip computations use it, read from one index record. Pure
// functions; no state, no I/O, safe on any thread.
//
// A fix is a usable group whose own GPS text gives a position (status A, without the values of
// earlier groups) that a map can show (latitude -90 to 90, longitude -180 up to 180). Its
// calendar time follows one rule for every export: the UTC date and time fields of its RMC
// sentence when they form a real date-time (the year taken as 2000 + yy), else the group's
// date-time from the index record, the recorder's clock in an unknown time zone, else none.

#include <cstdint>

#include "recfile/record_format.h"

namespace zeb {

// Where a fix's calendar time comes from.
enum class fix_time_kind {
    none,   // no usable date-time
    utc,    // the UTC date and time of its RMC sentence
    local,  // the group's date-time, the recorder's clock (time zone unknown)
};

struct trip_fix {
    double latitude = 0;  // signed decimal degrees, as a reader parses them
    double longitude = 0;
    double speed_knots = 0;
    int64_t timestamp_ms = 0;  // the group's index timestamp: the recorder's clock
    calendar_time time;        // see time_kind
    fix_time_kind time_kind = fix_time_kind::none;
    int64_t group = 0;  // 1-based number of its group among the usable groups
    bool operator==(const trip_fix&) const = default;
};

// The fix of an index record; false when its own text gives none. group: its 1-based number.
bool trip_fix_of(const index_header& h, int64_t group, trip_fix& out);

// The UTC date and time of an RMC sentence ("hhmmss[.sss]" in field 1, "ddmmyy" in field 9);
// false, with out untouched, when the text is no RMC sentence or they are missing or no real
// date-time.
bool rmc_utc_time(const char* text, calendar_time& out);

// A real calendar date-time: month 1-12, a day of that month, hour < 24, minute and second < 60.
bool is_real_date_time(const calendar_time& t);

}  // namespace zeb
