#pragma once
// The script calls the map view makes on its page, with every number written in the C locale
// (a point, never a comma, whatever the user's locale). Pure functions, no state.
//
// Page interface:
//   animate(longitude, latitude)      moves the position mark there and centres the map;
//   showTrack([[lat, lon], ...])      draws the whole recording's route as a line with start
//                                     and end marks, replacing any earlier one; [] removes it.
//   showRoutes([{id, color, name, points: [[lat, lon], ...]}, ...])
//                                     draws many recordings' routes at once (a folder's), each
//                                     in its colour, fitted to the view, replacing the earlier
//                                     ones; [] removes them. A click on a route is reported
//                                     back as the console message "zeb:route-click:<id>", and
//                                     the page says "zeb:routes-drawn:<count>" after the frame
//                                     that draws them (a hidden page draws no frames).
// Each call is guarded by a check that the page defines the function, so a page without it
// gets no call and raises no script error.

#include <QString>
#include <cstddef>
#include <optional>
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
// it left out; full double precision. A track of twice this many points or more is written in
// parts on threads of their own (at most four), joined before it returns.
inline constexpr size_t kTrackCallPartPoints = 8192;
QString ShowTrackCall(const std::vector<map_position>& track);

// The fixes of a track as ShowTrackCall draws them (IsTrackFix, a repeat of the point before
// left out).
std::vector<map_position> TrackFixes(const std::vector<map_position>& track);

// One route of a showRoutes call; its id is its place in the call's list.
struct map_route {
    QString name;                     // shown when the pointer rests on the route
    std::vector<map_position> track;  // as for ShowTrackCall; no-fix positions are left out
};

// The colour of route `index`, "#rrggbb": hues a golden angle apart, so that neighbours in a
// list always differ and the first few are far apart.
QString RouteColour(int index);

// "showRoutes([...])" with routes[i] as id i in RouteColour(i), its argument a JSON text;
// full double precision.
QString ShowRoutesCall(const std::vector<map_route>& routes);

// What the page reports in a console message. The message comes from a page the user may have
// configured and is not trusted: only the exact forms above with a decimal id below `count`
// (the routes last sent) are a click; everything else is nothing.
std::optional<int> RouteClickIndex(const QString& message, int count);
// The count of "zeb:routes-drawn:<count>", or nothing.
std::optional<int> RoutesDrawnCount(const QString& message);

}  // namespace zeb
