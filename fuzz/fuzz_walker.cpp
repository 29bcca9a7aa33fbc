// Walks arbitrary bytes as a record file, once reading payloads and once seeking over them.
// Both walks must visit the same records, always move forward, and stay inside the file.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "recfile/file_io.h"
#include "recfile/record_walker.h"

namespace {

struct visit {
    zeb::record_kind kind;
    int64_t offset, next;
    int64_t timestamp;
    bool operator==(const visit&) const = default;
};

std::vector<visit> walk(zeb::record_walker& walker, int64_t size, bool read_payloads,
                        zeb::walk_end& end) {
    std::vector<visit> visits;
    zeb::walked_record rec;
    int64_t last = -1;
    while (walker.next(rec)) {
        zeb::fuzz::check(rec.offset > last && rec.next_offset > rec.offset, "walk moves forward");
        zeb::fuzz::check(rec.offset < size, "record starts inside the file");
        if (rec.kind != zeb::record_kind::skipped) {
            zeb::fuzz::check(rec.next_offset <= size, "record ends inside the file");
        }
        if (read_payloads && rec.kind == zeb::record_kind::frame) {
            zeb::fuzz::check(walker.payload().size() == rec.frame.payload_size, "payload size");
        }
        last = rec.offset;
        visits.push_back({rec.kind, rec.offset, rec.next_offset, rec.timestamp});
    }
    end = walker.end();
    return visits;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zeb::fuzz::write_seeds_if_asked(zeb::fuzz::record_seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static zeb::fuzz::memory_file memory;
    const std::string& path = memory.fill(data, size);
    const int64_t n = int64_t(size);
    zeb::walk_end end_reading = zeb::walk_end::none;
    zeb::FileIO file;
    zeb::fuzz::check(file.open(path), "open memory file");
    zeb::record_walker reader(file, n, true);
    std::vector<visit> reading = walk(reader, n, true, end_reading);
    // The same bytes walked from the file seeking over payloads, and from memory both ways.
    for (int mode = 0; mode < 3; ++mode) {
        bool read_payloads = mode == 2;
        zeb::FileIO other_file;
        zeb::fuzz::check(other_file.open(path), "open memory file");
        zeb::record_walker from_file(other_file, n, false);
        zeb::record_walker from_memory(data, n, read_payloads);
        zeb::walk_end end = zeb::walk_end::none;
        std::vector<visit> other = walk(mode == 0 ? from_file : from_memory, n, read_payloads, end);
        zeb::fuzz::check(other == reading, "walking modes agree");
        zeb::fuzz::check(end == end_reading && end != zeb::walk_end::none,
                         "walks end the same way");
    }
    return 0;
}
