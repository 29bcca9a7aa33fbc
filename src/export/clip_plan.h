#pragma once
// The plan of a clip: which frames and which stretch of sound of one or more recordings an MP4 or
// Matroska export writes, on one time line. Made by one pass over the record headers of every
// recording (no payload is read), before any output exists, so that a range or a merge that cannot
// be written is refused with nothing made.
//
// The time line: each recording counts from its first usable index timestamp (a recording without
// pictures from its first sound record); the recordings follow each other in the order given, each
// starting where the one before ended (its last kept frame plus that frame's interval, or its last
// sound record plus one second), so that merged recordings play on without a jump. Frame times are
// the record timestamps on that line, kept rising by at least 1 ms.
//
// The range [from, to) is in microseconds on the time line. The clip holds the kept frames whose
// time lies in it, extended back to the key frame at or before `from` (when there is none, it
// starts at the first key frame in the range: nothing before a key frame can be shown). The clip
// lasts from that key frame to the end of its last frame; the sound is cut to the same stretch.
// Thread contract: plan_clip runs on the caller's thread; its callbacks are called there.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "export/export_status.h"
#include "recfile/record_format.h"

namespace zeb::exporting {

struct clip_range {
    int64_t from_us = 0;
    std::optional<int64_t> to_us;  // none: to the end of the last recording
};

struct clip_controls {
    // Bytes of the record files read so far and their total, 64-bit; on the caller's thread.
    std::function<void(int64_t done, int64_t total)> progress;
    // Raised by another thread to end the work; the result is then `stopped`.
    const std::atomic<bool>* stop = nullptr;
};

// Whether the clip's pictures must all be of one size (copied as they are), or may differ and are
// scaled to the size of the first (encoded again).
enum class clip_sizes { same, scale_to_first };

struct planned_group {
    int recording = 0;
    calendar_time date_time;
    double speed = 0;           // knots, as a reader holds it after this index record
    int width = 0, height = 0;  // from the picture size flag
    int frame_rate = 0;
    bool has_fix = false;  // this group's own GPS text gives a position
    double latitude = 0, longitude = 0;
};

struct planned_frame {
    int64_t time = 0;        // ms on the time line
    int64_t payload_at = 0;  // offset of the payload in its recording
    int32_t duration = 0;    // ms, to the next frame on the line (the last: its interval)
    int32_t group = 0;       // in clip_plan::groups
    uint32_t payload_size = 0;
    bool key = false;
    uint8_t g_x = 0, g_y = 0, g_z = 0;  // the frame's G-sensor readings
};

// A sound record as the plan's walk found it: the clip's sound is read from these alone.
struct planned_sound {
    int64_t timestamp = 0;   // the record's own
    int64_t bytes_at = 0;    // offset of its kSoundBytes sound bytes in its recording
    int64_t next_frame = 0;  // the plan's number of the first kept frame after it
};

struct planned_recording {
    std::string path;
    int64_t size = 0;         // bytes of the file
    int64_t base = 0;         // its own clock's time of its start on the line, ms
    int64_t offset = 0;       // where it starts on the line, ms
    int64_t span = 0;         // how long it lasts on the line, ms
    int64_t first_frame = 0;  // its first kept frame in clip_plan::frames
    int64_t frame_count = 0;  // its kept frames
    bool has_sound = false;   // it holds sound records
    int64_t first_sound = 0;  // its first sound record in clip_plan::sounds
    int64_t sound_count = 0;  // its sound records
};

struct clip_plan : export_result {
    std::vector<planned_recording> recordings;
    std::vector<planned_group> groups;
    std::vector<planned_frame> frames;  // every kept frame of every recording, in order
    std::vector<planned_sound> sounds;  // every sound record of every recording, in order
    int64_t line_ms = 0;                // length of the whole time line
    // The clip: frames [first, end) and the stretch [start_ms, end_ms) of the line.
    int64_t first = 0, end = 0;
    int64_t start_ms = 0, end_ms = 0;
    int width = 0, height = 0;  // of the clip's (first) pictures; 0 without any
    bool has_sound = false;     // a recording in the clip holds sound
    // The date and time of the clip's first group, when it is a real calendar date-time.
    std::optional<calendar_time> date_time;
    // The first GPS fix among the clip's groups: latitude, longitude.
    std::optional<std::pair<double, double>> location;
};

// The clip's frames in `rec`: [first, second) of clip_plan::frames, empty when it has none.
inline std::pair<int64_t, int64_t> clip_frames_of(const clip_plan& plan,
                                                  const planned_recording& rec) {
    return {std::max(plan.first, rec.first_frame),
            std::min(plan.end, rec.first_frame + rec.frame_count)};
}

// Plans the clip of `range` over `files` (in order) for an export to out_path. Fails with
// same_file when out_path names one of the recordings, cannot_read when one cannot be read or
// holds no usable index record and no sound, bad_range when the range lies outside the time
// line, is empty or holds no key frame, and (with clip_sizes::same) sizes_differ when the clip's
// pictures are not all of one size (they cannot share one video track without re-encoding). The
// message names the files and the times (in seconds) concerned.
clip_plan plan_clip(const std::vector<std::string>& files, const clip_range& range,
                    const std::string& out_path, const clip_controls& controls = {},
                    clip_sizes sizes = clip_sizes::same);

}  // namespace zeb::exporting
