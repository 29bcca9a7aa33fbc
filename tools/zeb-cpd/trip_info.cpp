/*
 * Formats the figures that summarise_trip computes from a recording's fixes, as plain lines or as
 * a JSON fragment. Both forms test has_fix first and round alike.
 */
#include "trip_info.h"

#include <cstdio>

#include "recfile/trip_summary.h"

namespace zeb::cpd {

void print_trip_lines(const recording_summary& s) {
    const trip_summary trip = summarise_trip(s.fixes);
    if (!trip.has_fix) {
        return;
    }
    // zeb-cpd keeps the C locale: '.' is the decimal separator.
    std::printf("distance: %.3f km\n", trip.distance_km);
    std::printf("top speed: %.1f km/h\n", trip.top_kmh);
}

std::string trip_json_members(const recording_summary& s) {
    const trip_summary trip = summarise_trip(s.fixes);
    if (!trip.has_fix) {
        // Both keys stay present, so a reader can tell a missing fix from a distance of 0.000.
        return ",\"distance_km\":null,\"top_speed_kmh\":null";
    }
    char text[96];
    std::snprintf(text, sizeof text, ",\"distance_km\":%.3f,\"top_speed_kmh\":%.1f",
                  trip.distance_km, trip.top_kmh);
    return text;
}

}  // namespace zeb::cpd
