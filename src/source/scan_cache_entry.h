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
//   two offset lists, index_offsets then frame_offsets, each a le64 count N, a le64 length L
//             and L bytes holding N varints (7 bits a byte, low bits first, high bit set on
//             all but the last byte of each): the zigzag-coded difference of each offset from
//             the one before it (the first from 0), in wrapping 64-bit arithmetic, so any list
//             of int64 comes back as it was, and increasing offsets a few kilobytes apart take
//             two bytes each instead of eight
//   four lists, each a le64 count and then its elements: g_x, g_y, g_z (one byte each), route
//             (le64 bit patterns of the latitude and then the longitude of each point)
//   two lists coded as the offset lists: frame_times_ms, group_numbers
//   fixes     a le64 count, then per fix: le64 bit patterns of latitude, longitude and
//             speed_knots, le64 timestamp_ms and group, the eight le16 fields of its
//             calendar_time in declaration order, and one byte of fix_time_kind (0 none,
//             1 utc, 2 local)
//   le64      XXH3 64 (scan_cache_checksum) of every byte before it
// Decoding finds where every list lies from the counts and lengths alone, each checked against
// the bytes that are left before anything is allocated, and refuses anything that does not end
// exactly at the checksum (an offset list whose varints do not fill exactly its L bytes, or a
// varint beyond 64 bits, included). It then decodes the lists (those of a large entry on
// several threads at once, joined before it returns) and checks the checksum over every byte.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "source/media_source_scan.h"
#include "source/scan_cache_key.h"

namespace zeb {

inline constexpr uint32_t kScanCacheVersion = 3;
inline constexpr size_t kScanCacheChecksumSize = 8;
// Entries of this many bytes or more (a recording of some minutes on) have their lists decoded
// on several threads at once; below it threads would cost more than they save.
inline constexpr size_t kScanCacheParallelDecodeBytes = size_t(256) << 10;

// The entry's checksum of n bytes (XXH3 64-bit, seed 0).
uint64_t scan_cache_checksum(const void* data, size_t n) noexcept;

std::vector<uint8_t> encode_scan_cache_entry(const scan_cache_key& key,
                                             const media_source_scan& scan);

// The scan (complete = true) when bytes are a sound entry made for exactly this key; nothing
// for a damaged, foreign, truncated or other-version entry. Never reads outside bytes.
std::optional<media_source_scan> decode_scan_cache_entry(std::span<const uint8_t> bytes,
                                                         const scan_cache_key& key);
// As decode_scan_cache_entry, for the size bytes of the entry file open at fd, read by position
// (pread) a list at a time, each by the thread that decodes it; nothing when a read fails.
std::optional<media_source_scan> read_scan_cache_entry(int fd, size_t size,
                                                       const scan_cache_key& key);

}  // namespace zeb
