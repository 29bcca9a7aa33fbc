#pragma once
// How long backward play keeps one group's picture up. The transform paces its backward display
// by it, and the main view waits as long at the first group before it turns back at the end.

#include <chrono>

namespace zeb {

// Five frame intervals at speed code 1, divided by a fast code, multiplied by a slow one's
// magnitude; nothing at code 0 (steps) or without a frame rate.
std::chrono::microseconds backward_hold(int frame_rate, int speed_code);

}  // namespace zeb
