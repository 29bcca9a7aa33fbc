#include "source/scan_cache_entry.h"

#include <xxhash.h>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

namespace zeb {

namespace {

constexpr uint8_t kMagic[8] = {'Z', 'E', 'B', 'S', 'C', 'A', 'N', 0};
// Longer paths than this are not valid on the systems we run on; a longer field is damage.
constexpr uint32_t kMaxPathLength = 65536;

uint64_t le64_at(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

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

// Where a decode takes the entry's bytes from: all of them in memory already, or the entry file
// read part by part into one buffer of its size. fetch makes bytes [at, at + n) readable at
// data() + at, false when they cannot be had; calls from several threads at once ask for
// disjoint ranges, and a range is read before any byte of it is.
class entry_source {
  public:
    virtual ~entry_source() = default;
    virtual bool fetch(size_t at, size_t n) = 0;
    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }

  protected:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

class memory_source final : public entry_source {
  public:
    explicit memory_source(std::span<const uint8_t> bytes) {
        m_data = bytes.data();
        m_size = bytes.size();
    }
    bool fetch(size_t at, size_t n) override { return at <= m_size && n <= m_size - at; }
};

// The buffer is not zeroed first: every byte the decode reads is fetched into it, and zeroing
// megabytes of fresh memory costs as much as the read.
class file_source final : public entry_source {
  public:
    file_source(int fd, size_t size)
        : m_fd(fd), m_buffer(std::make_unique_for_overwrite<uint8_t[]>(size)) {
        m_data = m_buffer.get();
        m_size = size;
    }
    bool fetch(size_t at, size_t n) override {
        if (at > m_size || n > m_size - at)
            return false;
        while (n > 0) {
            const ssize_t got = ::pread(m_fd, m_buffer.get() + at, n, off_t(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            at += size_t(got);
            n -= size_t(got);
        }
        return true;
    }

  private:
    int m_fd;
    std::unique_ptr<uint8_t[]> m_buffer;
};

// A run of the entry's bytes.
struct byte_range {
    size_t at = 0;
    size_t n = 0;
};

// A cursor over the first `limit` bytes of the source (the checksum excluded): every take
// fetches its bytes and fails once they end; skip passes over a run without reading it.
class entry_reader {
  public:
    entry_reader(entry_source& source, size_t limit) : m_source(source), m_limit(limit) {}

    const uint8_t* take(size_t n) {
        if (n > left() || !m_source.fetch(m_at, n))
            return nullptr;
        const uint8_t* p = m_source.data() + m_at;
        m_at += n;
        return p;
    }
    bool skip(size_t n, byte_range& run) {
        if (n > left())
            return false;
        run = {m_at, n};
        m_at += n;
        return true;
    }
    bool le32(uint32_t& v) {
        const uint8_t* p = take(4);
        if (p)
            v = read_le32(p);
        return p != nullptr;
    }
    bool le64(uint64_t& v) {
        const uint8_t* p = take(8);
        if (p)
            v = le64_at(p);
        return p != nullptr;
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
        if (!le64(c) || c > left() / element_size)
            return false;
        n = size_t(c);
        return true;
    }
    size_t left() const { return m_limit - m_at; }
    bool at_end() const { return m_at == m_limit; }

  private:
    entry_source& m_source;
    size_t m_limit;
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

void write_bytes(entry_writer& w, const std::vector<uint8_t>& v) {
    w.le64(v.size());
    w.bytes(v.data(), v.size());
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

constexpr size_t kFixBytes = 5 * 8 + 8 * 2 + 1;

void write_time(entry_writer& w, const calendar_time& t) {
    for (const uint16_t v :
         {t.year, t.month, t.day_of_week, t.day, t.hour, t.minute, t.second, t.milliseconds}) {
        w.u8(uint8_t(v));
        w.u8(uint8_t(v >> 8));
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

// ---- decoding --------------------------------------------------------------------------------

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

// count varints filling [p, end) exactly, each the zigzag-coded difference from the value
// before, into out (empty; reserved exactly and filled in one pass, so that each fresh page is
// touched once). The lengths were checked against the entry: count <= end - p.
bool decode_varints(const uint8_t* p, const uint8_t* const end, size_t count,
                    std::vector<int64_t>& out) {
    out.reserve(count);
    uint64_t previous = 0;
    size_t i = 0;
    // While a whole varint's worth of bytes is left, none can run past end: no bounds checks
    // for the common one- and two-byte varints of increasing offsets and times.
    for (; i < count && size_t(end - p) >= kMaxVarintBytes; ++i) {
        uint64_t z = p[0];
        if (z < 0x80) {
            ++p;
        } else if (p[1] < 0x80) {
            z = (z & 0x7f) | uint64_t(p[1]) << 7;
            p += 2;
        } else if (!read_varint(p, end, z)) {
            return false;
        }
        previous += unzigzag(z);
        out.push_back(int64_t(previous));
    }
    for (; i < count; ++i) {
        uint64_t z = 0;
        if (!read_varint(p, end, z))
            return false;
        previous += unzigzag(z);
        out.push_back(int64_t(previous));
    }
    return p == end;
}

void decode_route(const uint8_t* p, size_t count, std::vector<route_point>& out) {
    out.reserve(count);
    for (size_t i = 0; i < count; ++i, p += 16)
        out.emplace_back(std::bit_cast<double>(le64_at(p)), std::bit_cast<double>(le64_at(p + 8)));
}

void read_time(const uint8_t* p, calendar_time& t) {
    for (uint16_t* v : {&t.year, &t.month, &t.day_of_week, &t.day, &t.hour, &t.minute, &t.second,
                        &t.milliseconds}) {
        *v = uint16_t(p[0] | p[1] << 8);
        p += 2;
    }
}

bool decode_fixes(const uint8_t* p, size_t count, std::vector<trip_fix>& out) {
    out.resize(count);
    for (trip_fix& f : out) {
        f.latitude = std::bit_cast<double>(le64_at(p));
        f.longitude = std::bit_cast<double>(le64_at(p + 8));
        f.speed_knots = std::bit_cast<double>(le64_at(p + 16));
        f.timestamp_ms = int64_t(le64_at(p + 24));
        f.group = int64_t(le64_at(p + 32));
        read_time(p + 40, f.time);
        const uint8_t kind = p[kFixBytes - 1];
        if (kind > uint8_t(fix_time_kind::local))
            return false;
        f.time_kind = fix_time_kind(kind);
        p += kFixBytes;
    }
    return true;
}

// Where each list of an entry lies, found from the counts and lengths alone: count elements
// in the bytes of the run (varints, or elements of a fixed size).
struct list_run {
    size_t count = 0;
    byte_range bytes;
};

struct entry_layout {
    bool has_gps = false;
    list_run index_offsets, frame_offsets, g_x, g_y, g_z, route, frame_times_ms, group_numbers,
        fixes;
};

bool read_varint_run(entry_reader& r, list_run& run) {
    uint64_t count = 0, length = 0;
    // Every varint takes at least one byte, so the entry's own size bounds the allocation.
    if (!r.le64(count) || !r.le64(length) || length > r.left() || count > length)
        return false;
    run.count = size_t(count);
    return r.skip(size_t(length), run.bytes);
}

bool read_fixed_run(entry_reader& r, size_t element_size, list_run& run) {
    return r.count(element_size, run.count) && r.skip(run.count * element_size, run.bytes);
}

// The header checked against key and every list found; false for anything that is not an
// entry of this version for exactly this key, or that does not end exactly at the checksum.
bool read_layout(entry_reader& r, const scan_cache_key& key, entry_layout& l) {
    const uint8_t* magic = r.take(sizeof kMagic);
    uint32_t version = 0;
    if (!magic || std::memcmp(magic, kMagic, sizeof kMagic) != 0 || !r.le32(version) ||
        version != kScanCacheVersion)
        return false;
    scan_cache_key stored;
    if (!read_key(r, stored) || !(stored == key))
        return false;
    const uint8_t* has_gps = r.take(1);
    if (!has_gps || *has_gps > 1)
        return false;
    l.has_gps = *has_gps == 1;
    return read_varint_run(r, l.index_offsets) && read_varint_run(r, l.frame_offsets) &&
           read_fixed_run(r, 1, l.g_x) && read_fixed_run(r, 1, l.g_y) &&
           read_fixed_run(r, 1, l.g_z) && read_fixed_run(r, 16, l.route) &&
           read_varint_run(r, l.frame_times_ms) && read_varint_run(r, l.group_numbers) &&
           read_fixed_run(r, kFixBytes, l.fixes) && r.at_end();
}

// Fetches a list's run of the entry and decodes it into out (empty). Any number of threads may
// use one decoder at once, each for lists of its own.
class list_decoder {
  public:
    explicit list_decoder(entry_source& source) : m_source(source) {}

    bool offsets(const list_run& run, std::vector<int64_t>& out) {
        const uint8_t* p = fetched(run);
        return p && decode_varints(p, p + run.bytes.n, run.count, out);
    }
    bool bytes(const list_run& run, std::vector<uint8_t>& out) {
        const uint8_t* p = fetched(run);
        if (p)
            out.assign(p, p + run.count);
        return p != nullptr;
    }
    bool route(const list_run& run, std::vector<route_point>& out) {
        const uint8_t* p = fetched(run);
        if (p)
            decode_route(p, run.count, out);
        return p != nullptr;
    }
    bool fixes(const list_run& run, std::vector<trip_fix>& out) {
        const uint8_t* p = fetched(run);
        return p && decode_fixes(p, run.count, out);
    }

  private:
    const uint8_t* fetched(const list_run& run) {
        return m_source.fetch(run.bytes.at, run.bytes.n) ? m_source.data() + run.bytes.at : nullptr;
    }

    entry_source& m_source;
};

// Runs every job, all but the first on threads of their own when parallel (on this thread when
// none can be had), and joins them; true when every job answered true.
bool run_jobs(std::span<const std::function<bool()>> jobs, bool parallel) {
    // One flag each, written only by the thread that runs its job, read after the joins.
    std::vector<char> ok(jobs.size(), 0);
    auto run = [&](size_t i) {
        try {
            ok[i] = jobs[i]() ? 1 : 0;
        } catch (...) {
            ok[i] = 0;  // out of memory: no scan
        }
    };
    {
        std::vector<std::jthread> threads;
        threads.reserve(jobs.size());
        for (size_t i = 1; i < jobs.size(); ++i) {
            if (parallel) {
                try {
                    threads.emplace_back(run, i);
                    continue;
                } catch (const std::system_error&) {
                    // No thread to be had: this one runs the job.
                }
            }
            run(i);
        }
        if (!jobs.empty())
            run(0);
    }  // the threads are joined here
    return std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; });
}

std::optional<media_source_scan> decode_entry(entry_source& source, const scan_cache_key& key) {
    if (source.size() < sizeof kMagic + 4 + kScanCacheChecksumSize)
        return std::nullopt;
    const size_t body = source.size() - kScanCacheChecksumSize;
    entry_reader r(source, body);
    entry_layout layout;
    if (!read_layout(r, key, layout) || !source.fetch(body, kScanCacheChecksumSize))
        return std::nullopt;
    media_source_scan scan;
    scan.has_gps = layout.has_gps;
    list_decoder d(source);
    // The two long offset lists each on its own, the three G-sensor series together, the rest
    // on this thread: parts of about the same cost, most of it the first touch of fresh pages.
    const std::function<bool()> jobs[] = {
        [&] {
            return d.offsets(layout.index_offsets, scan.index_offsets) &&
                   d.route(layout.route, scan.route) &&
                   d.offsets(layout.group_numbers, scan.group_numbers) &&
                   d.fixes(layout.fixes, scan.fixes);
        },
        [&] { return d.offsets(layout.frame_offsets, scan.frame_offsets); },
        [&] { return d.offsets(layout.frame_times_ms, scan.frame_times_ms); },
        [&] {
            return d.bytes(layout.g_x, scan.g_x) && d.bytes(layout.g_y, scan.g_y) &&
                   d.bytes(layout.g_z, scan.g_z);
        },
    };
    // Every byte is fetched once the lists are: the checksum covers exactly what was decoded.
    if (!run_jobs(jobs, source.size() >= kScanCacheParallelDecodeBytes) ||
        le64_at(source.data() + body) != scan_cache_checksum(source.data(), body))
        return std::nullopt;
    scan.complete = true;
    return scan;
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
    memory_source source(bytes);
    return decode_entry(source, key);
}

std::optional<media_source_scan> read_scan_cache_entry(int fd, size_t size,
                                                       const scan_cache_key& key) {
    file_source source(fd, size);
    return decode_entry(source, key);
}

}  // namespace zeb
