#include "recfile/index_locator.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zeb {

namespace {

constexpr int64_t kFirstStretch = int64_t(64) << 10;
constexpr int64_t kLongestStretch = int64_t(4) << 20;

int64_t sector_floor(int64_t offset) {
    return offset / kSectorSize * kSectorSize;
}

// The stretch of the file a search has read last. Each new stretch is twice as long as the one
// before, up to kLongestStretch, and goes on from where the last one ended (forwards) or began
// (downwards), so no byte is read twice while the search moves one way.
class probe_window {
  public:
    probe_window(const FileIO& file, int64_t size, const read_control* control)
        : m_file(file), m_size(size), m_control(control) {}

    bool cancelled() const { return m_control != nullptr && m_control->cancelled(); }

    // The n bytes at offset, reading onwards from offset when the window does not hold them;
    // nullptr when the file ends before them or the search was cancelled.
    const uint8_t* ahead(int64_t offset, uint32_t n) {
        if (const uint8_t* p = held(offset, n))
            return p;
        // What the window already holds from offset on is kept, not read again.
        int64_t keep = 0;
        if (offset >= m_start && offset < m_start + m_length) {
            keep = m_start + m_length - offset;
            std::memmove(m_buffer.data(), m_buffer.data() + (offset - m_start), size_t(keep));
        }
        const int64_t length = std::min(std::max(next_stretch(), int64_t(n)), m_size - offset);
        return fill(offset, keep, length) ? held(offset, n) : nullptr;
    }

    // The n bytes at offset, reading the stretch below the window (or below offset + n) when
    // the window does not hold them; nullptr as for ahead.
    const uint8_t* below(int64_t offset, uint32_t n) {
        if (const uint8_t* p = held(offset, n))
            return p;
        const int64_t stretch = std::max(next_stretch(), int64_t(n));
        int64_t top = std::min(m_size, offset + int64_t(n));
        if (m_length > 0 && offset + int64_t(n) <= m_start && m_start - offset <= stretch)
            top = m_start;  // goes on downwards from the window
        const int64_t start = std::max<int64_t>(0, std::min(offset, sector_floor(top - stretch)));
        return fill(start, 0, top - start) ? held(offset, n) : nullptr;
    }

    // The n bytes at offset from the window, or else by a read of their own that leaves the
    // window as it is (a frame header just past a stretch).
    const uint8_t* bytes(int64_t offset, uint32_t n) {
        if (const uint8_t* p = held(offset, n))
            return p;
        m_scratch.resize(n);
        return m_file.read_at(offset, m_scratch.data(), n) == n ? m_scratch.data() : nullptr;
    }

  private:
    const uint8_t* held(int64_t offset, uint32_t n) const {
        if (offset < m_start || offset + int64_t(n) > m_start + m_length)
            return nullptr;
        return m_buffer.data() + (offset - m_start);
    }
    int64_t next_stretch() const { return m_stretch; }

    // Reads length - keep bytes at start + keep behind the keep bytes already at the front.
    bool fill(int64_t start, int64_t keep, int64_t length) {
        if (cancelled() || length <= keep)
            return false;
        if (m_buffer.size() < size_t(length))
            m_buffer.resize(size_t(length));
        const uint32_t want = uint32_t(length - keep);
        const uint32_t got = m_file.read_at(start + keep, m_buffer.data() + keep, want);
        m_start = start;
        m_length = keep + int64_t(got);
        m_stretch = std::min(m_stretch * 2, kLongestStretch);
        m_done += got;
        if (m_control != nullptr)
            m_control->report(m_done, m_size);
        return got == want && !cancelled();
    }

    const FileIO& m_file;
    const int64_t m_size;
    const read_control* m_control;
    std::vector<uint8_t> m_buffer;
    std::vector<uint8_t> m_scratch;
    int64_t m_start = 0;   // file offset of m_buffer[0]
    int64_t m_length = 0;  // bytes of m_buffer that hold the file
    int64_t m_stretch = kFirstStretch;
    int64_t m_done = 0;  // bytes read so far, for progress
};

// An index record the reader can use: its marker, and a frame rate that can time frames.
bool is_usable_index(const uint8_t* header) {
    return read_le32(header) == kMarkerIndex && header[14] != 0;
}

bool is_frame_marker(uint32_t marker) {
    return marker == kMarkerKeyFrame || marker == kMarkerFrame;
}

// True when a whole video frame record (header and payload, within the file) follows the index
// record at offset: only then does the reader show a picture of that group.
bool complete_frame_follows(probe_window& window, int64_t file_size, int64_t offset) {
    const int64_t at = offset + kIndexHeaderSize;
    const uint8_t* next = window.bytes(at, kFrameHeaderSize);
    if (next == nullptr || !is_frame_marker(read_le32(next)))
        return false;
    const frame_header h = parse_frame_header(next);
    return frame_is_usable(h) && at + kFrameHeaderSize + int64_t(h.payload_size) <= file_size;
}

// Probes sector boundaries from start_sector down to 0 for a usable index record that a
// complete frame follows.
int64_t probe_down(const FileIO& file, int64_t file_size, int64_t start_sector) {
    probe_window window(file, file_size, nullptr);
    for (int64_t b = start_sector; b >= 0; b -= kSectorSize) {
        const uint8_t* head = window.below(b, 16);
        if (head != nullptr && is_usable_index(head) &&
            complete_frame_follows(window, file_size, b)) {
            return b;
        }
    }
    return -1;
}

}  // namespace

index_location locate_first_index(const FileIO& file, int64_t file_size,
                                  const read_control* control) {
    index_location found;
    probe_window window(file, file_size, control);
    int64_t offset = 0;
    while (offset < file_size) {
        const uint8_t* header = window.ahead(offset, kIndexHeaderSize);
        if (header == nullptr)
            break;
        const uint32_t marker = read_le32(header);
        if (marker == kMarkerSound) {
            offset += kSoundRecordSize;
        } else if (is_usable_index(header)) {
            found.offset = offset;
            found.stamp = pack_stamp(header + 16);
            break;
        } else {
            found = index_location{};
            offset += kSectorSize;
        }
    }
    return window.cancelled() ? index_location{} : found;
}

index_location locate_last_index(const FileIO& file, int64_t file_size,
                                 const read_control* control) {
    index_location found;
    if (file_size < kIndexHeaderSize)
        return found;
    probe_window window(file, file_size, control);
    // Offset 0 is probed too: a recording of one group without sound starts there.
    for (int64_t b = sector_floor(file_size - kIndexHeaderSize); b >= 0; b -= kSectorSize) {
        const uint8_t* header = window.below(b, kIndexHeaderSize);
        if (header == nullptr)
            break;
        if (!is_usable_index(header))
            continue;
        found.offset = b;
        found.stamp = pack_stamp(header + 16);
        // A frame cut short (a power cut inside the last key frame) shows nothing: the group
        // before it is the last one.
        if (complete_frame_follows(window, file_size, b))
            break;
    }
    return window.cancelled() ? index_location{} : found;
}

int64_t find_index_at_or_before(const FileIO& file, int64_t file_size, int64_t offset) {
    if (file_size <= 0)
        return -1;
    // A negative offset is an unsigned offset beyond the file; start at the last sector rather
    // than walking down from there.
    if (offset < 0 || offset >= file_size)
        offset = file_size - 1;
    return probe_down(file, file_size, sector_floor(offset));
}

int64_t find_index_before(const FileIO& file, int64_t file_size, int64_t offset) {
    if (file_size <= 0)
        return -1;
    // Sectors past the last one hold nothing, so the probe starts no higher than the last
    // sector; a negative offset is an unsigned offset beyond the file.
    const int64_t last_sector = sector_floor(file_size - 1);
    if (offset < 0)
        return probe_down(file, file_size, last_sector);
    const int64_t b = sector_floor(offset);
    if (b < kSectorSize)
        return -1;
    return probe_down(file, file_size, std::min(b - kSectorSize, last_sector));
}

}  // namespace zeb
