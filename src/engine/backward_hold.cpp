#include "engine/backward_hold.h"

namespace zeb {

namespace {

// A backward picture stays up for this many frame intervals at speed code 1.
constexpr int kBackwardHold = 5;

}  // namespace

std::chrono::microseconds backward_hold(int frame_rate, int speed_code) {
    const std::chrono::microseconds interval(frame_rate > 0 ? 1000000 / frame_rate : 0);
    const std::chrono::microseconds hold = interval * kBackwardHold;
    if (speed_code > 1)
        return hold / speed_code;
    return speed_code < 1 ? hold * -speed_code : hold;
}

}  // namespace zeb
