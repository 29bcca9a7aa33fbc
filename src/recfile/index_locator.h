#pragma once
// Probing sector boundaries for index records: the first and last of a recording, and the
// one at or before a seek target.
//
// Reading: each search reads the file in stretches that start at 64 KiB and double up to
// 4 MiB, forwards for the first index record and downwards for the others, so that the ends of
// a recording cost a few small reads and a file without records is read in large sequential
// reads, each byte once per search. Only FileIO::read_at is used: the file's position is not
// touched. A search given a read_control reports its progress after every read and ends, with
// nothing found, once the cancel flag is set (the caller tells the two apart by the flag).

#include <cstdint>

#include "recfile/file_io.h"
#include "recfile/read_control.h"
#include "recfile/record_format.h"

namespace zeb {

struct index_location {
    int64_t offset = -1;     // -1: none found
    packed_stamp stamp = 0;  // 0: none found
    bool operator==(const index_location&) const = default;
};

index_location locate_first_index(const FileIO& file, int64_t file_size,
                                  const read_control* control = nullptr);
// The last index record that a complete video frame record (header and payload) follows.
index_location locate_last_index(const FileIO& file, int64_t file_size,
                                 const read_control* control = nullptr);
// Index record at or before offset, probing whole sectors downwards; -1 when none. Only index
// records that a complete video frame record follows count, as only they show a picture.
// Offsets at or beyond the file size start the probe at the file's last sector.
int64_t find_index_at_or_before(const FileIO& file, int64_t file_size, int64_t offset);
// As above but strictly before the sector of offset; -1 when none.
int64_t find_index_before(const FileIO& file, int64_t file_size, int64_t offset);

}  // namespace zeb
