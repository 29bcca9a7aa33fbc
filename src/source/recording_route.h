#pragma once
// The GPS route of one record file without opening it in a player: from the scan cache when it
// holds the file as it is now, else from one whole-file scan, which is then stored there, so that
// the next reading of the same file is a cache load. What the folder map reads for every file of
// a folder.
//
// Reading: the index searches of an open (a few small reads at the ends of the file) and the
// key's two index headers; the whole file only when the cache does not hold it.
//
// Threads: any thread; blocking. The cache object is the caller's and is used by one thread at a
// time (scan_cache.h); the window is a scan buffer the caller may reuse between files.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "engine/aligned_buffer.h"
#include "recfile/read_control.h"
#include "recfile/record_format.h"
#include "source/scan_cache.h"

namespace zeb {

enum class route_read_status {
    complete,    // route below is the whole file's (empty for a file without GPS text)
    cancelled,   // the cancel flag ended the reading; nothing was stored
    unreadable,  // the file cannot be opened or read
};

struct recording_route {
    route_read_status status = route_read_status::unreadable;
    bool from_cache = false;  // served by the cache without scanning the file
    bool has_gps = false;     // some index record carries GPS text
    // (latitude, longitude) of every listed group with GPS text, in file order, as
    // get_gps_track gives them (no-fix positions included; the map leaves them out).
    std::vector<std::pair<double, double>> route;
};

// The route of the file at path. control (may be null) is polled and hears the bytes dealt
// with, as for the open and the scan; window is allocated on first use.
recording_route read_recording_route(const std::string& path, scan_cache& cache,
                                     aligned_buffer& window, const read_control* control);

}  // namespace zeb
