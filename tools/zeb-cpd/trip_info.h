#pragma once
// The trip lines of `zeb-cpd info`: distance and top speed of the recording's GPS fixes
// (recfile/trip_summary.h), printed only when it has a fix.

#include <string>

#include "recording_summary.h"

namespace zeb::cpd {

// Prints "distance: 12.345 km" and "top speed: 98.7 km/h" to standard output; nothing for a
// recording without a fix.
void print_trip_lines(const recording_summary& s);

// The same figures as JSON members for `info --json`, with a leading comma:
// `,"distance_km":12.345,"top_speed_kmh":98.7`, both null without a fix.
std::string trip_json_members(const recording_summary& s);

}  // namespace zeb::cpd
