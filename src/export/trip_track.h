#pragma once
// What the exports and zeb-cpd need of a recording's trip, from one walk over it (recording_walk:
// the export's walking rules, the file read in large windows): the GPS fixes with their times
// (recfile/trip_fix.h), and the G-sensor series with the frame times. The window takes the same
// from its whole-file scan instead (TripTrackOf in app/trip_glance.h). Runs on the caller's
// thread; no state kept between calls.

#include <cstdint>
#include <string>
#include <vector>

#include "export/export_status.h"
#include "recfile/record_format.h"
#include "recfile/trip_summary.h"

namespace zeb::exporting {

struct trip_track {
    std::vector<trip_fix> fixes;
    // One entry per video frame of a usable group, in file order (the frames the reader shows,
    // as the whole-file scan lists them), with the frame's timestamp in ms.
    std::vector<uint8_t> g_x, g_y, g_z;
    std::vector<int64_t> frame_times_ms;
    // The 1-based number of each frame's group among the usable groups (trip_fix::group).
    std::vector<int64_t> frame_groups;
};

// False when the file cannot be opened for reading. A damaged file gives what its walk reaches.
bool read_trip_track(const std::string& path, trip_track& out);

// read_trip_track for an export to out_path. False, with `result` saying why, when the output
// names the recording itself (nothing may replace it) or the recording cannot be read.
bool read_track_for_export(const std::string& record_path, const std::string& out_path,
                           trip_track& out, export_result& result);

// The fix's time as XML Schema dateTime: "2025-06-14T08:30:05Z" (UTC, milliseconds added when
// not 0), "2025-06-14T08:30:05" (local), or empty without a time.
std::string fix_time_text(const trip_fix& f);

}  // namespace zeb::exporting
