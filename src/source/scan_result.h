#pragma once
// Everything the main window takes from a recording's whole-file scan, as one value: what the
// loading worker hands back to the user-interface thread after an open (the position slider's
// frame offsets, the group list, the chart's three G-sensor series, the GPS flag, the map's
// route, and the fixes and frame times of the trip views). Plain data: it is built on the worker
// and moved to the UI thread whole.

#include <cstdint>
#include <utility>
#include <vector>

#include "recfile/trip_fix.h"

namespace zeb {

enum class scan_status {
    complete,   // the lists below are those of the whole recording
    cancelled,  // the cancel flag ended the scan; the lists are empty
    no_file,    // nothing is open, or the file cannot be read; the lists are empty
};

struct scan_result {
    scan_status status = scan_status::no_file;
    bool from_cache = false;  // served by the scan cache without reading the recording
    // get_index_list(kIndexListFrames): every frame the reader shows, record start + 4.
    std::vector<int64_t> frame_offsets;
    // get_index_list(kIndexListGroups): every group with a picture.
    std::vector<int64_t> index_offsets;
    // Raw G-sensor bytes, one per entry of frame_offsets (GRawToMilliG turns them into 1/1000 G).
    std::vector<uint8_t> g_x, g_y, g_z;
    bool has_gps = false;
    // (latitude, longitude) of every listed group with GPS text, in file order (get_gps_track).
    std::vector<std::pair<double, double>> route;
    // The trip views' inputs (media_source_scan gives their rules): each frame's timestamp, each
    // listed group's number among the usable groups, and every usable group's own fix.
    std::vector<int64_t> frame_times_ms;
    std::vector<int64_t> group_numbers;
    std::vector<trip_fix> fixes;
};

}  // namespace zeb
