#pragma once
// The whole-file scan of the media source: one pass over a record file that collects what the
// index lists and the G-sensor series need. It follows the walking rule of record_walker
// (damaged records and non-markers move to the next sector boundary, an incomplete record ends
// the scan) but reads the file in large windows instead of one small read per header, so a
// 1 GB recording is scanned at the speed of a sequential read.

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/aligned_buffer.h"
#include "recfile/file_io.h"

namespace zeb {

struct media_source_scan {
    std::vector<int64_t> index_offsets;  // every usable index record
    std::vector<int64_t> frame_offsets;  // every video frame record, record start + 4
    std::vector<uint8_t> g_x, g_y, g_z;  // per video frame record
    bool has_gps = false;                // some index record carries GPS text
    bool complete = false;               // false when cancelled or the file cannot be read
};

// Scans the file from offset 0 through window (its whole size is used; at least one sector).
// Stops early, incomplete, once cancel (may be null) is set.
media_source_scan scan_media_source(FileIO& file, aligned_buffer& window,
                                    const std::atomic<bool>* cancel);

}  // namespace zeb
