#pragma once
// The trip at a glance: distance, moving time, top and average speed, start and end of the
// fixes of one recording. Pure functions; no state, no I/O, safe on any thread.
//
// Distance: the sum of the great-circle distances (haversine on a sphere of the mean Earth
// radius) between consecutive fixes, leaving out jumps no car can make: a step whose implied
// speed (distance over the time between the fixes on the recorder's clock) is above
// trip_options::max_kmh, or any movement with no time between. The fix after a jump is held
// back and the next fix decides: when it is reached from the jumped fix at a lower speed than
// from the fix before the jump (and at a possible one), the track moved on and continues from
// the jumped fix; otherwise the jumped fix was a glitch and is dropped. Either way the jump
// itself adds nothing. A NaN position never counts as reached.
// Moving time: the time of the steps kept where the car moved by its own speed field (above
// trip_options::moving_knots at either end; the overlay shows a speed from the same level).
// Top speed: the highest speed field of the fixes kept, leaving out values above max_kmh (a
// garbled text). Average: distance over moving time.

#include <cstdint>
#include <span>

#include "recfile/trip_fix.h"

namespace zeb {

inline constexpr double kMeanEarthRadiusKm = 6371.0088;

// Great-circle distance in km between two points in signed decimal degrees.
double great_circle_km(double lat1, double lon1, double lat2, double lon2);

struct trip_options {
    double max_kmh = 300;       // a step faster than this is a jump no car can make
    double moving_knots = 1.0;  // a speed field above this is moving
};

struct trip_summary {
    bool has_fix = false;  // false: no fix at all, every other member is 0
    int64_t fixes = 0;     // fixes given
    int64_t jumps = 0;     // steps left out as impossible
    double distance_km = 0;
    int64_t moving_ms = 0;
    double top_kmh = 0;
    double average_kmh = 0;  // 0 without moving time
    trip_fix start, end;     // first and last fix kept
};

// Fixes in recording order.
trip_summary summarise_trip(std::span<const trip_fix> fixes, const trip_options& options = {});

}  // namespace zeb
