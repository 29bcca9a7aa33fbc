#pragma once
// The GPS track of a recording for the map: the position of every index record that carries a
// GPS sentence, in file order. Reads the index records at the offsets the whole-file scan found,
// with its own file handle, so it may run on any thread beside the player.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zeb {

// Latitude then longitude, signed decimal degrees, as the records carry them (no-fix groups give
// -9, -9; the map leaves such points out). `indexOffsets`: where the file's usable index records
// start, in file order; an offset that holds no index record is passed over.
std::vector<std::pair<double, double>> ReadGpsTrack(const std::string& path,
                                                    const std::vector<int64_t>& indexOffsets);

}  // namespace zeb
