/*
 * Walks a record file from marker to marker and hands each record or skipped stretch to the caller
 * as a walked_record. next() reads four bytes at the current offset and picks a handler, which
 * sets next_offset; the walk moves there only when the handler succeeds. Bytes come through view()
 * of a walk_input, straight from memory or from a buffer refilled by read_at. The current group is
 * carried between calls, since a frame's number and timestamp depend on the index record before
 * it. After the walk ends, next() returns false until restart_at() or resume_at() clears the end.
 */
#include "recfile/record_walker.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace zeb {

namespace {

// Must list the same markers as the switch in next(): one missing here would let skip_garbage()
// run over good records of that kind.
bool is_known_marker(uint32_t marker) {
    return marker == kMarkerIndex || marker == kMarkerKeyFrame || marker == kMarkerFrame ||
           marker == kMarkerSound;
}

}  // namespace

// ---- inputs ---------------------------------------------------------------------------------

memory_input::memory_input(const uint8_t* data, int64_t size, int64_t base)
    : m_data(data), m_size(data != nullptr && size > 0 ? size : 0), m_base(base) {}

const uint8_t* memory_input::view(int64_t offset, uint32_t n) {
    const int64_t at = offset - m_base;
    // Compared by subtraction, so that a large offset plus n cannot overflow.
    if (at < 0 || at > m_size || int64_t(n) > m_size - at) {
        return nullptr;
    }
    return m_data + at;
}

void memory_input::reset(const uint8_t* data, int64_t size, int64_t base) {
    *this = memory_input(data, size, base);
}

file_input::file_input(const FileIO& file, uint8_t* buffer, size_t capacity, size_t read_ahead,
                       int64_t limit)
    : m_file(file),
      m_buffer(buffer),
      m_capacity(capacity),
      m_owns(buffer == nullptr),
      m_read_ahead(read_ahead),
      m_limit(limit) {}

const uint8_t* file_input::view(int64_t offset, uint32_t n) {
    if (offset < 0 || offset > m_limit || int64_t(n) > m_limit - offset) {
        return nullptr;
    }
    const int64_t end = m_start + int64_t(m_length);
    // The request lies wholly in the buffer: no read, and no progress report.
    if (m_length > 0 && offset >= m_start && offset + int64_t(n) <= end) {
        return m_buffer + (offset - m_start);
    }
    size_t want = std::max<size_t>(n, m_read_ahead);
    if (m_owns) {
        // At least one byte, because data() of an empty vector may be null and a null view means
        // the data has ended.
        want = std::max<size_t>(want, 1);
        if (m_own.size() < want) {
            m_own.resize(want);  // keeps what it holds
        }
        // Taken again each time, as resize may have moved the storage.
        m_buffer = m_own.data();
    } else if (n > m_capacity) {
        return nullptr;
    } else {
        want = std::min(want, m_capacity);
    }
    int64_t from = offset;  // file offset of the buffer after this read
    size_t keep = 0;        // bytes the buffer holds already, moved to its front
    if (m_length > 0 && offset >= m_start && offset < end) {
        // The front of the request is already held. With 0-4095 in the buffer and 128 bytes wanted
        // at 4000, keep is 96 and the read starts at 4096.
        keep = size_t(end - offset);
        std::memmove(m_buffer, m_buffer + (offset - m_start), keep);
    } else if (m_sequential && m_length > 0 && offset >= end &&
               offset + int64_t(n) - end <= int64_t(want)) {
        // Reads on from the buffer's end, through the gap. With the buffer ending at 65536 and 4
        // bytes wanted at 67584, the span is 2052 bytes; if want covers that, the read starts at
        // 65536 and the result lies 2048 bytes into the buffer.
        from = end;
    }
    // Never asks beyond the limit, nor for more than the 32-bit count of read_at can express.
    want = size_t(std::min<int64_t>(
        {int64_t(want), m_limit - from, int64_t(std::numeric_limits<uint32_t>::max())}));
    const uint32_t got =
        want > keep ? m_file.read_at(from + int64_t(keep), m_buffer + keep, uint32_t(want - keep))
                    : 0;
    m_start = from;
    m_length = keep + got;
    if (m_control != nullptr) {
        // The callback may set a cancel flag, but view() does not look at it; the walk ends early
        // only through the stop flag in its own options.
        m_control->report(m_start + int64_t(m_length), m_total);
    }
    const int64_t at = offset - from;
    // After a short read the request fails, yet the bytes that did arrive stay buffered for later
    // requests.
    return int64_t(m_length) >= at + int64_t(n) ? m_buffer + at : nullptr;
}

// ---- the walk -------------------------------------------------------------------------------

record_walker::record_walker(walk_input& input, int64_t size, const walk_options& options)
    : m_input(&input), m_size(std::max<int64_t>(size, 0)), m_options(options) {}

// With no read-ahead each request reads just what it needs, and with no real limit the end shows
// as a short read or through m_size. m_owned_input is declared before m_input, so it exists when
// its pointer is taken.
record_walker::record_walker(FileIO& file, int64_t file_size, bool read_payloads)
    : m_owned_input(
          std::make_unique<file_input>(file, nullptr, 0, 0, std::numeric_limits<int64_t>::max())),
      m_input(m_owned_input.get()),
      m_size(std::max<int64_t>(file_size, 0)) {
    m_options.read_payloads = read_payloads;
}

record_walker::record_walker(const uint8_t* data, int64_t size, bool read_payloads)
    : m_owned_input(std::make_unique<memory_input>(data, size)),
      m_input(m_owned_input.get()),
      m_size(data != nullptr && size > 0 ? size : 0) {
    m_options.read_payloads = read_payloads;
}

const std::vector<uint8_t>& record_walker::payload() const {
    if (!m_payload_copied) {
        // Copied at most once per record; the returned reference is to a member that a later
        // record's copy overwrites.
        m_payload.assign(m_payload_at, m_payload_at + m_payload_size);
        m_payload_copied = true;
    }
    return m_payload;
}

void record_walker::forget_group() {
    m_have_group = false;
    m_frame_in_group = -1;
    m_group_offset = -1;
}

void record_walker::restart_at(int64_t offset) {
    forget_group();
    resume_at(offset);
}

// The group and its frame count stay. A frame cut by the end of the data was not counted, so
// resuming at end_offset() gives it the same number.
void record_walker::resume_at(int64_t offset) {
    m_offset = offset;
    m_payload_at = nullptr;
    m_payload_size = 0;
    m_payload_copied = false;
    m_end = walk_end::none;
    m_end_offset = 0;
}

bool record_walker::finish(walk_end why, int64_t offset) {
    m_end = why;
    m_end_offset = offset;
    return false;
}

bool record_walker::next(walked_record& out) {
    if (m_end != walk_end::none) {
        return false;
    }
    if (stopped()) {
        return finish(walk_end::stopped, m_offset);
    }
    if (m_offset < 0 || m_offset >= m_size) {
        return finish(walk_end::file_end, m_offset);
    }
    out = walked_record{};
    out.offset = m_offset;
    m_payload_at = nullptr;
    m_payload_size = 0;
    m_payload_copied = false;
    const uint8_t* marker = m_input->view(m_offset, 4);
    if (marker == nullptr) {
        // Fewer than four bytes count as a normal end, whereas a record that starts but does not
        // fit ends the walk as cut.
        return finish(walk_end::file_end, m_offset);  // no room for a marker: end of the data
    }
    bool ok = true;
    switch (read_le32(marker)) {
        case kMarkerIndex:
            ok = next_index(out);
            break;
        case kMarkerKeyFrame:
        case kMarkerFrame:
            ok = next_frame(out);
            break;
        case kMarkerSound:
            ok = next_sound(out);
            break;
        default:
            skip_garbage(out);
            break;
    }
    if (!ok) {
        // m_offset stays on the incomplete record, and out may be partly filled, so it is not to
        // be used.
        return finish(walk_end::cut, out.offset);
    }
    m_offset = out.next_offset;
    return true;
}

bool record_walker::take_payload(int64_t offset, uint32_t n) {
    if (!m_options.read_payloads) {
        // The input is not touched here, and payload_bytes() stays empty.
        return offset + int64_t(n) <= m_size;
    }
    if (n > 0) {  // an empty payload has nothing to view
        m_payload_at = m_input->view(offset, n);
        if (m_payload_at == nullptr) {
            return false;
        }
    }
    m_payload_size = n;
    return true;
}

bool record_walker::next_index(walked_record& out) {
    const uint8_t* header = m_input->view(out.offset, kIndexHeaderSize);
    if (header == nullptr) {
        return false;
    }
    out.index = parse_index_header(header);
    if (!index_is_usable(out.index)) {
        // The group cannot be timed; its frames are passed like garbage up to the next record.
        forget_group();
        skip_damaged(out);
        out.damaged_kind = record_kind::index;
        return true;
    }
    out.kind = record_kind::index;
    out.timestamp = out.index.timestamp;
    out.next_offset = out.offset + kIndexHeaderSize;
    m_group = out.index;
    m_group_offset = out.offset;
    m_have_group = true;
    m_frame_in_group = 0;
    return true;
}

bool record_walker::next_frame(walked_record& out) {
    const uint8_t* header = m_input->view(out.offset, kFrameHeaderSize);
    if (header == nullptr) {
        return false;
    }
    // Decoded into out before take_payload(), whose view() may overwrite or move the header bytes.
    out.frame = parse_frame_header(header);
    if (!frame_is_usable(out.frame)) {
        skip_damaged(out);
        out.damaged_kind = record_kind::frame;
        return true;
    }
    if (!m_have_group && m_options.frames_need_group) {
        out.kind = record_kind::skipped;
        out.next_offset = next_sector_after(out.offset);
        return true;
    }
    const int64_t payload_at = out.offset + kFrameHeaderSize;
    out.next_offset = payload_at + out.frame.payload_size;
    if (!take_payload(payload_at, out.frame.payload_size)) {
        return false;
    }
    out.kind = record_kind::frame;
    if (m_have_group) {
        out.frame_in_group = m_frame_in_group;
        out.group_offset = m_group_offset;
        // For example, index timestamp 5000, rate 15 and k = 2 give 5000 + 2 * 66 = 5132.
        out.timestamp = frame_timestamp(m_group.timestamp, m_frame_in_group, m_group.frame_rate);
        // The count stops at the largest int instead of overflowing.
        if (m_frame_in_group < std::numeric_limits<int>::max()) {
            ++m_frame_in_group;
        }
    }
    return true;
}

bool record_walker::next_sound(walked_record& out) {
    const uint8_t* header = m_input->view(out.offset, kSoundHeaderSize);
    if (header == nullptr) {
        return false;
    }
    out.sound = parse_sound_header(header);
    const int64_t sound_at = out.offset + kSoundHeaderSize;
    // The padding after the sound is not read; it is passed like any non-marker.
    out.next_offset = sound_at + kSoundBytes;
    if (!take_payload(sound_at, kSoundBytes)) {
        return false;
    }
    out.kind = record_kind::sound;
    out.timestamp = out.sound.timestamp;
    return true;
}

void record_walker::skip_damaged(walked_record& out) {
    out.kind = record_kind::skipped;
    out.damaged = true;
    out.next_offset = next_sector_after(out.offset);
}

// Moves over consecutive non-record sectors at once: the result is the next sector boundary
// that holds a record marker, or the end of the data.
void record_walker::skip_garbage(walked_record& out) {
    out.kind = record_kind::skipped;
    const int64_t first = next_sector_after(out.offset);
    int64_t at = first;
    for (;;) {
        // A stop still delivers the stretch passed so far; the following next() then reports
        // stopped.
        if (at >= m_size || stopped()) {
            break;
        }
        const uint8_t* marker = m_input->view(at, 4);
        if (marker == nullptr || is_known_marker(read_le32(marker))) {
            break;
        }
        // Strictly increasing, so the loop reaches a marker or the end.
        at = next_sector_after(at);
    }
    out.next_offset = at;
    // A sound record at 0 leaves the walk at 8032, which is off a boundary, and first is 8192. A
    // marker there means mere padding; without one the skip goes on to 10240 or further and counts
    // as garbage.
    out.garbage = out.offset % kSectorSize == 0 || at > first;
}

}  // namespace zeb
