#pragma once
// What `zeb-cpd info` reports about a recording, gathered by one walk that seeks over payloads.

#include <cstdint>
#include <set>
#include <string>

#include "recfile/index_locator.h"
#include "recfile/record_walker.h"

namespace zeb::cpd {

struct recording_summary {
    int64_t file_size = 0;
    index_location first, last;
    int64_t groups = 0;
    int64_t video_frames = 0;
    int64_t key_frames = 0;
    int64_t sound_seconds = 0;
    int64_t damaged_records = 0;
    std::set<int> frame_rates;
    std::set<std::string> picture_sizes;
    bool has_gps = false;
    int64_t duration_ms = 0;  // first index timestamp to the end of the last frame
    walk_end end = walk_end::none;
    int64_t end_offset = 0;
};

// False (with a message) when the file cannot be opened.
bool summarise_recording(const std::string& path, recording_summary& out, std::string& error);

}  // namespace zeb::cpd
