/*
 * Writes an AVI file front to back as one or more RIFF parts, each with its own indexes, and fills
 * in sizes and headers afterwards. The order is create, add_stream, write_sample, finish. Samples
 * pass through write_chunk, where make_room closes a full RIFF and opens the next, while m_entries
 * collects the index of the current one. create leaves room for the header list, since stream
 * lengths and index positions are known only in finish. A failure during writing goes through
 * fail, which gives up the file and makes later calls fail too.
 */
#include "export/avi_writer.h"

#include <algorithm>
#include <cstring>

#include "export/le_bytes.h"

namespace zeb::exporting {

namespace {

// header_reserve sizes the header room by this limit and kMaxName, and add_stream enforces both; a
// larger format or name would not be sure to fit.
constexpr size_t kMaxFormat = 256;
constexpr size_t kMaxName = 63;
constexpr int64_t kMinRiffLimit = int64_t(64) << 10;
// With this limit, and kMaxChunk for a chunk that has a RIFF to itself, sizes and offsets inside a
// RIFF fit their 32-bit fields.
constexpr int64_t kMaxRiffLimit = int64_t(2) << 30;
constexpr uint32_t kMaxChunk = uint32_t(1) << 30;
// Bounds the filling that one wrong sample number can cause.
constexpr int64_t kMaxGapSamples = 1000000;
constexpr uint32_t kAvihFlags = 0x10 | 0x100 | 0x800;  // has index, interleaved, trust types
constexpr uint32_t kNotKeyBit = 0x80000000u;           // standard index: not a key frame
constexpr size_t kDmlhSize = 248;

std::string chunk_suffix(const std::string& type) {
    if (type == "vids") {
        return "dc";
    }
    if (type == "auds") {
        return "wb";
    }
    return "tx";
}

std::string two_digits(int n) {
    // Right for 0 to 99: 7 gives "07".
    return std::string(1, char('0' + n / 10)) + char('0' + n % 10);
}

void put_u32(uint8_t* at, uint32_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    at[2] = uint8_t(v >> 16);
    at[3] = uint8_t(v >> 24);
}

// Lengths beyond 32 bits stay at the largest value instead of wrapping to a small one; negative
// ones become 0.
uint32_t clamp32(int64_t v) {
    return v > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32_t(v < 0 ? 0 : v);
}

}  // namespace

bool avi_writer::fail(const std::string& why) {
    // The first error is kept, since later ones are mostly its consequences. The output's own
    // reason, when there is one, is preferred to `why`.
    if (m_error.empty()) {
        m_error = m_out.error().empty() ? why + ": " + m_out.target_path() : m_out.error();
    }
    m_out.abandon();
    m_open = false;
    return false;
}

int64_t avi_writer::header_reserve() const {
    // In order: the strl list header, strh, strf, strn and indx. With max_riffs 100 that is 12 +
    // 64 + 264 + 72 + 1632 = 2044 bytes per stream.
    int64_t per_stream = 12 + (8 + 56) + (8 + int64_t(kMaxFormat)) + (8 + int64_t(kMaxName) + 1) +
                         (8 + 24 + 16 * int64_t(m_options.max_riffs));
    // The hdrl list header, avih, the streams, the odml list with dmlh, and 8 bytes for the JUNK
    // header that finish puts behind them.
    return 12 + (8 + 56) + kMaxStreams * per_stream + (12 + 8 + int64_t(kDmlhSize)) + 8;
}

bool avi_writer::create(const std::string& path, const avi_writer_options& options) {
    m_out.abandon();
    m_error.clear();
    m_streams.clear();
    m_entries.clear();
    m_riff_entries.fill(0);
    // Must come before header_reserve is called, which reads max_riffs from m_options.
    m_options = options;
    m_open = false;
    if (options.riff_limit < kMinRiffLimit || options.riff_limit > kMaxRiffLimit ||
        options.max_riffs < 1 || options.max_riffs > 100000) {
        m_error = "bad AVI writer options for " + path;
        return false;
    }
    if (!m_out.create(path, options.durable, options.expected_size)) {
        return false;
    }
    // RIFF header, then room for the header list (written by finish), then the first movi list.
    le_bytes head;
    // The size of 0 is a placeholder that close_riff overwrites. These first 12 bytes are why
    // finish writes the header list at offset 12.
    head.tag("RIFF").u32(0).tag("AVI ").zeros(size_t(header_reserve()));
    if (!m_out.write(head.data().data(), head.size())) {
        return fail("cannot write");
    }
    m_open = true;
    m_riff_number = 1;
    m_riff_start = 0;
    // Position of the LIST tag, not of the first chunk. Index offsets and the list's size field
    // are worked out from it.
    m_movi_start = m_out.position();
    le_bytes movi;
    movi.tag("LIST").u32(0).tag("movi");
    return m_out.write(movi.data().data(), movi.size()) || fail("cannot write");
}

// Works after samples have been written too, because the stream headers are not written until
// finish. A refused stream gives up the whole file, not just that stream.
int avi_writer::add_stream(const avi_stream_info& info) {
    if (!m_open) {
        return -1;
    }
    if (int(m_streams.size()) >= kMaxStreams || info.format.size() > kMaxFormat ||
        info.name.size() > kMaxName || info.type.size() != 4 || info.handler.size() > 4 ||
        info.rate == 0 || info.scale == 0) {
        fail("bad stream for");
        return -1;
    }
    stream_state s;
    s.info = info;
    // The stream's number and its kind: a video stream added first is "00dc", a text stream after
    // it "01tx".
    s.chunk_id = two_digits(int(m_streams.size())) + chunk_suffix(info.type);
    m_streams.push_back(std::move(s));
    return int(m_streams.size()) - 1;
}

bool avi_writer::write_sample(int stream, int64_t sample, const void* data, uint32_t size,
                              uint32_t flags, bool borrowed) {
    if (!m_open) {
        return false;
    }
    if (stream < 0 || stream >= int(m_streams.size()) || size > kMaxChunk ||
        (size > 0 && data == nullptr)) {
        return fail("bad sample for");
    }
    stream_state& s = m_streams[size_t(stream)];
    const uint32_t unit = s.info.sample_size;
    // Samples may skip ahead but not go back, and a stream with a fixed sample size takes only
    // whole samples.
    if (sample < s.next_sample || (unit > 0 && size % unit != 0) ||
        sample - s.next_sample > kMaxGapSamples) {
        return fail("bad sample number for");
    }
    // write_chunk advances next_sample, which ends the loop. With next_sample 5 and sample 8, a
    // video stream gets three empty chunks, for 5, 6 and 7.
    while (s.next_sample < sample) {  // fill the gap the caller left
        if (unit == 0) {
            if (!write_chunk(stream, nullptr, 0, 0, false)) {
                return false;
            }
            continue;
        }
        // Fixed-size samples are filled with real bytes, at most 1 MiB a chunk: 1000000 missing
        // samples of 4 bytes make three full chunks and one of 854272 bytes.
        int64_t missing = (sample - s.next_sample) * unit;
        std::vector<uint8_t> fill(size_t(std::min<int64_t>(missing, int64_t(1) << 20)),
                                  s.info.fill_byte);
        // Cuts to whole samples: with a unit of 3, 1048576 becomes 1048575.
        fill.resize(fill.size() / unit * unit);
        // Not borrowed, since the fill vector ends with this pass of the loop.
        if (!write_chunk(stream, fill.data(), uint32_t(fill.size()), kAviKeyFrame, false)) {
            return false;
        }
    }
    return write_chunk(stream, data, size, flags, borrowed);
}

// Bytes that closing the RIFF would add, counting one more chunk for extra_stream. In the first
// RIFF, two streams of 10 chunks and one more for stream 0 need 120 + 112 for the standard indexes
// and 8 + 16 * 21 = 344 for idx1, 576 in all.
int64_t avi_writer::pending_index_bytes(int extra_stream) const {
    int64_t bytes = 0;
    for (int n = 0; n < int(m_streams.size()); ++n) {
        int64_t count = m_riff_entries[size_t(n)] + (n == extra_stream ? 1 : 0);
        bytes += count > 0 ? 8 + 24 + 8 * count : 0;
    }
    if (m_riff_number == 1) {
        bytes += 8 + 16 * (int64_t(m_entries.size()) + (extra_stream >= 0 ? 1 : 0));
    }
    return bytes;
}

bool avi_writer::make_room(uint32_t size, int stream) {
    if (m_entries.empty()) {
        return true;  // a RIFF holds at least one chunk, however large
    }
    int64_t projected =
        m_out.position() - m_riff_start + 8 + size + (size & 1) + pending_index_bytes(stream);
    if (projected <= m_options.riff_limit) {
        return true;
    }
    return close_riff() && open_riff();
}

bool avi_writer::write_chunk(int stream, const void* data, uint32_t size, uint32_t flags,
                             bool borrowed) {
    if (!make_room(size, stream)) {
        return false;
    }
    stream_state& s = m_streams[size_t(stream)];
    // Taken after make_room, which may have started a new RIFF and moved m_movi_start, and before
    // the header is written, so the offset points at the chunk's header.
    m_entries.push_back({uint32_t(m_out.position() - m_movi_start), size, flags, uint32_t(stream)});
    ++m_riff_entries[size_t(stream)];
    uint8_t head[8];
    std::memcpy(head, s.chunk_id.data(), 4);
    put_u32(head + 4, size);
    static const uint8_t kPad = 0;
    bool ok =
        m_out.write(head, sizeof head) &&
        (size == 0 || (borrowed ? m_out.write_borrowed(data, size) : m_out.write(data, size))) &&
        ((size & 1) == 0 || m_out.write(&kPad, 1));
    if (!ok) {
        return fail("cannot write");
    }
    // Without a fixed sample size a chunk is one sample, even an empty one.
    int64_t samples = s.info.sample_size > 0 ? size / s.info.sample_size : 1;
    // next_sample runs on through the whole file; riff_samples starts again with each RIFF.
    s.next_sample += samples;
    s.riff_samples += samples;
    s.max_chunk = std::max(s.max_chunk, size);
    return true;
}

bool avi_writer::write_body_chunk(const std::string& fourcc, const std::vector<uint8_t>& body) {
    uint8_t head[8];
    std::memcpy(head, fourcc.data(), 4);
    put_u32(head + 4, uint32_t(body.size()));
    static const uint8_t kPad = 0;
    return (m_out.write(head, sizeof head) && m_out.write(body.data(), body.size()) &&
            ((body.size() & 1) == 0 || m_out.write(&kPad, 1))) ||
           fail("cannot write");
}

bool avi_writer::write_standard_indexes() {
    for (int n = 0; n < int(m_streams.size()); ++n) {
        stream_state& s = m_streams[size_t(n)];
        const auto count = uint32_t(m_riff_entries[size_t(n)]);
        if (count == 0) {
            continue;
        }
        // Offsets are relative to the movi list and point at the chunk's data.
        le_bytes head;
        // Two 32-bit words per entry, then the type for an index of chunks, the count, the chunk
        // id and the 64-bit base that the entries' offsets are added to.
        head.u16(2).u8(0).u8(1).u32(count).tag(s.chunk_id).u64(uint64_t(m_movi_start)).u32(0);
        std::vector<uint8_t> body(head.size() + 8 * size_t(count));
        std::memcpy(body.data(), head.data().data(), head.size());
        uint8_t* at = body.data() + head.size();
        for (const index_entry& e : m_entries) {
            if (e.stream == uint32_t(n)) {
                uint32_t key = (e.flags & kAviKeyFrame) ? 0 : kNotKeyBit;
                // The first chunk of a list has movi_offset 12, behind "LIST", the size and
                // "movi". Its entry here is 20; in idx1 it is 4.
                put_u32(at, e.movi_offset + 8);
                // The top bit is free for the key mark, as write_sample allows no chunk above 1
                // GiB.
                put_u32(at + 4, e.size | key);
                at += 8;
            }
        }
        if (int(s.super.size()) >= m_options.max_riffs) {
            return fail("too many parts for the index of");
        }
        // Recorded before the index is written, so the position is that of its header; the size
        // includes those 8 bytes.
        s.super.push_back(
            {uint64_t(m_out.position()), uint32_t(body.size() + 8), clamp32(s.riff_samples)});
        if (!write_body_chunk("ix" + s.chunk_id.substr(0, 2), body)) {
            return false;
        }
    }
    return true;
}

bool avi_writer::write_idx1() {
    std::vector<uint8_t> body(16 * m_entries.size());
    uint8_t* at = body.data();
    for (const index_entry& e : m_entries) {
        // Offsets are relative to the 'movi' tag and point at the chunk's header.
        std::memcpy(at, m_streams[e.stream].chunk_id.data(), 4);
        put_u32(at + 4, e.flags);
        put_u32(at + 8, e.movi_offset - 8);
        put_u32(at + 12, e.size);
        at += 16;
    }
    return write_body_chunk("idx1", body);
}

// The order matters: the standard indexes belong inside the movi list, so they precede its size;
// idx1 stands behind the list but inside the RIFF, so it precedes the RIFF's size. Only the first
// RIFF has an idx1.
bool avi_writer::close_riff() {
    if (!write_standard_indexes()) {
        return false;
    }
    le_bytes size;
    size.u32(uint32_t(m_out.position() - (m_movi_start + 8)));
    if (!m_out.write_at(m_movi_start + 4, size.data().data(), 4)) {
        return fail("cannot write");
    }
    if (m_riff_number == 1 && !write_idx1()) {
        return false;
    }
    const int64_t riff_size = m_out.position() - (m_riff_start + 8);
    if (riff_size > 0xFFFFFFFFLL) {
        return fail("RIFF too large in");  // cannot happen within the limits; never wrap
    }
    le_bytes riff;
    riff.u32(uint32_t(riff_size));
    if (!m_out.write_at(m_riff_start + 4, riff.data().data(), 4)) {
        return fail("cannot write");
    }
    // Only now, because write_standard_indexes needs the samples of this RIFF. The first RIFF's
    // count is kept for the main header.
    for (stream_state& s : m_streams) {
        if (m_riff_number == 1) {
            s.first_riff_samples = s.riff_samples;
        }
        s.riff_samples = 0;
    }
    m_entries.clear();
    m_riff_entries.fill(0);
    return true;
}

bool avi_writer::open_riff() {
    if (m_riff_number >= m_options.max_riffs) {
        return fail("too many parts for the index of");
    }
    ++m_riff_number;
    m_riff_start = m_out.position();
    // "RIFF", the size and "AVIX" take 12 bytes, so the LIST tag follows there.
    m_movi_start = m_riff_start + 12;
    le_bytes head;
    head.tag("RIFF").u32(0).tag("AVIX").tag("LIST").u32(0).tag("movi");
    return m_out.write(head.data().data(), head.size()) || fail("cannot write");
}

std::vector<uint8_t> avi_writer::stream_list(const stream_state& s) const {
    const avi_stream_info& in = s.info;
    le_bytes strh;
    strh.tag(in.type).tag(in.handler).u32(0).u16(0).u16(0).u32(0);
    strh.u32(in.scale).u32(in.rate).u32(0).u32(clamp32(s.next_sample)).u32(s.max_chunk);
    strh.u32(uint32_t(in.quality)).u32(in.sample_size);
    for (int16_t v : in.frame) {
        strh.u16(uint16_t(v));
    }
    le_bytes indx;
    indx.u16(4).u8(0).u8(0).u32(uint32_t(s.super.size())).tag(s.chunk_id).zeros(12);
    for (const super_entry& e : s.super) {
        indx.u64(e.offset).u32(e.size).u32(e.duration);
    }
    // Unused entries are zeros, which gives indx the same size however many RIFFs were written, as
    // header_reserve expects.
    indx.zeros(16 * (size_t(m_options.max_riffs) - s.super.size()));
    std::vector<uint8_t> name(in.name.begin(), in.name.end());
    name.push_back(0);
    le_bytes body;
    body.chunk("strh", strh.data()).chunk("strf", in.format).chunk("strn", name);
    body.chunk("indx", indx.data());
    le_bytes list;
    list.list("strl", body.data());
    return list.take();
}

std::vector<uint8_t> avi_writer::header_list() const {
    const stream_state* video = nullptr;
    uint32_t max_chunk = 0;
    for (const stream_state& s : m_streams) {
        if (video == nullptr && s.info.type == "vids") {
            video = &s;
        }
        max_chunk = std::max(max_chunk, s.max_chunk);
    }
    le_bytes avih;
    // Microseconds per picture, multiplied in 64 bits: scale 1 and rate 30 give 33333.
    uint32_t usec = video ? uint32_t(1000000ull * video->info.scale / video->info.rate) : 0;
    uint32_t width = video ? uint32_t(video->info.frame[2] - video->info.frame[0]) : 0;
    uint32_t height = video ? uint32_t(video->info.frame[3] - video->info.frame[1]) : 0;
    avih.u32(usec).u32(0).u32(0).u32(kAvihFlags);
    // The main header counts the pictures of the first RIFF only; the total for all RIFFs goes
    // into dmlh below.
    avih.u32(video ? clamp32(m_riff_number == 1 ? video->next_sample : video->first_riff_samples)
                   : 0);
    avih.u32(0).u32(uint32_t(m_streams.size())).u32(max_chunk + 8).u32(width).u32(height);
    avih.zeros(16);
    le_bytes body;
    body.chunk("avih", avih.data());
    for (const stream_state& s : m_streams) {
        body.bytes(stream_list(s));
    }
    le_bytes dmlh;
    dmlh.u32(video ? clamp32(video->next_sample) : 0).zeros(kDmlhSize - 4);
    le_bytes odml_body;
    odml_body.chunk("dmlh", dmlh.data());
    body.list("odml", odml_body.data());
    le_bytes list;
    list.list("hdrl", body.data());
    return list.take();
}

bool avi_writer::finish() {
    if (!m_open) {
        return fail("cannot finish");
    }
    // Before header_list, which needs the last RIFF's index positions and the final sample counts.
    if (!close_riff()) {
        return false;
    }
    // The header list and a JUNK chunk over the rest of the reserved room.
    le_bytes head;
    head.bytes(header_list());
    // What is left after the JUNK header: a reserve of 5000 and a list of 1200 leave 3792, so the
    // chunk ends exactly where the first movi list begins.
    const int64_t junk = header_reserve() - int64_t(head.size()) - 8;
    if (junk < 0) {
        return fail("header does not fit in");  // the reserve covers the largest header
    }
    head.tag("JUNK").u32(uint32_t(junk)).zeros(size_t(junk));
    if (!m_out.write_at(12, head.data().data(), head.size())) {
        return fail("cannot write");
    }
    // Cleared before the commit, so no sample can be written afterwards, whether it succeeds or
    // not.
    m_open = false;
    if (!m_out.commit()) {
        m_error = m_out.error();
        return false;
    }
    return true;
}

}  // namespace zeb::exporting
