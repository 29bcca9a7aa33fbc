#pragma once
// The bytes of one scan cache entry: the key it was made for and a complete scan.
//
// Layout, little-endian throughout (bump kScanCacheVersion whenever it or media_source_scan
// changes):
//   8 bytes   magic "ZEBSCAN" and a NUL
//   le32      version
//   le32      P, the length of the canonical path; then P bytes of path
//   le64 x 6  size, mtime_ns, inode, device, first_index_offset, last_index_offset
//   128 + 128 first and last index headers
//   1 byte    has_gps (0 or 1)
//   six lists, each a le64 count and then its elements: index_offsets (le64 each),
//             frame_offsets (le64), g_x, g_y, g_z (one byte each), gps_texts (100 bytes each,
//             NUL-terminated)
//   le64      FNV-1a 64 of every byte before it
// Decoding checks the checksum, then every length against the bytes that are left before it
// allocates, and refuses anything that does not end exactly at the checksum.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "source/media_source_scan.h"
#include "source/scan_cache_key.h"

namespace zeb {

inline constexpr uint32_t kScanCacheVersion = 1;
inline constexpr size_t kScanCacheChecksumSize = 8;

std::vector<uint8_t> encode_scan_cache_entry(const scan_cache_key& key,
                                             const media_source_scan& scan);

// The scan (complete = true) when bytes are a sound entry made for exactly this key; nothing
// for a damaged, foreign, truncated or other-version entry. Never reads outside bytes.
std::optional<media_source_scan> decode_scan_cache_entry(std::span<const uint8_t> bytes,
                                                         const scan_cache_key& key);

}  // namespace zeb
