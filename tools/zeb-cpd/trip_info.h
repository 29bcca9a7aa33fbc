#pragma once
// The trip lines of `zeb-cpd info`: distance and top speed of the recording's GPS fixes
// (recfile/trip_summary.h), printed only when it has a fix.

#include "recording_summary.h"

namespace zeb::cpd {

// Prints "distance: 12.345 km" and "top speed: 98.7 km/h" to standard output; nothing for a
// recording without a fix.
void print_trip_lines(const recording_summary& s);

}  // namespace zeb::cpd
