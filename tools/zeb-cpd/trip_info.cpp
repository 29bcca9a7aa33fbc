#include "trip_info.h"

#include <cstdio>

#include "export/text_format.h"
#include "export/trip_track.h"
#include "recfile/trip_summary.h"

namespace zeb::cpd {

void print_trip_lines(const std::string& path) {
    exporting::trip_track track;
    if (!exporting::read_trip_track(path, track)) {
        return;
    }
    const trip_summary trip = summarise_trip(track.fixes);
    if (!trip.has_fix) {
        return;
    }
    std::printf("distance: %s km\n", exporting::fixed_text(trip.distance_km, 3).c_str());
    std::printf("top speed: %s km/h\n", exporting::fixed_text(trip.top_kmh, 1).c_str());
}

}  // namespace zeb::cpd
