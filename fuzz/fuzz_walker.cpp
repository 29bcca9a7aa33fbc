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

std::vector<visit> walk(const std::string& path, bool read_payloads, zeb::walk_end& end) {
    zeb::FileIO file;
    zeb::fuzz::check(file.open(path), "open memory file");
    int64_t size = file.size();
    zeb::record_walker walker(file, size, read_payloads);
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
    static zeb::fuzz::memory_file file;
    const std::string& path = file.fill(data, size);
    zeb::walk_end end_seeking = zeb::walk_end::none;
    zeb::walk_end end_reading = zeb::walk_end::none;
    std::vector<visit> seeking = walk(path, false, end_seeking);
    std::vector<visit> reading = walk(path, true, end_reading);
    zeb::fuzz::check(seeking == reading, "both walking modes agree");
    zeb::fuzz::check(end_seeking == end_reading && end_reading != zeb::walk_end::none,
                     "both walks end the same way");
    return 0;
}
