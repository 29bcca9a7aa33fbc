#pragma once
// The route of a recording as a KML 2.2 file: one Document named after the recording with a
// "Route" LineString through every fix of its trip track (export/trip_track.h; as the GPX track,
// two fixes at least), a "Start" and an "End" placemark at the first and last fix (with their
// time, by the GPX time rule), and one placemark per G-sensor event (recfile/trip_events.h) at
// the last fix at or before the event's frame (the first fix for an event before any). Without
// a fix the Document holds its name only: an event has no place to be shown. Written through
// output_file like every export. Runs on the caller's thread.

#include <cstdint>
#include <string>

#include "export/export_status.h"
#include "recfile/trip_events.h"

namespace zeb::exporting {

struct kml_options {
    bool durable = true;  // flush to the medium before the file is put in place
    int event_threshold_milli_g = kDefaultEventThresholdMilliG;
};

struct kml_export_result : export_result {
    int64_t points = 0;  // coordinates of the route
    int64_t events = 0;  // event placemarks written
};

kml_export_result export_kml(const std::string& record_path, const std::string& kml_path,
                             const kml_options& options = {});

}  // namespace zeb::exporting
