// Runs the index searches over arbitrary bytes as a record file. The first eight bytes also
// choose a seek target, so that targets far beyond the file (and negative ones) are tried.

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
        check_found(zeb::find_index_at_or_before(file, file_size, target), file_size, bound);
        check_found(zeb::find_index_before(file, file_size, target), file_size, bound);
    }
    return 0;
}
