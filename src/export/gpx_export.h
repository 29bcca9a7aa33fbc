#pragma once
// The GPS track of a recording as a GPX 1.1 file: one track point per fix of its trip track
// (export/trip_track.h), every fix as it is, in file order. A point's time is the UTC time of its
// RMC sentence, written with "Z", where that is a real date-time; else the group's date-time,
// the recorder's clock, written without a time zone as the recorder keeps none. Runs on the
// caller's thread.

#include <cstdint>
#include <string>

#include "export/export_status.h"

namespace zeb::exporting {

struct gpx_options {
    bool durable = true;         // flush to the medium before the file is put in place
    bool only_with_fix = false;  // write nothing when the recording has no fix at all
};

struct gpx_export_result : export_result {
    int64_t points = 0;
    bool written = false;  // false with only_with_fix and no fix
};

gpx_export_result export_gpx(const std::string& record_path, const std::string& gpx_path,
                             const gpx_options& options = {});

}  // namespace zeb::exporting
