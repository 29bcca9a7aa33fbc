// Runs the index searches over arbitrary bytes as a record file. The first eight bytes also
// choose a seek target, so that targets far beyond the file (and negative ones) are tried.
// The seek searches are compared with a plain restatement over the bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "fuzz_support.h"
#include "recfile/file_io.h"
#include "recfile/index_locator.h"

namespace {

void check_found(int64_t found, int64_t size, int64_t bound) {
    if (found == -1) {
        return;
    }
    zeb::fuzz::check(found >= 0 && found % zeb::kSectorSize == 0, "index on a sector boundary");
    zeb::fuzz::check(found < size && found <= bound, "index inside the searched range");
}

// A whole video frame record (header and a payload the reader accepts, within the file) right
// after the index record at b.
bool complete_frame_after(const uint8_t* data, int64_t size, int64_t b) {
    const int64_t at = b + zeb::kIndexHeaderSize;
    if (at + zeb::kFrameHeaderSize > size) {
        return false;
    }
    const uint32_t marker = zeb::read_le32(data + at);
    const uint32_t payload = zeb::read_le32(data + at + zeb::field::kFramePayloadSize);
    return (marker == zeb::kMarkerKeyFrame || marker == zeb::kMarkerFrame) &&
           payload <= zeb::kReadBufferSize && at + zeb::kFrameHeaderSize + int64_t(payload) <= size;
}

// The seek searches restated over the bytes: the highest sector boundary that holds a usable
// index record (marker and a non-zero frame rate) followed by a complete frame record, and is
// not above limit; -1 when none.
int64_t highest_index_up_to(const uint8_t* data, int64_t size, int64_t limit) {
    int64_t best = -1;
    for (int64_t b = 0; b <= limit && b + 16 <= size; b += zeb::kSectorSize) {
        if (zeb::read_le32(data + b) == zeb::kMarkerIndex &&
            data[b + zeb::field::kIndexFrameRate] != 0 && complete_frame_after(data, size, b)) {
            best = b;
        }
    }
    return best;
}

int64_t expected_at_or_before(const uint8_t* data, int64_t size, int64_t target) {
    // A negative target is an unsigned offset beyond the file.
    return highest_index_up_to(data, size, target < 0 ? size : target);
}

int64_t expected_before(const uint8_t* data, int64_t size, int64_t target) {
    if (target < 0) {
        return highest_index_up_to(data, size, size);
    }
    return highest_index_up_to(data, size, target / zeb::kSectorSize * zeb::kSectorSize - 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zeb::fuzz::write_seeds_if_asked(zeb::fuzz::record_seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static zeb::fuzz::memory_file memory;
    zeb::FileIO file;
    zeb::fuzz::check(file.open(memory.fill(data, size)), "open memory file");
    const int64_t file_size = file.size();

    zeb::index_location first = zeb::locate_first_index(file, file_size);
    check_found(first.offset, file_size, file_size);
    zeb::fuzz::check(first.offset != -1 || first.stamp == 0, "no stamp without an index");
    zeb::index_location last = zeb::locate_last_index(file, file_size);
    check_found(last.offset, file_size, file_size);

    int64_t chosen = 0;
    std::memcpy(&chosen, data, size < sizeof chosen ? size : sizeof chosen);
    const int64_t targets[] = {chosen,
                               chosen % (file_size + 1),
                               -1,
                               std::numeric_limits<int64_t>::max(),
                               std::numeric_limits<int64_t>::min(),
                               file_size,
                               0};
    for (int64_t target : targets) {
        int64_t bound = target < 0 || target >= file_size ? file_size : target;
        const int64_t at_or_before = zeb::find_index_at_or_before(file, file_size, target);
        const int64_t before = zeb::find_index_before(file, file_size, target);
        check_found(at_or_before, file_size, bound);
        check_found(before, file_size, bound);
        zeb::fuzz::check(at_or_before == expected_at_or_before(data, file_size, target),
                         "index at or before the target");
        zeb::fuzz::check(before == expected_before(data, file_size, target),
                         "index before the target's sector");
    }
    return 0;
}
