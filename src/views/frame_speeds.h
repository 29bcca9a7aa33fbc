#pragma once
// The km/h of a recording's frames, kept as one value for each run of frames that share it:
// every frame of a frame group has its group's speed, so a run is a group's frames (about one
// value in thirty for a per-frame list). Plain data, any thread.

#include <cstdint>
#include <vector>

namespace zeb {

struct speed_run {
    int64_t first_frame = 0;  // the run's first frame; the run ends where the next begins
    double kmh = 0;           // NaN: the run's frames have no speed
};

struct frame_speeds {
    // First frames strictly rising, the first run starting at frame 0 and the last one below
    // frame_count. Empty (frame_count 0): no speeds at all.
    std::vector<speed_run> runs;
    int64_t frame_count = 0;

    bool empty() const { return frame_count <= 0 || runs.empty(); }
    // The speed of `frame` (binary search); NaN outside 0 .. frame_count - 1.
    double at(int64_t frame) const;
    // The highest speed of any frame (NaN ignored); 0 when none is above 0.
    double top() const;
    // Appends the run of frames from `first` on; a run starting where the last one does takes
    // its place. `first` must not be below the last run's first frame.
    void add(int64_t first, double kmh);
};

}  // namespace zeb
