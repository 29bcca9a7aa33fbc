#pragma once
// A temporary folder standing in for the root of the recorder's card, and small helpers to put
// bytes into it and see what it holds. Plain POSIX and the standard library.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "device/recorder_card.h"

namespace zeb {

// Names in test failure messages.
inline void PrintTo(card_write_result result, std::ostream* out) {
    const char* const names[] = {"written", "card_changed", "unusable_path",
                                 "failed",  "bad_clock",    "unreadable"};
    const auto i = static_cast<unsigned>(result);
    *out << (i < std::size(names) ? names[i] : "unknown");
}

}  // namespace zeb

namespace zeb::test {

using bytes = std::vector<std::uint8_t>;

// `prefix` followed by `total - prefix.size()` zero bytes.
inline bytes Padded(bytes prefix, std::size_t total) {
    prefix.resize(total, 0);
    return prefix;
}

class card_folder {
  public:
    bool ok() const { return !m_path.empty(); }
    const std::filesystem::path& path() const { return m_path; }
    // The root as the volume list gives it, with a trailing separator.
    std::string root() const { return m_path.string() + "/"; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

    void Put(const std::string& name, const bytes& content) const {
        PutFile(m_path / name, content);
    }

    // Every entry of the folder (not recursive): regular files with their bytes; anything else
    // with a one-word description ("<fifo>", "<link>", "<folder>").
    std::map<std::string, bytes> Contents() const { return ContentsOf(m_path); }

    static void PutFile(const std::filesystem::path& path, const bytes& content) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(content.data()),
                  static_cast<std::streamsize>(content.size()));
    }

    static bytes Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static std::map<std::string, bytes> ContentsOf(const std::filesystem::path& folder) {
        std::map<std::string, bytes> result;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            const auto status = entry.symlink_status();
            const auto mark = [](const char* word) {
                return bytes(word, word + std::char_traits<char>::length(word));
            };
            if (std::filesystem::is_symlink(status))
                result[name] = mark("<link>");
            else if (std::filesystem::is_fifo(status))
                result[name] = mark("<fifo>");
            else if (std::filesystem::is_directory(status))
                result[name] = mark("<folder>");
            else
                result[name] = Read(entry.path());
        }
        return result;
    }

  private:
    test_support::temp_folder m_folder{"zebcard."};
    const std::filesystem::path& m_path = m_folder.path();
};

// Hand-made file images, byte by byte from the recorder's file layouts.
inline bytes FactorySetupFile(std::uint8_t reserved = 0x03) {
    return Padded({0x01, 0x00, 0xFE, 0xFF,     0x04, 0x00, 0x00, 0x00,  // signature, kind 4
                   0x00, 0x00, 0x00, 0x00,     0x00, 0x00, 0x00, 0x00,  // zero
                   0xFE, 0xDC, 0x12, 0x36,                              // marker
                   0x00, 0x05, 0x1E, 0x05,     0x05, 0x07,              // 640x480, 5, 30 fps, 5 5 7
                   0x01, 0x01, 0x01, reserved, 0x00, 0x03},             // on on on, NTSC, entry 3
                  2048);
}

inline bytes FormatFile() {
    return {0x01, 0x00, 0xFE, 0xFF, 0x06, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
}

}  // namespace zeb::test
