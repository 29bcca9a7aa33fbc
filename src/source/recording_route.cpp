/*
 * Answers a file's route from the cache if it can and from a full scan if not. The index searches
 * come first because their offsets go into the cache key; a hit returns before the window is even
 * allocated. A complete scan is stored under the same key and then turned into the result by the
 * same helper as a cached one.
 */
#include "source/recording_route.h"

#include <optional>

#include "recfile/file_io.h"
#include "recfile/index_locator.h"
#include "source/media_source_scan.h"
#include "source/scan_cache_key.h"

namespace zeb {

namespace {

recording_route route_from(const media_source_scan& scan, bool from_cache) {
    recording_route out;
    out.status = route_read_status::complete;
    out.from_cache = from_cache;
    out.has_gps = scan.has_gps;
    if (scan.has_gps)
        out.route = scan.route;
    return out;
}

}  // namespace

recording_route read_recording_route(const std::string& path, scan_cache& cache,
                                     aligned_buffer& window, const read_control* control) {
    // The status starts as unreadable, which the early returns for a failed open or allocation
    // rely on.
    recording_route out;
    FileIO file;
    if (!file.open(path))
        return out;
    const int64_t size = file.size();
    // The same searches as an open, so that the key is the one the player makes.
    const index_location first = locate_first_index(file, size, control);
    const index_location last =
        first.offset >= 0 ? locate_last_index(file, size, control) : index_location{};
    // Tested before first.offset, so that a search cut short by a cancel is not taken for a file
    // without groups.
    if (control != nullptr && control->cancelled()) {
        out.status = route_read_status::cancelled;
        return out;
    }
    if (first.offset < 0) {
        // No group at all: nothing to scan, nothing to store.
        out.status = route_read_status::complete;
        if (control != nullptr)
            control->report(size, size);
        return out;
    }
    std::optional<scan_cache_key> key;
    // With the cache disabled the key stays empty, which skips both the load and the store below.
    if (!cache.folder().empty())
        key = make_scan_cache_key(path, first.offset, last.offset);
    if (key) {
        if (std::optional<media_source_scan> cached = cache.load(*key)) {
            if (control != nullptr)
                control->report(size, size);
            return route_from(*cached, true);
        }
    }
    if (window.empty() && !window.allocate(kReadBufferSize))
        return out;
    const media_source_scan scan = scan_media_source(file, window, control);
    if (!scan.complete) {
        out.status = control != nullptr && control->cancelled() ? route_read_status::cancelled
                                                                : route_read_status::unreadable;
        return out;
    }
    // The answer of store is ignored: a failed store costs a rescan next time, not this route.
    if (key)
        cache.store(*key, scan);
    return route_from(scan, false);
}

}  // namespace zeb
