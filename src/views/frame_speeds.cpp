/*
 * Stores speeds as runs, each lasting until the next one's first frame; add only touches the end,
 * so callers must pass ascending frames for the binary search in at to work.
 */
#include "views/frame_speeds.h"

#include <algorithm>
#include <limits>

namespace zeb {

double frame_speeds::at(int64_t frame) const {
    if (frame < 0 || frame >= frame_count || runs.empty() || frame < runs.front().first_frame)
        return std::numeric_limits<double>::quiet_NaN();
    // The last run starting at or before the frame.
    const auto after =
        std::upper_bound(runs.begin(), runs.end(), frame,
                         [](int64_t f, const speed_run& r) { return f < r.first_frame; });
    return std::prev(after)->kmh;
}

double frame_speeds::top() const {
    double top = 0;
    for (const speed_run& r : runs) {
        // A NaN gap compares false and is passed over, as are runs starting beyond the last frame.
        if (r.first_frame < frame_count && r.kmh > top)
            top = r.kmh;
    }
    return top;
}

void frame_speeds::add(int64_t first, double kmh) {
    if (!runs.empty() && runs.back().first_frame == first)
        runs.back().kmh = kmh;
    else
        runs.push_back({first, kmh});
}

}  // namespace zeb
