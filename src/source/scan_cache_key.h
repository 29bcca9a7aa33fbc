#pragma once
// What identifies one state of a record file for the scan cache: a cached scan is served only
// while every field here is unchanged, so a file that was rewritten, cut, grown, touched or
// replaced by another file at the same path is scanned again.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "recfile/record_format.h"

namespace zeb {

struct scan_cache_key {
    std::string canonical_path;  // absolute, symbolic links and ".." resolved
    int64_t size = 0;            // bytes
    int64_t mtime_ns = 0;        // modification time, nanoseconds since the epoch
    uint64_t inode = 0;
    uint64_t device = 0;
    // The first and last index records as the locator found them (-1: none) and their header
    // bytes as the file holds them now (all zero for an offset of -1). A recorder that rewrites
    // a file in place within the same second and size still changes these.
    int64_t first_index_offset = -1;
    int64_t last_index_offset = -1;
    std::array<uint8_t, kIndexHeaderSize> first_index{};
    std::array<uint8_t, kIndexHeaderSize> last_index{};

    bool operator==(const scan_cache_key&) const = default;
};

// Builds the key of the file at path as it is now. The offsets are those of the first and last
// index records (index_locator), -1 when there is none; this function reads their headers from
// the file itself, through the same descriptor it takes the size and times from. Build the key
// before scanning: a file that changes during the scan then has a different key next time, and
// its scan is never served for it.
// Returns nothing when the file cannot be opened, is not a regular file, or an offset's header
// cannot be read whole (the file changed since it was located). Never throws.
std::optional<scan_cache_key> make_scan_cache_key(const std::string& path,
                                                  int64_t first_index_offset,
                                                  int64_t last_index_offset) noexcept;

// 64-bit FNV-1a of n bytes, continuing from hash (the offset basis starts a fresh hash).
inline constexpr uint64_t kFnv1aOffsetBasis = 0xcbf29ce484222325ull;
uint64_t fnv1a64(const void* data, size_t n, uint64_t hash = kFnv1aOffsetBasis) noexcept;

}  // namespace zeb
