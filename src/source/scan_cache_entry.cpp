#include "source/scan_cache_entry.h"

#include <algorithm>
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
    void le32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            u8(uint8_t(v >> (8 * i)));
    }
    void le64(uint64_t v) {
        for (int i = 0; i < 8; ++i)
            u8(uint8_t(v >> (8 * i)));
    }
    std::vector<uint8_t>& out() { return m_out; }

  private:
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

void write_offsets(entry_writer& w, const std::vector<int64_t>& v) {
    w.le64(v.size());
    for (int64_t o : v)
        w.le64(uint64_t(o));
}

bool read_offsets(entry_reader& r, std::vector<int64_t>& v) {
    size_t n = 0;
    if (!r.count(8, n))
        return false;
    v.resize(n);
    for (int64_t& o : v)
        r.s64(o);
    return true;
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

using gps_text = std::array<char, kGpsTextCapacity>;

void write_texts(entry_writer& w, const std::vector<gps_text>& v) {
    w.le64(v.size());
    for (const gps_text& t : v)
        w.bytes(t.data(), t.size());
}

// Every text must end within its array, as the route parser relies on.
bool read_texts(entry_reader& r, std::vector<gps_text>& v) {
    size_t n = 0;
    if (!r.count(kGpsTextCapacity, n))
        return false;
    v.resize(n);
    for (gps_text& t : v) {
        std::memcpy(t.data(), r.take(t.size()), t.size());
        if (std::find(t.begin(), t.end(), '\0') == t.end())
            return false;
    }
    return true;
}

}  // namespace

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
    write_texts(w, scan.gps_texts);
    w.le64(fnv1a64(w.out().data(), w.out().size()));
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
    if (checksum != fnv1a64(body.data(), body.size()))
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
        !read_texts(r, scan.gps_texts) || !r.at_end())
        return std::nullopt;
    scan.complete = true;
    return scan;
}

}  // namespace zeb
