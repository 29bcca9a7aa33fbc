/*
 * Builds record-file images in memory, piece by piece, and puts them on disk for a reader to open.
 * The builder calls return the same object, so a test chains them in file order and then hands the
 * bytes vector to temp_file::write. Record layouts come from the record writer's functions, while
 * frame payloads, padding and garbage are filled here with fixed patterns, so equal calls give
 * equal bytes.
 */
#pragma once
// Hand-made record-file bytes for the reader's tests, and a temporary file that holds them.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "recfile/record_format.h"
#include "recfile/record_writer.h"

namespace zeb::test {

class cpd_bytes {
  public:
    std::vector<uint8_t> bytes;

    int64_t size() const { return int64_t(bytes.size()); }

    cpd_bytes& index(uint8_t rate, uint32_t timestamp, const std::string& gps = "",
                     const uint8_t date16[6] = nullptr, uint8_t extra = 0) {
        static constexpr uint8_t kDate[6] = {25, 6, 14, 8, 30, 5};
        index_fields f;
        f.frames = 30;
        f.frame_rate = rate;
        // A null date16 selects kDate, so tests that don't care about time still get a fixed one.
        f.date_time = date_time_from_bytes(date16 ? date16 : kDate);
        f.timestamp = timestamp;
        f.gps_text = gps;
        f.extra = extra;
        return append(index_record(f));
    }
    cpd_bytes& frame(bool key, uint32_t payload, uint8_t gx = 1, uint8_t gy = 2, uint8_t gz = 3) {
        return frame_claiming(key, payload, payload, gx, gy, gz);
    }
    // A frame header whose size field says claimed while only written bytes follow.
    cpd_bytes& frame_claiming(bool key, uint32_t claimed, uint32_t written, uint8_t gx = 1,
                              uint8_t gy = 2, uint8_t gz = 3) {
        frame_fields f;
        f.key = key;
        f.payload_size = claimed;
        f.g[0] = gx;
        f.g[1] = gy;
        f.g[2] = gz;
        append(frame_record_header(f));
        size_t at = grow(written);
        // The payload repeats 0x40 to 0x46 and restarts for each frame; byte 8, for example, is
        // 0x41.
        for (uint32_t i = 0; i < written; ++i) {
            bytes[at + i] = uint8_t(0x40 + i % 7);
        }
        return *this;
    }
    cpd_bytes& sound(uint32_t timestamp) {
        static constexpr uint8_t kNoDate[6] = {};
        return append(sound_record(date_time_from_bytes(kNoDate), timestamp,
                                   std::vector<uint8_t>(kSoundBytes, 0x7F)));
    }
    // Padding (non-marker bytes) up to the next sector boundary.
    cpd_bytes& pad() {
        // The outer modulo turns a full sector into 0 when the size is already a multiple of
        // kSectorSize.
        size_t rest = (kSectorSize - bytes.size() % kSectorSize) % kSectorSize;
        size_t at = grow(rest);
        std::memset(&bytes[at], 0xEE, rest);
        return *this;
    }
    cpd_bytes& garbage(size_t n) {
        size_t at = grow(n);
        for (size_t i = 0; i < n; ++i) {
            bytes[at + i] = uint8_t(0x11 * (i % 13) + 3);
        }
        return *this;
    }
    // Usually shortens the image, which can end it in the middle of a record; a larger size
    // extends it with zeros instead.
    cpd_bytes& cut(size_t new_size) {
        bytes.resize(new_size);
        return *this;
    }

  private:
    // Returns the old size as an index rather than a pointer, because resize may move the storage.
    size_t grow(size_t n) {
        size_t at = bytes.size();
        bytes.resize(at + n, 0);
        return at;
    }
    template <typename Record>
    cpd_bytes& append(const Record& record) {
        bytes.insert(bytes.end(), record.begin(), record.end());
        return *this;
    }
};

// A file in a fresh temporary folder, removed with the folder at the end of the test.
class temp_file {
  public:
    // m_folder must stay declared before m_dir, whose initializer reads its path. No file exists
    // until write is called.
    temp_file() : m_folder("zeb_recfile_"), m_dir(m_folder.path().string()) {
        m_path = m_dir + "/test.cpd";
    }

    const std::string& path() const { return m_path; }
    const std::string& dir() const { return m_dir; }
    bool write(const std::vector<uint8_t>& data) const {
        FILE* f = std::fopen(m_path.c_str(), "wb");
        if (f == nullptr) {
            return false;
        }
        // Empty data skips fwrite and leaves an empty file.
        bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
        // fclose comes first in the test so the file is closed even after a short write; it also
        // reports errors from flushing buffered data.
        return std::fclose(f) == 0 && ok;
    }

  private:
    test_support::temp_folder m_folder;
    std::string m_dir;
    std::string m_path;
};

}  // namespace zeb::test
