#pragma once
// Calendar times for test cases, written as a date and a clock time.

#include <cstdint>

#include "recfile/record_format.h"

namespace zeb::test_support {

// The day of the week stays 0: nothing that reads these times uses it.
inline calendar_time calendar_at(int year, int month, int day, int hour, int minute, int second,
                                 int milliseconds = 0) {
    calendar_time t;
    t.year = uint16_t(year);
    t.month = uint16_t(month);
    t.day = uint16_t(day);
    t.hour = uint16_t(hour);
    t.minute = uint16_t(minute);
    t.second = uint16_t(second);
    t.milliseconds = uint16_t(milliseconds);
    return t;
}

}  // namespace zeb::test_support
