#pragma once
// Events of a recording: the moments where the G-sensor departs from its resting level (a
// bump, a hard brake, a collision). Pure functions over the per-frame G series as the
// whole-file scan gives them (`media_source_scan::g_x`, `g_y`, `g_z`); no state, no I/O, safe
// on any thread.
//
// Detection, per axis and frame: the deviation is the reading in 1/1000 G (GRawToMilliG) minus
// the baseline, the median of that axis over the frames within kEventBaselineMs / 2 before and
// after (a centred window of about 10 s). A median, not a mean: a short jolt does not pull the
// baseline towards itself, so it stands out by its full height, while a slow change (a hill, the
// sensor's own tilt, a long curve) moves the baseline and is not an event. Anything that lasts
// shorter than about half the window is seen whole.
// A frame is above the threshold when the deviation of any axis is larger than it (strictly).
// Runs of such frames closer than the merge gap (time from the last frame of one run to the first
// of the next) make one event; its peak is the frame and axis of the largest deviation (the
// earliest frame of equal ones; X before Y before Z).

#include <cstdint>
#include <span>
#include <vector>

namespace zeb {

inline constexpr int kDefaultEventThresholdMilliG = 400;
inline constexpr int64_t kEventBaselineMs = 10000;
inline constexpr int64_t kEventMergeGapMs = 1000;

enum class g_axis { x, y, z };

struct g_event_options {
    // Deviations must be larger than this; 0 or less finds no events at all.
    int threshold_milli_g = kDefaultEventThresholdMilliG;
    int64_t baseline_ms = kEventBaselineMs;
    int64_t merge_gap_ms = kEventMergeGapMs;
    // Used to time frames when no frame times are given (frame i at i * 1000 / rate ms).
    int frame_rate = 30;
};

struct g_event {
    int64_t first_frame = 0;  // first and last frame above the threshold
    int64_t last_frame = 0;
    int64_t peak_frame = 0;  // index into the series
    int64_t time_ms = -1;    // frame time of the peak when frame times were given, else -1
    g_axis axis = g_axis::x;
    int peak_milli_g = 0;   // deviation from the baseline at the peak, signed
    int level_milli_g = 0;  // the reading itself at the peak
    bool operator==(const g_event&) const = default;
};

// The events of the series, in frame order. The three series (raw sensor bytes, one per video
// frame) are used up to the length of the shortest. frame_times_ms, when not empty, holds the
// time of each frame (non-decreasing, for example the frames' timestamps); it must be at least as
// long as the series, or it is ignored and the frames are timed by options.frame_rate.
std::vector<g_event> detect_g_events(std::span<const uint8_t> x, std::span<const uint8_t> y,
                                     std::span<const uint8_t> z,
                                     std::span<const int64_t> frame_times_ms = {},
                                     const g_event_options& options = {});

// What the keys for the next and previous event seek to: the position in `events` (sorted by
// peak frame, as detect_g_events returns them) of the first event whose peak lies after
// `frame`, or of the last one whose peak lies before it; -1 when there is none (at the ends the
// lookup stops, it never wraps around).
int next_event(std::span<const g_event> events, int64_t frame);
int previous_event(std::span<const g_event> events, int64_t frame);

}  // namespace zeb
