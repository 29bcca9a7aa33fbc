#pragma once
// Calendar times for test cases, written as a date and a clock time.

#include <cstdint>

#include "recfile/record_format.h"

namespace zeb::test_support {

// The day of the week stays 0: nothing that reads these times uses it.
inline calendar_time calendar_at(int year, int month, int day, int hour, int minute, int second,
                                 int milliseconds = 0) {
    return calendar_time{uint16_t(year),   uint16_t(month),       0,
                         uint16_t(day),    uint16_t(hour),        uint16_t(minute),
                         uint16_t(second), uint16_t(milliseconds)};
}

}  // namespace zeb::test_support
