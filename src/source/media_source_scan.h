#pragma once
// The whole-file scan of the media source: one pass over a record file that collects what the
// index lists, the G-sensor series, the route and the trip views (GPS fixes, frame times) need. It
// walks with record_walker, as the reader does (frames without a usable group are passed over),
// reading the file in large windows instead of one small read per header, so a 1 GB recording is
// scanned at the speed of a sequential read.

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/aligned_buffer.h"
#include "recfile/file_io.h"
#include "recfile/read_control.h"
#include "recfile/record_format.h"
#include "recfile/trip_fix.h"

namespace zeb {

struct media_source_scan {
    std::vector<int64_t> index_offsets;  // every usable index record with a complete frame
    std::vector<int64_t> frame_offsets;  // every frame the reader shows, record start + 4
    std::vector<uint8_t> g_x, g_y, g_z;  // per video frame record
    bool has_gps = false;                // some index record carries GPS text
    // (latitude, longitude) of every listed group that has GPS text, each text parsed on its
    // own as the reader does, in file order: the map's route.
    std::vector<std::pair<double, double>> route;
    // The timestamp of each listed frame (ms, the recorder's clock), one per frame_offsets entry.
    std::vector<int64_t> frame_times_ms;
    // The 1-based number of each listed group among all usable groups (those without a complete
    // frame counted too), one per index_offsets entry: trip_fix::group of its fix.
    std::vector<int64_t> group_numbers;
    // The own fix (trip_fix_of) of every usable group that has one, listed or not, in file order.
    std::vector<trip_fix> fixes;
    bool complete = false;  // false when cancelled or the file cannot be read
};

// The size of the scan's reads. Each is a long sequential run for the device (the kernel's
// read-ahead sees one stream either way), while the bytes still fit in a core's second-level
// cache for the walk over them: reads of 5 MiB made a scan of a cached 1 GiB recording take
// 3 to 4 times longer than reads of 512 KiB, in the copy out of the page cache and the walk.
inline constexpr size_t kScanReadSize = size_t(512) << 10;

// The pieces a window of that many bytes holds the scan's reads in: kScanReadSize, or as many
// whole sectors as a smaller window's share of the ring takes; 0 when it is too small for
// the ring (less than 16 KiB).
size_t scan_piece_size(size_t window);

// Scans the file from offset 0 through window (see scan_piece_size), with FileIO::read_at only,
// so the file's owner may go on reading meanwhile. A reader thread of the scan's own reads the
// file from front to back in back-to-back reads of scan_piece_size, each byte once, into a ring
// of pieces in the window, while the calling thread walks the pieces already read; the reader is
// joined before the scan returns. Frames before the first usable index record or after one with
// frame rate 0 are not listed, as the reader does not show them. control (may be null) hears the
// bytes scanned on the calling thread after every piece, the file size last when the scan
// completes; the scan stops early, incomplete, once its cancel flag is set, within the piece
// it is in (the reader stops reading ahead when it sees the flag).
media_source_scan scan_media_source(const FileIO& file, aligned_buffer& window,
                                    const read_control* control);

}  // namespace zeb
