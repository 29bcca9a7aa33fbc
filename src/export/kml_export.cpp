/*
 * Writes a recording's trip as a KML document: the route as a line, its start and end, and a
 * placemark for each detected G event. export_kml reads the track, runs the event detection on its
 * G values and frame times, then builds the text in memory before creating the output. Events have
 * no position of their own; fix_at borrows one from the track, so a track without fixes gives a
 * document with no placemarks.
 */
#include "export/kml_export.h"

#include <algorithm>
#include <cstdlib>

#include "export/output_file.h"
#include "export/text_format.h"
#include "export/trip_track.h"

namespace zeb::exporting {

namespace {

std::string coordinate(const trip_fix& f) {
    // KML wants longitude first, the reverse of the usual order.
    return fixed_text(f.longitude, 7) + "," + fixed_text(f.latitude, 7);
}

std::string point_placemark(const std::string& name, const std::string& description,
                            const trip_fix& at, bool with_time) {
    std::string p = "    <Placemark>\n      <name>" + xml_text(name) + "</name>\n";
    if (!description.empty()) {
        p += "      <description>" + xml_text(description) + "</description>\n";
    }
    const std::string time = with_time ? fix_time_text(at) : std::string();
    if (!time.empty()) {
        p += "      <TimeStamp><when>" + time + "</when></TimeStamp>\n";
    }
    p += "      <Point><coordinates>" + coordinate(at) + "</coordinates></Point>\n";
    p += "    </Placemark>\n";
    return p;
}

// The last fix at or before the time on the recorder's clock, else the first one.
const trip_fix& fix_at(const trip_track& track, int64_t time_ms) {
    // Relies on fixes in ascending time order and on at least one being there. With fixes at 1000,
    // 2000 and 3000, a time of 2500 finds 3000 and steps back to 2000, while 500 finds the first
    // and stays on it. The result refers into `track`.
    auto after = std::upper_bound(track.fixes.begin(), track.fixes.end(), time_ms,
                                  [](int64_t t, const trip_fix& f) { return t < f.timestamp_ms; });
    return after == track.fixes.begin() ? track.fixes.front() : *(after - 1);
}

const char* axis_name(g_axis a) {
    return a == g_axis::x ? "X" : a == g_axis::y ? "Y" : "Z";
}

std::string event_description(const g_event& e, int64_t first_frame_ms) {
    // An event timed before the first frame counts as 0 s into the recording.
    const int64_t into = std::max<int64_t>(e.time_ms - first_frame_ms, 0);
    // The sign is written apart from the magnitude so that positive peaks show a plus: 350 gives
    // +350, and -350 gives -350.
    return std::string(axis_name(e.axis)) + " " + (e.peak_milli_g < 0 ? "-" : "+") +
           std::to_string(std::abs(e.peak_milli_g)) + " mG from its resting level, " +
           fixed_text(double(into) / 1000.0, 1) + " s into the recording";
}

std::string route_placemark(const trip_track& track) {
    std::string p =
        "    <Placemark>\n      <name>Route</name>\n      <LineString>\n"
        "        <tessellate>1</tessellate>\n        <coordinates>\n";
    for (const trip_fix& f : track.fixes) {
        p += "          " + coordinate(f) + "\n";
    }
    p += "        </coordinates>\n      </LineString>\n    </Placemark>\n";
    return p;
}

std::string document(const std::string& name, const trip_track& track,
                     const std::vector<g_event>& events) {
    std::string doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n  <Document>\n    <name>" +
        xml_text(name) + "</name>\n";
    if (!track.fixes.empty()) {
        // A line needs two points; a single fix still gets its start and end placemarks, both at
        // the same spot.
        if (track.fixes.size() >= 2) {
            doc += route_placemark(track);
        }
        doc += point_placemark("Start", "", track.fixes.front(), true);
        doc += point_placemark("End", "", track.fixes.back(), true);
        const int64_t first_ms = track.frame_times_ms.empty() ? 0 : track.frame_times_ms.front();
        // Events go without a time stamp, since the borrowed fix may be older than the event; the
        // description tells when it happened.
        for (size_t i = 0; i < events.size(); ++i) {
            doc += point_placemark("Event " + std::to_string(i + 1),
                                   event_description(events[i], first_ms),
                                   fix_at(track, events[i].time_ms), false);
        }
    }
    doc += "  </Document>\n</kml>\n";
    return doc;
}

}  // namespace

kml_export_result export_kml(const std::string& record_path, const std::string& kml_path,
                             const kml_options& options) {
    kml_export_result result;
    trip_track track;
    if (!read_track_for_export(record_path, kml_path, track, result)) {
        return result;
    }
    g_event_options detection;
    detection.threshold_milli_g = options.event_threshold_milli_g;
    const std::vector<g_event> events =
        detect_g_events(track.g_x, track.g_y, track.g_z, track.frame_times_ms, detection);
    // Both counts follow what document() writes: a single fix draws no route and counts as 0
    // points, and events without any fix to place them count as 0.
    result.points = track.fixes.size() >= 2 ? int64_t(track.fixes.size()) : 0;
    result.events = track.fixes.empty() ? 0 : int64_t(events.size());
    const std::string doc = document(file_name_of(record_path), track, events);
    output_file out;
    if (!out.create(kml_path, options.durable) || !out.write(doc.data(), doc.size()) ||
        !out.commit()) {
        result.status = export_status::cannot_write;
        result.message = out.error();
    }
    return result;
}

}  // namespace zeb::exporting
