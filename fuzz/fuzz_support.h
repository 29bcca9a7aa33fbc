#pragma once
// Shared pieces of the fuzz targets: a memory-backed file that FileIO can open by path, a
// hard failure for broken invariants, and the seed writer each target runs when
// ZEB_FUZZ_WRITE_SEEDS names a folder.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "recfile/record_format.h"
#include "recfile/record_writer.h"

namespace zeb::fuzz {

// Aborts so that libFuzzer records the input as a crash.
inline void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// One anonymous in-memory file for the whole run, refilled for every input.
class memory_file {
  public:
    memory_file() : m_fd(memfd_create("zeb_fuzz", MFD_CLOEXEC)) {
        check(m_fd >= 0, "memfd_create");
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    ~memory_file() { ::close(m_fd); }
    memory_file(const memory_file&) = delete;
    memory_file& operator=(const memory_file&) = delete;

    // Replaces the contents; the path then opens a file holding exactly these bytes.
    const std::string& fill(const uint8_t* data, size_t size) {
        check(ftruncate(m_fd, 0) == 0, "ftruncate");
        size_t done = 0;
        while (done < size) {
            ssize_t n = pwrite(m_fd, data + done, size - done, off_t(done));
            check(n > 0, "pwrite");
            done += size_t(n);
        }
        return m_path;
    }

  private:
    int m_fd;
    std::string m_path;
};

// Builds small record-file byte images for seeds.
class seed_bytes {
  public:
    std::vector<uint8_t> bytes;

    seed_bytes& index(uint8_t rate, uint32_t timestamp, const char* gps = "") {
        static constexpr uint8_t kDate[6] = {25, 6, 14, 8, 30, 5};
        index_fields f;
        f.frames = 30;
        f.frame_rate = rate;
        f.date_time = date_time_from_bytes(kDate);
        f.timestamp = timestamp;
        f.gps_text = std::string(gps).substr(0, size_t(kGpsFieldSize - 1));
        return append(index_record(f));
    }
    seed_bytes& frame(bool key, uint32_t claimed, uint32_t written) {
        frame_fields f;
        f.key = key;
        f.payload_size = claimed;
        f.g[0] = 128;
        append(frame_record_header(f));
        grow(written);
        return *this;
    }
    seed_bytes& sound(uint32_t timestamp) {
        static constexpr uint8_t kNoDate[6] = {};
        return append(sound_record(date_time_from_bytes(kNoDate), timestamp, {}));
    }
    seed_bytes& pad() {
        size_t rest = size_t((kSectorSize - int64_t(bytes.size()) % kSectorSize) % kSectorSize);
        size_t at = grow(rest);
        for (size_t i = 0; i < rest; ++i) {
            bytes[at + i] = 0xEE;
        }
        return *this;
    }

  private:
    size_t grow(size_t n) {
        size_t at = bytes.size();
        bytes.resize(at + n, 0);
        return at;
    }
    template <typename Record>
    seed_bytes& append(const Record& record) {
        bytes.insert(bytes.end(), record.begin(), record.end());
        return *this;
    }
};

// Record-file seeds shared by the walker and the index-search targets: a plain recording and
// each kind of damage the reader must survive.
inline std::vector<std::vector<uint8_t>> record_seeds() {
    const char* rmc = "$GPRMC,123519,A,3731.5000,N,12658.1234,E,12.5,084.4,230394,,*6A";
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(seed_bytes()
                        .sound(900)
                        .index(30, 1000, rmc)
                        .frame(true, 200, 200)
                        .frame(false, 40, 40)
                        .pad()
                        .index(15, 2000)
                        .frame(true, 10, 10)
                        .pad()
                        .bytes);
    seed_bytes garbage_first;
    garbage_first.bytes.assign(2048, 0x5A);
    seeds.push_back(garbage_first.index(5, 0, "$GPRMC,1,V").frame(true, 30, 30).pad().bytes);
    seeds.push_back(
        seed_bytes().index(0, 0).frame(true, 30, 30).pad().index(10, 1).frame(true, 5, 5).bytes);
    seeds.push_back(seed_bytes()
                        .index(30, 0)
                        .frame(true, kReadBufferSize + 1, 64)
                        .pad()
                        .index(30, 1)
                        .frame(false, 400, 100)
                        .bytes);
    seeds.push_back(seed_bytes().index(30, 0).frame(true, 8, 8).pad().index(30, 99).bytes);
    return seeds;
}

// Writes seeds as files seed_0, seed_1, ... into the folder named by ZEB_FUZZ_WRITE_SEEDS and
// ends the process; does nothing when the variable is not set.
inline void write_seeds_if_asked(const std::vector<std::vector<uint8_t>>& seeds) {
    const char* dir = std::getenv("ZEB_FUZZ_WRITE_SEEDS");
    if (dir == nullptr || *dir == 0) {
        return;
    }
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::string path = std::string(dir) + "/seed_" + std::to_string(i);
        FILE* f = std::fopen(path.c_str(), "wb");
        check(f != nullptr, "seed file");
        check(std::fwrite(seeds[i].data(), 1, seeds[i].size(), f) == seeds[i].size(), "seed");
        std::fclose(f);
    }
    std::exit(0);
}

}  // namespace zeb::fuzz
