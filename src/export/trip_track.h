#pragma once
// What the trip views and exports need of a recording, from one walk over its record headers
// (payloads are passed over, not read): the GPS fixes with their times, and the G-sensor series
// with the frame times. Runs on the caller's thread; no state kept between calls.
//
// A fix is a usable group whose own GPS text gives a position (status A) that a map can show
// (latitude -90 to 90, longitude -180 up to 180). Its calendar time follows one rule for every
// export: the UTC date and time fields of its RMC sentence when they form a real date-time
// (the year taken as 2000 + yy), else the group's date-time from the index record, which is the
// recorder's clock in an unknown time zone, else none.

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
};

// False when the file cannot be opened for reading. A damaged file gives what its walk reaches.
bool read_trip_track(const std::string& path, trip_track& out);

// read_trip_track for an export to out_path. False, with `result` saying why, when the output
// names the recording itself (nothing may replace it) or the recording cannot be read.
bool read_track_for_export(const std::string& record_path, const std::string& out_path,
                           trip_track& out, export_result& result);

// The UTC date and time of an RMC sentence ("hhmmss[.sss]" in field 1, "ddmmyy" in field 9);
// false, with out untouched, when the text is no RMC sentence or they are missing or no real
// date-time.
bool rmc_utc_time(const char* text, calendar_time& out);

// The fix's time as XML Schema dateTime: "2025-06-14T08:30:05Z" (UTC, milliseconds added when
// not 0), "2025-06-14T08:30:05" (local), or empty without a time.
std::string fix_time_text(const trip_fix& f);

}  // namespace zeb::exporting
