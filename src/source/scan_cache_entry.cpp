#include "source/scan_cache_entry.h"

#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace zeb {

namespace {

constexpr uint8_t kMagic[8] = {'Z', 'E', 'B', 'S', 'C', 'A', 'N', 0};
// Longer paths than this are not valid on the systems we run on; a longer field is damage.
constexpr uint32_t kMaxPathLength = 65536;

class entry_writer {
  public:
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        m_out.insert(m_out.end(), b, b + n);
    }
    void u8(uint8_t v) { m_out.push_back(v); }
    void le32(uint32_t v) { little_endian(v, 4); }
    void le64(uint64_t v) { little_endian(v, 8); }
    // Room for n more bytes at the end, to be filled through the pointer and then cut back to
    // the bytes used with shrink_to.
    uint8_t* grow(size_t n) {
        const size_t at = m_out.size();
        m_out.resize(at + n);
        return m_out.data() + at;
    }
    void shrink_to(const uint8_t* end) { m_out.resize(size_t(end - m_out.data())); }
    std::vector<uint8_t>& out() { return m_out; }

  private:
    void little_endian(uint64_t v, size_t n) {
        uint8_t b[8];
        for (size_t i = 0; i < n; ++i)
            b[i] = uint8_t(v >> (8 * i));
        bytes(b, n);
    }

    std::vector<uint8_t> m_out;
};

// A cursor over the entry's bytes (checksum excluded); every take fails once the bytes end.
class entry_reader {
  public:
    explicit entry_reader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    const uint8_t* take(size_t n) {
        if (n > m_bytes.size() - m_at)
            return nullptr;
        const uint8_t* p = m_bytes.data() + m_at;
        m_at += n;
        return p;
    }
    bool le32(uint32_t& v) {
        const uint8_t* p = take(4);
        if (p)
            v = read_le32(p);
        return p != nullptr;
    }
    bool le64(uint64_t& v) {
        const uint8_t* p = take(8);
        if (!p)
            return false;
        v = 0;
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | p[i];
        return true;
    }
    bool s64(int64_t& v) {
        uint64_t u = 0;
        const bool ok = le64(u);
        v = int64_t(u);
        return ok;
    }
    // A count of elements of element_size bytes each that the rest of the entry can hold.
    bool count(size_t element_size, size_t& n) {
        uint64_t c = 0;
        if (!le64(c) || c > (m_bytes.size() - m_at) / element_size)
            return false;
        n = size_t(c);
        return true;
    }
    size_t left() const { return m_bytes.size() - m_at; }
    bool at_end() const { return m_at == m_bytes.size(); }

  private:
    std::span<const uint8_t> m_bytes;
    size_t m_at = 0;
};

void write_key(entry_writer& w, const scan_cache_key& key) {
    w.le32(uint32_t(key.canonical_path.size()));
    w.bytes(key.canonical_path.data(), key.canonical_path.size());
    w.le64(uint64_t(key.size));
    w.le64(uint64_t(key.mtime_ns));
    w.le64(key.inode);
    w.le64(key.device);
    w.le64(uint64_t(key.first_index_offset));
    w.le64(uint64_t(key.last_index_offset));
    w.bytes(key.first_index.data(), key.first_index.size());
    w.bytes(key.last_index.data(), key.last_index.size());
}

bool read_key(entry_reader& r, scan_cache_key& key) {
    uint32_t path_length = 0;
    if (!r.le32(path_length) || path_length > kMaxPathLength)
        return false;
    const uint8_t* path = r.take(path_length);
    if (!path)
        return false;
    key.canonical_path.assign(reinterpret_cast<const char*>(path), path_length);
    const uint8_t* first = nullptr;
    const uint8_t* last = nullptr;
    if (!r.s64(key.size) || !r.s64(key.mtime_ns) || !r.le64(key.inode) || !r.le64(key.device) ||
        !r.s64(key.first_index_offset) || !r.s64(key.last_index_offset) ||
        !(first = r.take(kIndexHeaderSize)) || !(last = r.take(kIndexHeaderSize)))
        return false;
    std::copy_n(first, kIndexHeaderSize, key.first_index.begin());
    std::copy_n(last, kIndexHeaderSize, key.last_index.begin());
    return true;
}

// Zigzag: small differences of either sign become small unsigned numbers.
uint64_t zigzag(uint64_t d) {
    return (d << 1) ^ (0 - (d >> 63));
}
uint64_t unzigzag(uint64_t z) {
    return (z >> 1) ^ (0 - (z & 1));
}

constexpr size_t kMaxVarintBytes = 10;  // 64 bits, 7 a byte

void write_offsets(entry_writer& w, const std::vector<int64_t>& v) {
    w.le64(v.size());
    const size_t length_at = w.out().size();
    w.le64(0);  // the length, once known
    uint8_t* const start = w.grow(v.size() * kMaxVarintBytes);
    uint8_t* p = start;
    uint64_t previous = 0;
    for (const int64_t o : v) {
        uint64_t z = zigzag(uint64_t(o) - previous);
        previous = uint64_t(o);
        while (z >= 0x80) {
            *p++ = uint8_t(z) | 0x80;
            z >>= 7;
        }
        *p++ = uint8_t(z);
    }
    const uint64_t length = uint64_t(p - start);
    w.shrink_to(p);
    for (size_t i = 0; i < 8; ++i)
        w.out()[length_at + i] = uint8_t(length >> (8 * i));
}

// One varint from [p, end); false when it runs past end or beyond 64 bits.
bool read_varint(const uint8_t*& p, const uint8_t* end, uint64_t& v) {
    v = 0;
    for (size_t i = 0; i < kMaxVarintBytes && p != end; ++i) {
        const uint8_t b = *p++;
        if (i == kMaxVarintBytes - 1 && b > 1)
            return false;
        v |= uint64_t(b & 0x7f) << (7 * i);
        if (b < 0x80)
            return true;
    }
    return false;
}

// As read_varint, for the common one and two byte varints of increasing offsets, with the
// bounds checked once: p must have at least two bytes before end.
bool read_short_varint(const uint8_t*& p, const uint8_t* end, uint64_t& v) {
    const uint8_t b0 = p[0];
    if (b0 < 0x80) {
        v = b0;
        ++p;
        return true;
    }
    const uint8_t b1 = p[1];
    if (b1 < 0x80) {
        v = uint64_t(b0 & 0x7f) | uint64_t(b1) << 7;
        p += 2;
        return true;
    }
    return read_varint(p, end, v);
}

bool read_offsets(entry_reader& r, std::vector<int64_t>& v) {
    uint64_t count = 0, length = 0;
    if (!r.le64(count) || !r.le64(length) || length > r.left())
        return false;
    // Every varint takes at least one byte, so the entry's own size bounds the allocation.
    if (count > length)
        return false;
    const uint8_t* p = r.take(size_t(length));
    const uint8_t* const end = p + length;
    v.resize(size_t(count));
    uint64_t previous = 0;
    for (int64_t& o : v) {
        uint64_t z = 0;
        if (!(end - p >= 2 ? read_short_varint(p, end, z) : read_varint(p, end, z)))
            return false;
        previous += unzigzag(z);
        o = int64_t(previous);
    }
    return p == end;
}

void write_bytes(entry_writer& w, const std::vector<uint8_t>& v) {
    w.le64(v.size());
    w.bytes(v.data(), v.size());
}

bool read_bytes(entry_reader& r, std::vector<uint8_t>& v) {
    size_t n = 0;
    if (!r.count(1, n))
        return false;
    const uint8_t* p = r.take(n);
    v.assign(p, p + n);
    return true;
}

using route_point = std::pair<double, double>;

// Each point as the bit patterns of its latitude and longitude: the route comes back exactly.
void write_route(entry_writer& w, const std::vector<route_point>& v) {
    w.le64(v.size());
    for (const route_point& p : v) {
        w.le64(std::bit_cast<uint64_t>(p.first));
        w.le64(std::bit_cast<uint64_t>(p.second));
    }
}

bool read_route(entry_reader& r, std::vector<route_point>& v) {
    size_t n = 0;
    if (!r.count(16, n))
        return false;
    v.resize(n);
    for (route_point& p : v) {
        uint64_t latitude = 0, longitude = 0;
        r.le64(latitude);
        r.le64(longitude);
        p = {std::bit_cast<double>(latitude), std::bit_cast<double>(longitude)};
    }
    return true;
}

constexpr size_t kFixBytes = 5 * 8 + 8 * 2 + 1;

void write_time(entry_writer& w, const calendar_time& t) {
    for (const uint16_t v :
         {t.year, t.month, t.day_of_week, t.day, t.hour, t.minute, t.second, t.milliseconds}) {
        w.u8(uint8_t(v));
        w.u8(uint8_t(v >> 8));
    }
}

void read_time(const uint8_t* p, calendar_time& t) {
    for (uint16_t* v : {&t.year, &t.month, &t.day_of_week, &t.day, &t.hour, &t.minute, &t.second,
                        &t.milliseconds}) {
        *v = uint16_t(p[0] | p[1] << 8);
        p += 2;
    }
}

void write_fixes(entry_writer& w, const std::vector<trip_fix>& v) {
    w.le64(v.size());
    for (const trip_fix& f : v) {
        w.le64(std::bit_cast<uint64_t>(f.latitude));
        w.le64(std::bit_cast<uint64_t>(f.longitude));
        w.le64(std::bit_cast<uint64_t>(f.speed_knots));
        w.le64(uint64_t(f.timestamp_ms));
        w.le64(uint64_t(f.group));
        write_time(w, f.time);
        w.u8(uint8_t(f.time_kind));
    }
}

bool read_fixes(entry_reader& r, std::vector<trip_fix>& v) {
    size_t n = 0;
    if (!r.count(kFixBytes, n))
        return false;
    v.resize(n);
    for (trip_fix& f : v) {
        uint64_t latitude = 0, longitude = 0, speed = 0;
        r.le64(latitude);
        r.le64(longitude);
        r.le64(speed);
        f.latitude = std::bit_cast<double>(latitude);
        f.longitude = std::bit_cast<double>(longitude);
        f.speed_knots = std::bit_cast<double>(speed);
        r.s64(f.timestamp_ms);
        r.s64(f.group);
        read_time(r.take(8 * 2), f.time);
        const uint8_t kind = *r.take(1);
        if (kind > uint8_t(fix_time_kind::local))
            return false;
        f.time_kind = fix_time_kind(kind);
    }
    return true;
}

}  // namespace

uint64_t scan_cache_checksum(const void* data, size_t n) noexcept {
    return XXH3_64bits(data, n);
}

std::vector<uint8_t> encode_scan_cache_entry(const scan_cache_key& key,
                                             const media_source_scan& scan) {
    entry_writer w;
    w.bytes(kMagic, sizeof kMagic);
    w.le32(kScanCacheVersion);
    write_key(w, key);
    w.u8(scan.has_gps ? 1 : 0);
    write_offsets(w, scan.index_offsets);
    write_offsets(w, scan.frame_offsets);
    write_bytes(w, scan.g_x);
    write_bytes(w, scan.g_y);
    write_bytes(w, scan.g_z);
    write_route(w, scan.route);
    write_offsets(w, scan.frame_times_ms);
    write_offsets(w, scan.group_numbers);
    write_fixes(w, scan.fixes);
    w.le64(scan_cache_checksum(w.out().data(), w.out().size()));
    return std::move(w.out());
}

std::optional<media_source_scan> decode_scan_cache_entry(std::span<const uint8_t> bytes,
                                                         const scan_cache_key& key) {
    if (bytes.size() < sizeof kMagic + 4 + kScanCacheChecksumSize)
        return std::nullopt;
    const std::span<const uint8_t> body = bytes.first(bytes.size() - kScanCacheChecksumSize);
    entry_reader tail(bytes.last(kScanCacheChecksumSize));
    uint64_t checksum = 0;
    tail.le64(checksum);
    if (checksum != scan_cache_checksum(body.data(), body.size()))
        return std::nullopt;

    entry_reader r(body);
    const uint8_t* magic = r.take(sizeof kMagic);
    uint32_t version = 0;
    if (std::memcmp(magic, kMagic, sizeof kMagic) != 0 || !r.le32(version) ||
        version != kScanCacheVersion)
        return std::nullopt;
    scan_cache_key stored;
    if (!read_key(r, stored) || !(stored == key))
        return std::nullopt;
    const uint8_t* has_gps = r.take(1);
    if (!has_gps || *has_gps > 1)
        return std::nullopt;
    media_source_scan scan;
    scan.has_gps = *has_gps == 1;
    if (!read_offsets(r, scan.index_offsets) || !read_offsets(r, scan.frame_offsets) ||
        !read_bytes(r, scan.g_x) || !read_bytes(r, scan.g_y) || !read_bytes(r, scan.g_z) ||
        !read_route(r, scan.route) || !read_offsets(r, scan.frame_times_ms) ||
        !read_offsets(r, scan.group_numbers) || !read_fixes(r, scan.fixes) || !r.at_end())
        return std::nullopt;
    scan.complete = true;
    return scan;
}

}  // namespace zeb
