#pragma once
// What `zeb-cpd info` reports about a recording, gathered by a walk that looks at headers only.
// The file is read front to back in large sequential reads (per stretch), a few megabytes of it
// in memory at a time whatever its size.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "recfile/index_locator.h"
#include "recfile/record_walker.h"
#include "recfile/trip_fix.h"

namespace zeb::cpd {

struct recording_summary {
    int64_t file_size = 0;
    index_location first, last;
    int64_t groups = 0;
    int64_t video_frames = 0;
    int64_t key_frames = 0;
    int64_t sound_seconds = 0;
    // Unusable records (frame rate 0, payload above the read buffer), and runs of data where a
    // record should have been (garbage) that do not just go on from an earlier skip.
    int64_t damaged_records = 0;
    // What those skips passed over; padding alone, up to the next record, is not counted.
    // Skips back to back make one stretch.
    int64_t skipped_bytes = 0;
    int64_t skipped_stretches = 0;
    std::set<int> frame_rates;
    std::set<std::string> picture_sizes;
    bool has_gps = false;
    int64_t duration_ms = 0;  // first index timestamp to the end of the last frame
    walk_end end = walk_end::none;
    int64_t end_offset = 0;
    std::vector<trip_fix> fixes;  // the GPS fixes in file order, for the trip lines
    bool operator==(const recording_summary&) const = default;
};

struct summary_options {
    // Threads that walk stretches of the file at once, each reading its stretch sequentially;
    // 0: as many as the machine has, at most 4.
    int threads = 0;
    // A file is split only into stretches of at least this many bytes.
    int64_t min_stretch_bytes = int64_t(64) << 20;
};

// False (with a message) when the file cannot be opened. The result is the same as one walk of
// the whole file from offset 0, however many threads share the work.
bool summarise_recording(const std::string& path, recording_summary& out, std::string& error,
                         const summary_options& options = {});

}  // namespace zeb::cpd
