#pragma once
// The script calls the map view makes on its page, with every number written in the C locale
// (a point, never a comma, whatever the user's locale). Pure functions, no state.
//
// Page interface:
//   animate(longitude, latitude)      moves the position mark there and centres the map;
//   showTrack([[lat, lon], ...])      draws the whole recording's route as a line with start
//                                     and end marks, replacing any earlier one; [] removes it.
// Each call is guarded by a check that the page defines the function, so a page without it
// gets no call and raises no script error.

#include <QString>
#include <utility>
#include <vector>

namespace zeb {

// A GPS position as the record carries it: latitude first, signed decimal degrees.
using map_position = std::pair<double, double>;

// "animate(lon, lat)" with each coordinate rounded to single precision (the exact value of the
// nearest float, so the page receives what a single-precision argument would give); empty when
// either is not a finite number.
QString AnimateCall(double latitude, double longitude);

// Whether a position is a fix worth drawing: finite, within the earth's range, and neither
// coordinate the no-fix mark -9 nor 0 (no position read yet).
bool IsTrackFix(const map_position& position);

// "showTrack([[lat,lon],...])" with the fixes of track in order, a point equal to the one before
// it left out; full double precision.
QString ShowTrackCall(const std::vector<map_position>& track);

}  // namespace zeb
