// Walks arbitrary bytes as a record file, once reading payloads and once seeking over them.
// Both walks must visit the same records, always move forward, and stay inside the file; the
// records and the end must be those of the walking rule restated plainly below.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "recfile/file_io.h"
#include "recfile/record_walker.h"

namespace {

// Compares the record walker with a second, simpler walk over the raw bytes, and then with itself
// in other modes. Both sides reduce what they find to lists of visits, so that whole walks can be
// compared with one equality test. The payload-reading walk from the file is the reference:
// without its skipped entries it must equal the rule's records, and with them it must equal each
// of the three other walks. The reason for ending is compared as well.
struct visit {
    zeb::record_kind kind;
    int64_t offset, next;
    int64_t timestamp;
    bool operator==(const visit&) const = default;
};

// Drains the walker and takes its end reason only once next() has returned false. Pass
// read_payloads as true only for a walker built to read payloads, because payload() is then
// compared with the size in the frame header.
std::vector<visit> walk(zeb::record_walker& walker, int64_t size, bool read_payloads,
                        zeb::walk_end& end) {
    std::vector<visit> visits;
    zeb::walked_record rec;
    // Below any offset, so a record at offset 0 passes the strict comparison.
    int64_t last = -1;
    while (walker.next(rec)) {
        zeb::fuzz::check(rec.offset > last && rec.next_offset > rec.offset, "walk moves forward");
        zeb::fuzz::check(rec.offset < size, "record starts inside the file");
        // A skip may run to a sector boundary beyond the last byte, so only delivered records are
        // held to the file size.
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

// The walking rule restated over the bytes, one sector at a time (no runs of skipped sectors
// taken at once): the records it delivers, how it ends and where.
struct rule_walk {
    std::vector<visit> records;
    zeb::walk_end end = zeb::walk_end::none;
    // For a cut record this is its start; after a final skip it can lie beyond the file size.
    int64_t end_offset = 0;
};

// Each turn ends the walk, delivers one record and moves to its end, or moves to the next sector
// and delivers nothing.
rule_walk walk_by_rule(const uint8_t* data, int64_t size) {
    rule_walk w;
    bool have_group = false;
    uint32_t group_timestamp = 0;
    int rate = 0, k = 0;
    int64_t at = 0;
    auto ends = [&](zeb::walk_end why) {
        w.end = why;
        w.end_offset = at;
        return w;
    };
    while (true) {
        // Fewer than four bytes cannot hold a marker, so such a tail counts as the file's end, not
        // as a cut record.
        if (at >= size || size - at < 4) {
            return ends(zeb::walk_end::file_end);
        }
        const uint8_t* p = data + at;
        const uint32_t marker = zeb::read_le32(p);
        // Strictly above at, even when at is already on a boundary, so a skip always makes
        // progress.
        const int64_t next_sector = (at / zeb::kSectorSize + 1) * zeb::kSectorSize;
        if (marker == zeb::kMarkerIndex) {
            if (size - at < zeb::kIndexHeaderSize) {
                return ends(zeb::walk_end::cut);
            }
            // A zero rate would be a divisor below. The index is dropped and its group closed, so
            // frames that follow get timestamp 0 until a usable index appears.
            if (p[14] == 0) {
                have_group = false;
                at = next_sector;
                continue;
            }
            have_group = true;
            group_timestamp = zeb::read_le32(p + 28);
            rate = p[14];
            k = 0;
            w.records.push_back({zeb::record_kind::index, at, at + zeb::kIndexHeaderSize,
                                 int64_t(group_timestamp)});
            at += zeb::kIndexHeaderSize;
        } else if (marker == zeb::kMarkerKeyFrame || marker == zeb::kMarkerFrame) {
            if (size - at < zeb::kFrameHeaderSize) {
                return ends(zeb::walk_end::cut);
            }
            const uint32_t payload = zeb::read_le32(p + 4);
            // Tested before the cut check: an oversized claim is skipped as damage, while an
            // acceptable size that runs past the end stops the walk.
            if (payload > zeb::kReadBufferSize) {
                at = next_sector;
                continue;
            }
            if (size - at < zeb::kFrameHeaderSize + int64_t(payload)) {
                return ends(zeb::walk_end::cut);
            }
            // Integer milliseconds per frame: at rate 30 the step is 33, so a group starting at
            // 1000 gives 1000, 1033, 1066. The sum is 64-bit and does not wrap at the 32-bit
            // limit.
            int64_t timestamp = have_group ? group_timestamp + int64_t(k++) * (1000 / rate) : 0;
            int64_t next = at + zeb::kFrameHeaderSize + payload;
            w.records.push_back({zeb::record_kind::frame, at, next, timestamp});
            at = next;
        } else if (marker == zeb::kMarkerSound) {
            if (size - at < zeb::kSoundHeaderSize + zeb::kSoundBytes) {
                return ends(zeb::walk_end::cut);
            }
            int64_t next = at + zeb::kSoundHeaderSize + zeb::kSoundBytes;
            w.records.push_back({zeb::record_kind::sound, at, next, zeb::read_le32(p + 24)});
            at = next;
        } else {
            // Padding after a record is passed this way, from wherever in the sector the record
            // ended.
            at = next_sector;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zeb::fuzz::write_seeds_if_asked(zeb::fuzz::record_seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Kept across inputs; fill() must run before the path is opened, so that the file holds this
    // input.
    static zeb::fuzz::memory_file memory;
    const std::string& path = memory.fill(data, size);
    const int64_t n = int64_t(size);
    zeb::walk_end end_reading = zeb::walk_end::none;
    zeb::FileIO file;
    zeb::fuzz::check(file.open(path), "open memory file");
    zeb::record_walker reader(file, n, true);
    std::vector<visit> reading = walk(reader, n, true, end_reading);
    // The records the rule delivers are those the walker delivers; skips may differ in grouping.
    rule_walk by_rule = walk_by_rule(data, n);
    std::vector<visit> delivered;
    for (const visit& v : reading) {
        if (v.kind != zeb::record_kind::skipped) {
            delivered.push_back(v);
        }
    }
    zeb::fuzz::check(delivered == by_rule.records, "records as the walking rule delivers them");
    zeb::fuzz::check(end_reading == by_rule.end && reader.end_offset() == by_rule.end_offset,
                     "walk ends as the walking rule ends");
    // The same bytes walked from the file seeking over payloads, and from memory both ways.
    for (int mode = 0; mode < 3; ++mode) {
        // Mode 0 is the file without payloads, mode 1 memory without payloads, mode 2 memory with
        // them.
        bool read_payloads = mode == 2;
        zeb::FileIO other_file;
        zeb::fuzz::check(other_file.open(path), "open memory file");
        zeb::record_walker from_file(other_file, n, false);
        zeb::record_walker from_memory(data, n, read_payloads);
        zeb::walk_end end = zeb::walk_end::none;
        std::vector<visit> other = walk(mode == 0 ? from_file : from_memory, n, read_payloads, end);
        // Skipped entries count here, so every mode must also group its skips alike.
        zeb::fuzz::check(other == reading, "walking modes agree");
        zeb::fuzz::check(end == end_reading && end != zeb::walk_end::none,
                         "walks end the same way");
    }
    return 0;
}
