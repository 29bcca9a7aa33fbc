#pragma once
// Calendar arithmetic for generated date-times (proleptic Gregorian, no time zones).

#include <cstdint>

#include "recfile/record_format.h"

namespace zeb::gen {

// start + seconds, with day, month and year carries; milliseconds and day of week are 0.
calendar_time add_seconds(const calendar_time& start, int64_t seconds);

}  // namespace zeb::gen
