#pragma once
// The telemetry of every video frame record of a recording's usable groups as CSV, one row per
// frame in file order, with a header row. G values in 1/1000 G; speed as whole knots and the
// km/h and mph of those; latitude and longitude as a reader holds them, empty while there is no
// fix (status V) and until a group's own GPS text first gives one; `kept` says whether the AVI
// conversion writes the frame. Runs on the caller's thread.

#include <cstdint>
#include <string>

#include "export/export_status.h"

namespace zeb::exporting {

inline constexpr const char* kCsvHeader =
    "frame,group,frame_in_group,key,kept,timestamp_ms,date,time,g_x_mg,g_y_mg,g_z_mg,latitude,"
    "longitude,speed_knots,speed_kmh,speed_mph,extra";

struct csv_export_result : export_result {
    int64_t rows = 0;
};

csv_export_result export_csv(const std::string& record_path, const std::string& csv_path,
                             bool durable = true);

}  // namespace zeb::exporting
