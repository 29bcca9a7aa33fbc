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

}  // namespace zeb::cpd
