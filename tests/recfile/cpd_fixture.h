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

#include "recfile/record_format.h"

namespace zeb::test {

class cpd_bytes {
  public:
    std::vector<uint8_t> bytes;

    int64_t size() const { return int64_t(bytes.size()); }

    cpd_bytes& index(uint8_t rate, uint32_t timestamp, const std::string& gps = "",
                     const uint8_t date16[6] = nullptr, uint8_t extra = 0) {
        size_t at = grow(kIndexHeaderSize);
        put32(at, kMarkerIndex);
        bytes[at + 12] = 0;
        bytes[at + 13] = 29;
        bytes[at + 14] = rate;
        static constexpr uint8_t kDate[6] = {25, 6, 14, 8, 30, 5};
        std::memcpy(&bytes[at + 16], date16 ? date16 : kDate, 6);
        put32(at + 28, timestamp);
        std::memcpy(&bytes[at + 32], gps.data(), std::min<size_t>(gps.size(), kGpsFieldSize));
        bytes[at + 117] = extra;
        return *this;
    }
    cpd_bytes& frame(bool key, uint32_t payload, uint8_t gx = 1, uint8_t gy = 2, uint8_t gz = 3) {
        return frame_claiming(key, payload, payload, gx, gy, gz);
    }
    // A frame header whose size field says claimed while only written bytes follow.
    cpd_bytes& frame_claiming(bool key, uint32_t claimed, uint32_t written, uint8_t gx = 1,
                              uint8_t gy = 2, uint8_t gz = 3) {
        size_t at = grow(kFrameHeaderSize + written);
        put32(at, key ? kMarkerKeyFrame : kMarkerFrame);
        put32(at + 4, claimed);
        bytes[at + 9] = gx;
        bytes[at + 10] = gy;
        bytes[at + 11] = gz;
        for (uint32_t i = 0; i < written; ++i) {
            bytes[at + kFrameHeaderSize + i] = uint8_t(0x40 + i % 7);
        }
        return *this;
    }
    cpd_bytes& sound(uint32_t timestamp) {
        size_t at = grow(kSoundRecordSize);
        put32(at, kMarkerSound);
        put32(at + 24, timestamp);
        std::memset(&bytes[at + kSoundHeaderSize], 0x7F, kSoundBytes);
        return *this;
    }
    // Padding (non-marker bytes) up to the next sector boundary.
    cpd_bytes& pad() {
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
    cpd_bytes& cut(size_t new_size) {
        bytes.resize(new_size);
        return *this;
    }

  private:
    size_t grow(size_t n) {
        size_t at = bytes.size();
        bytes.resize(at + n, 0);
        return at;
    }
    void put32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = uint8_t(v >> (8 * i));
        }
    }
};

// A file in a fresh temporary folder, removed with the folder at the end of the test.
class temp_file {
  public:
    temp_file() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zeb_recfile_XXXXXX");
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) != nullptr) {
            m_dir = buf.data();
        }
        m_path = m_dir + "/test.cpd";
    }
    ~temp_file() {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    temp_file(const temp_file&) = delete;
    temp_file& operator=(const temp_file&) = delete;

    const std::string& path() const { return m_path; }
    const std::string& dir() const { return m_dir; }
    bool write(const std::vector<uint8_t>& data) const {
        FILE* f = std::fopen(m_path.c_str(), "wb");
        if (f == nullptr) {
            return false;
        }
        bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
        return std::fclose(f) == 0 && ok;
    }

  private:
    std::string m_dir;
    std::string m_path;
};

}  // namespace zeb::test
