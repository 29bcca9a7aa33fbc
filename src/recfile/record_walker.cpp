#include "recfile/record_walker.h"

#include <cstring>
#include <limits>

namespace zeb {

namespace {

bool is_known_marker(uint32_t marker) {
    return marker == kMarkerIndex || marker == kMarkerKeyFrame || marker == kMarkerFrame ||
           marker == kMarkerSound;
}

}  // namespace

record_walker::record_walker(FileIO& file, int64_t file_size, bool read_payloads)
    : m_file(&file), m_size(file_size), m_read_payloads(read_payloads) {}

record_walker::record_walker(const uint8_t* data, int64_t size, bool read_payloads)
    : m_memory(data),
      m_size(data != nullptr && size > 0 ? size : 0),
      m_read_payloads(read_payloads) {}

void record_walker::restart_at(int64_t offset) {
    m_offset = offset;
    m_have_group = false;
    m_frame_in_group = -1;
    m_end = walk_end::none;
    m_end_offset = 0;
}

bool record_walker::read_at(int64_t offset, void* dst, uint32_t n) {
    if (m_memory != nullptr) {
        if (offset < 0 || offset > m_size || int64_t(n) > m_size - offset) {
            return false;
        }
        if (n > 0) {  // an empty payload has no buffer to copy into
            std::memcpy(dst, m_memory + offset, n);
        }
        return true;
    }
    if (m_file == nullptr) {
        return false;
    }
    if (m_file->position() != uint64_t(offset) && !m_file->seek(0, offset)) {
        return false;
    }
    return m_file->read(dst, n) == n;
}

const uint8_t* record_walker::view_at(int64_t offset, uint32_t n, uint8_t* scratch) {
    if (m_memory != nullptr) {
        bool inside = offset >= 0 && offset <= m_size && int64_t(n) <= m_size - offset;
        return inside ? m_memory + offset : nullptr;
    }
    return read_at(offset, scratch, n) ? scratch : nullptr;
}

const uint8_t* record_walker::header_at(int64_t offset, uint32_t n, const uint8_t* marker,
                                        uint8_t* scratch) {
    if (m_memory != nullptr) {
        return view_at(offset, n, scratch);
    }
    // The marker was read already; read only the rest of the header.
    std::memcpy(scratch, marker, 4);
    return read_at(offset + 4, scratch + 4, n - 4) ? scratch : nullptr;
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
    if (m_offset < 0 || m_offset >= m_size) {
        return finish(walk_end::file_end, m_offset);
    }
    out = walked_record{};
    out.offset = m_offset;
    uint8_t marker_bytes[4];
    const uint8_t* marker = view_at(m_offset, sizeof marker_bytes, marker_bytes);
    if (marker == nullptr) {
        return finish(walk_end::file_end, m_offset);  // no room for a marker: end of the data
    }
    bool ok = true;
    switch (read_le32(marker)) {
        case kMarkerIndex:
            ok = next_index(marker, out);
            break;
        case kMarkerKeyFrame:
        case kMarkerFrame:
            ok = next_frame(marker, out);
            break;
        case kMarkerSound:
            ok = next_sound(marker, out);
            break;
        default:
            skip_garbage(out);
            break;
    }
    if (!ok) {
        return finish(walk_end::cut, out.offset);
    }
    m_offset = out.next_offset;
    return true;
}

bool record_walker::next_index(const uint8_t* marker, walked_record& out) {
    uint8_t scratch[kIndexHeaderSize];
    const uint8_t* header = header_at(out.offset, kIndexHeaderSize, marker, scratch);
    if (header == nullptr) {
        return false;
    }
    out.index = parse_index_header(header);
    if (!index_is_usable(out.index)) {
        // The group cannot be timed; its frames are passed like garbage up to the next record.
        m_have_group = false;
        m_frame_in_group = -1;
        skip_damaged(out);
        out.damaged_kind = record_kind::index;
        return true;
    }
    out.kind = record_kind::index;
    out.timestamp = out.index.timestamp;
    out.next_offset = out.offset + kIndexHeaderSize;
    m_group = out.index;
    m_have_group = true;
    m_frame_in_group = 0;
    return true;
}

bool record_walker::next_frame(const uint8_t* marker, walked_record& out) {
    uint8_t scratch[kFrameHeaderSize];
    const uint8_t* header = header_at(out.offset, kFrameHeaderSize, marker, scratch);
    if (header == nullptr) {
        return false;
    }
    out.frame = parse_frame_header(header);
    if (!frame_is_usable(out.frame)) {
        skip_damaged(out);
        out.damaged_kind = record_kind::frame;
        return true;
    }
    int64_t payload_at = out.offset + kFrameHeaderSize;
    out.next_offset = payload_at + out.frame.payload_size;
    if (m_read_payloads) {
        m_payload.resize(out.frame.payload_size);
        if (!read_at(payload_at, m_payload.data(), out.frame.payload_size)) {
            return false;
        }
    } else if (out.next_offset > m_size) {
        return false;
    }
    out.kind = record_kind::frame;
    if (m_have_group) {
        out.frame_in_group = m_frame_in_group;
        out.timestamp = frame_timestamp(m_group.timestamp, m_frame_in_group, m_group.frame_rate);
        if (m_frame_in_group < std::numeric_limits<int>::max()) {
            ++m_frame_in_group;
        }
    }
    return true;
}

bool record_walker::next_sound(const uint8_t* marker, walked_record& out) {
    uint8_t scratch[kSoundHeaderSize];
    const uint8_t* header = header_at(out.offset, kSoundHeaderSize, marker, scratch);
    if (header == nullptr) {
        return false;
    }
    out.sound = parse_sound_header(header);
    int64_t sound_at = out.offset + kSoundHeaderSize;
    // The padding after the sound is not read; it is passed like any non-marker.
    out.next_offset = sound_at + kSoundBytes;
    if (m_read_payloads) {
        m_payload.resize(kSoundBytes);
        if (!read_at(sound_at, m_payload.data(), kSoundBytes)) {
            return false;
        }
    } else if (out.next_offset > m_size) {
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
    int64_t at = next_sector_after(out.offset);
    uint8_t marker[4];
    while (at < m_size && read_at(at, marker, sizeof marker) &&
           !is_known_marker(read_le32(marker))) {
        at = next_sector_after(at);
    }
    out.next_offset = at;
}

}  // namespace zeb
