#include "source/media_source_scan.h"

#include <algorithm>
#include <iterator>

#include "recfile/record_format.h"

namespace zeb {

namespace {

// A read-only view of the file through one buffer, refilled when a request leaves it.
class scan_window {
  public:
    scan_window(const FileIO& file, aligned_buffer& buffer, int64_t file_size)
        : m_file(file), m_buffer(buffer), m_size(file_size) {}

    // n bytes at offset, or null when the file ends before them.
    const uint8_t* at(int64_t offset, size_t n) {
        if (offset >= m_start && offset + int64_t(n) <= m_start + int64_t(m_length)) {
            return m_buffer.data() + (offset - m_start);
        }
        if (n > m_buffer.size() || offset + int64_t(n) > m_size) {
            return nullptr;
        }
        m_start = offset;
        m_length = m_file.read_at(offset, m_buffer.data(), uint32_t(m_buffer.size()));
        return m_length >= n ? m_buffer.data() : nullptr;
    }

  private:
    const FileIO& m_file;
    aligned_buffer& m_buffer;
    const int64_t m_size;
    int64_t m_start = 0;
    size_t m_length = 0;
};

}  // namespace

media_source_scan scan_media_source(const FileIO& file, aligned_buffer& window,
                                    const std::atomic<bool>* cancel) {
    media_source_scan out;
    if (window.size() < size_t(kSectorSize))
        return out;
    const int64_t size = file.size();
    scan_window w(file, window, size);
    int64_t offset = 0;
    // As the reader: frames count only within a usable group, and a group is listed once its
    // first complete frame shows that it has a picture.
    bool have_group = false;
    int64_t group_offset = -1;
    bool group_listed = false;
    std::array<char, kGpsTextCapacity> group_gps{};
    for (;;) {
        if (cancel && cancel->load())
            return out;
        if (offset >= size)
            break;
        const uint8_t* p = w.at(offset, 4);
        if (!p)
            break;
        const uint32_t marker = read_le32(p);
        if (marker == kMarkerIndex) {
            p = w.at(offset, kIndexHeaderSize);
            if (!p)
                break;
            const index_header h = parse_index_header(p);
            if (!index_is_usable(h)) {
                have_group = false;
                offset = next_sector_after(offset);
                continue;
            }
            have_group = true;
            group_offset = offset;
            group_listed = false;
            out.has_gps = out.has_gps || h.gps_text[0] != 0;
            std::copy(std::begin(h.gps_text), std::end(h.gps_text), group_gps.begin());
            offset += kIndexHeaderSize;
        } else if (marker == kMarkerKeyFrame || marker == kMarkerFrame) {
            p = w.at(offset, kFrameHeaderSize);
            if (!p)
                break;
            const frame_header h = parse_frame_header(p);
            if (!frame_is_usable(h) || !have_group) {
                offset = next_sector_after(offset);
                continue;
            }
            const int64_t next = offset + kFrameHeaderSize + int64_t(h.payload_size);
            if (next > size)
                break;  // cut inside the payload
            if (!group_listed) {
                out.index_offsets.push_back(group_offset);
                if (group_gps[0] != 0)
                    out.gps_texts.push_back(group_gps);
                group_listed = true;
            }
            out.frame_offsets.push_back(offset + 4);
            out.g_x.push_back(h.g_x);
            out.g_y.push_back(h.g_y);
            out.g_z.push_back(h.g_z);
            offset = next;
        } else if (marker == kMarkerSound) {
            if (!w.at(offset, kSoundHeaderSize))
                break;
            const int64_t next = offset + kSoundHeaderSize + kSoundBytes;
            if (next > size)
                break;
            offset = next;  // the padding is passed like any non-marker
        } else {
            offset = next_sector_after(offset);
        }
    }
    out.complete = true;
    return out;
}

}  // namespace zeb
