#pragma once
// The GPS track of a recording for the map: the position of every index record that carries one,
// in file order. Walks the file's headers with its own file handle, so it may run on any thread
// beside the player.

#include <string>
#include <utility>
#include <vector>

namespace zeb {

// Latitude then longitude, signed decimal degrees, as the records carry them (no-fix groups give
// -9, -9; the map leaves such points out).
std::vector<std::pair<double, double>> ReadGpsTrack(const std::string& path);

}  // namespace zeb
