#pragma once
// Probing sector boundaries for index records: the first and last of a recording, and the
// one at or before a seek target. All functions move the FileIO's position.

#include <cstdint>

#include "recfile/file_io.h"
#include "recfile/record_format.h"

namespace zeb {

struct index_location {
    int64_t offset = -1;     // -1: none found
    packed_stamp stamp = 0;  // 0: none found
    bool operator==(const index_location&) const = default;
};

index_location locate_first_index(FileIO& file, int64_t file_size);
// The last index record that a complete video frame record (header and payload) follows.
index_location locate_last_index(FileIO& file, int64_t file_size);
// Index record at or before offset, probing whole sectors downwards; -1 when none. Only index
// records that a complete video frame record follows count, as only they show a picture.
// Offsets at or beyond the file size start the probe at the file's last sector.
int64_t find_index_at_or_before(FileIO& file, int64_t file_size, int64_t offset);
// As above but strictly before the sector of offset; -1 when none.
int64_t find_index_before(FileIO& file, int64_t file_size, int64_t offset);

}  // namespace zeb
