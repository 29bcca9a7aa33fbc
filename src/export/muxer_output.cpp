/*
 * Gives a muxer an AVIOContext whose callbacks write into an output_file. attach() installs it,
 * and detach() flushes it before taking it away. m_cursor is the muxer's position and may differ
 * from the file's append position: seek() only moves the cursor, and write() then fills a gap with
 * zeros, overwrites or appends. A write matching the picture given to expect() goes to
 * write_expected() instead, and took() reports the outcome.
 */
#include "export/muxer_output.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cerrno>

#include "export/output_file.h"

namespace zeb::exporting {

namespace {

// The muxer's own buffer, for its box headers and other small writes: packets reach the output
// as they are (the I/O context is direct).
constexpr int kMuxerBuffer = 64 << 10;

void put_be32(uint8_t* at, uint32_t v) {
    at[0] = uint8_t(v >> 24);
    at[1] = uint8_t(v >> 16);
    at[2] = uint8_t(v >> 8);
    at[3] = uint8_t(v);
}

}  // namespace

// Does not flush what is still buffered; detach() does. Without a detach() m_ctx is read here, so
// it must still exist.
muxer_output::~muxer_output() {
    if (m_io == nullptr) {
        return;
    }
    if (m_ctx != nullptr && m_ctx->pb == m_io) {
        m_ctx->pb = nullptr;
    }
    av_freep(&m_io->buffer);
    avio_context_free(&m_io);
}

int muxer_output::attach(AVFormatContext* ctx) {
    auto* buffer = static_cast<uint8_t*>(av_malloc(kMuxerBuffer));
    if (buffer == nullptr) {
        return AVERROR(ENOMEM);
    }
    m_io = avio_alloc_context(buffer, kMuxerBuffer, 1, this, nullptr, &write_packet, &seek_packet);
    if (m_io == nullptr) {
        av_free(buffer);
        return AVERROR(ENOMEM);
    }
    // Direct mode hands write() the packet's own address; through the buffer, the comparison with
    // m_expected.data would fail.
    m_io->direct = 1;
    m_cursor = m_file.position();
    m_ctx = ctx;
    ctx->pb = m_io;
    ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    return 0;
}

int muxer_output::detach() {
    if (m_io == nullptr) {
        return 0;
    }
    avio_flush(m_io);
    const int err = m_io->error;
    if (m_ctx != nullptr && m_ctx->pb == m_io) {
        m_ctx->pb = nullptr;
    }
    av_freep(&m_io->buffer);
    avio_context_free(&m_io);
    return err < 0 ? err : m_file.failed() ? AVERROR(EIO) : 0;
}

bool muxer_output::took() {
    const bool t = m_took;
    m_expected = {};
    m_took = false;
    return t;
}

int muxer_output::write_packet(void* opaque, uint8_t* data, int n) {
    auto* self = static_cast<muxer_output*>(opaque);
    return n < 0 || !self->write(data, size_t(n)) ? AVERROR(EIO) : n;
}

int64_t muxer_output::seek_packet(void* opaque, int64_t offset, int whence) {
    return static_cast<muxer_output*>(opaque)->seek(offset, whence);
}

bool muxer_output::write(const uint8_t* data, size_t n) {
    // The cursor must be at the append position because write_expected() can only append. A write
    // that does not match takes the ordinary path and leaves m_took as it is.
    if (m_expected.data != nullptr && data == m_expected.data && n == m_expected.size &&
        m_cursor == m_file.position()) {
        m_took = write_expected();
        m_expected = {};
        if (!m_took) {
            return false;
        }
        m_cursor += int64_t(n);
        return true;
    }
    // A seek past the end (room kept for the index) leaves zeros there.
    static const uint8_t kZeros[4096] = {};
    while (m_file.position() < m_cursor) {
        // With the file at 4000 and the cursor at 10000, the gap of 6000 is filled by writes of
        // 4096 and 1904 bytes.
        const auto gap = size_t(std::min<int64_t>(m_cursor - m_file.position(), sizeof kZeros));
        if (!m_file.write(kZeros, gap)) {
            return false;
        }
    }
    // The part that overlaps written bytes: with the file at 1000, the cursor at 900 and n 300,
    // 100 bytes are overwritten and 200 appended.
    const auto inside = size_t(std::min<int64_t>(m_file.position() - m_cursor, int64_t(n)));
    if (inside > 0 && !m_file.write_at(m_cursor, data, inside)) {
        return false;
    }
    if (!m_file.write(data + inside, n - inside)) {
        return false;
    }
    m_cursor += int64_t(n);
    return true;
}

// The units' lengths and bytes. Bounds that are out of order, leave the picture or do not make
// the packet's size write nothing.
bool muxer_output::write_expected() {
    const mapped_picture& p = m_expected;
    uint32_t at = 0;  // the end of the unit before
    for (uint16_t i = 0; i < p.units; ++i) {
        const uint32_t begin = p.bounds[2 * i];
        const uint32_t end = p.bounds[2 * i + 1];
        if (begin < at || end <= begin || end > p.extent) {
            return false;
        }
        at = end;
    }
    // write() moves the cursor by the packet's size, so the converted bytes must add up to it:
    // units of 100 and 50 bytes make 104 + 54 = 158.
    if (p.units == 0 || prefixed_size(p.bounds, p.units) != p.size) {
        return false;
    }
    for (uint16_t i = 0; i < p.units; ++i) {
        const uint32_t begin = p.bounds[2 * i];
        const uint32_t end = p.bounds[2 * i + 1];
        uint8_t length[4];
        put_be32(length, end - begin);
        // The length is a local array and has to be copied; the unit's bytes are only pointed at.
        if (!m_file.write(length, sizeof length) ||
            !m_file.write_pointed(p.data + begin, end - begin)) {
            return false;
        }
    }
    return true;
}

int64_t muxer_output::seek(int64_t offset, int whence) {
    // A cursor moved past the written bytes already counts as the end, before the zeros are
    // written.
    const int64_t end = std::max(m_file.position(), m_cursor);
    int64_t to = 0;
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return end;
        case SEEK_SET:
            to = offset;
            break;
        case SEEK_CUR:
            to = m_cursor + offset;
            break;
        case SEEK_END:
            to = end + offset;
            break;
        default:
            return AVERROR(EINVAL);
    }
    if (to < 0) {
        return AVERROR(EINVAL);
    }
    m_cursor = to;
    return to;
}

}  // namespace zeb::exporting
