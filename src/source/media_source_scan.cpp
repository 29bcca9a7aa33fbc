/*
 * Turns one pass over a record file into parallel lists of groups, frames, route points and fixes.
 * The window is cut into the ring that read_ahead_input fills, and record_walker pulls headers
 * through it. Index records set the current group's number and GPS text, and the first frame after
 * them makes that group listed.
 */
#include "source/media_source_scan.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "recfile/record_walker.h"
#include "source/read_ahead_input.h"

namespace zeb {

size_t scan_piece_size(size_t window) {
    const size_t slot = window / read_ahead_input::kSlots;
    // Also keeps the unsigned subtraction below from wrapping. A 4 MiB window has 1 MiB slots and
    // gets the 512 KiB cap.
    if (slot < read_ahead_input::kMaxView + size_t(kSectorSize))
        return 0;
    const size_t fits = (slot - read_ahead_input::kMaxView) / kSectorSize * kSectorSize;
    return std::min(fits, kScanReadSize);
}

media_source_scan scan_media_source(const FileIO& file, aligned_buffer& window,
                                    const read_control* control) {
    media_source_scan out;
    const size_t piece = scan_piece_size(window.size());
    if (piece == 0)
        return out;
    const int64_t size = file.size();
    read_ahead_input input(file, window.data(), piece, size, control);
    walk_options options;
    options.frames_need_group = true;  // as the reader, which shows no frame without a group
    options.stop = control != nullptr ? control->cancel : nullptr;
    record_walker walker(input, size, options);
    // A group is listed once its first complete frame shows that it has a picture.
    int64_t listed_group = -1;
    int64_t group_number = 0;  // of the group the walk is in, among usable groups
    std::array<char, kGpsTextCapacity> group_gps{};
    walked_record r;
    while (walker.next(r)) {
        if (r.kind == record_kind::index) {
            out.has_gps = out.has_gps || r.index.gps_text[0] != 0;
            // Copied because r is overwritten by the next record; a group without text clears the
            // one before it.
            std::copy(std::begin(r.index.gps_text), std::end(r.index.gps_text), group_gps.begin());
            // Counted before any frame is seen: if the second of three groups has no frame,
            // group_numbers holds 1 and 3.
            ++group_number;
            trip_fix fix;
            if (trip_fix_of(r.index, group_number, fix))
                out.fixes.push_back(fix);
        } else if (r.kind == record_kind::frame) {
            if (r.group_offset != listed_group) {
                out.index_offsets.push_back(r.group_offset);
                out.group_numbers.push_back(group_number);
                if (group_gps[0] != 0) {
                    gps_values values;
                    parse_gps_text(group_gps.data(), values);
                    out.route.emplace_back(values.latitude, values.longitude);
                }
                listed_group = r.group_offset;
            }
            out.frame_offsets.push_back(r.offset + 4);
            out.frame_times_ms.push_back(r.timestamp);
            out.g_x.push_back(r.frame.g_x);
            out.g_y.push_back(r.frame.g_y);
            out.g_z.push_back(r.frame.g_z);
        }
    }
    out.complete = walker.end() != walk_end::stopped;
    // The last piece's report can fall short of size, so completion is reported separately.
    if (out.complete && control != nullptr)
        control->report(size, size);
    return out;
}

}  // namespace zeb
