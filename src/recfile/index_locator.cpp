#include "recfile/index_locator.h"

#include <algorithm>

namespace zeb {

namespace {

// Reads n bytes at offset; the count read (0 when the seek fails).
uint32_t read_at(FileIO& file, int64_t offset, uint8_t* dst, uint32_t n) {
    if (!file.seek(0, offset)) {
        return 0;
    }
    return file.read(dst, n);
}

// An index record the reader can use: its marker, and a frame rate that can time frames.
bool is_usable_index(const uint8_t* header) {
    return read_le32(header) == kMarkerIndex && header[14] != 0;
}

bool is_frame_marker(uint32_t marker) {
    return marker == kMarkerKeyFrame || marker == kMarkerFrame;
}

int64_t sector_floor(int64_t offset) {
    return offset / kSectorSize * kSectorSize;
}

// True when a whole video frame record (header and payload, within the file) follows the index
// record at offset: only then does the reader show a picture of that group.
bool complete_frame_follows(FileIO& file, int64_t file_size, int64_t offset) {
    uint8_t next[kFrameHeaderSize];
    const int64_t at = offset + kIndexHeaderSize;
    if (read_at(file, at, next, sizeof next) != sizeof next || !is_frame_marker(read_le32(next))) {
        return false;
    }
    const frame_header h = parse_frame_header(next);
    return frame_is_usable(h) && at + kFrameHeaderSize + int64_t(h.payload_size) <= file_size;
}

// Probes sector boundaries from start_sector down to 0 for a usable index record that a
// complete frame follows.
int64_t probe_down(FileIO& file, int64_t file_size, int64_t start_sector) {
    uint8_t head[16];
    for (int64_t b = start_sector; b >= 0; b -= kSectorSize) {
        if (read_at(file, b, head, sizeof head) == sizeof head && is_usable_index(head) &&
            complete_frame_follows(file, file_size, b)) {
            return b;
        }
    }
    return -1;
}

}  // namespace

index_location locate_first_index(FileIO& file, int64_t file_size) {
    index_location found;
    uint8_t header[kIndexHeaderSize];
    int64_t offset = 0;
    while (offset < file_size) {
        if (read_at(file, offset, header, sizeof header) != sizeof header) {
            break;
        }
        uint32_t marker = read_le32(header);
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
    return found;
}

index_location locate_last_index(FileIO& file, int64_t file_size) {
    index_location found;
    if (file_size < kIndexHeaderSize) {
        return found;
    }
    uint8_t header[kIndexHeaderSize];
    // Offset 0 is probed too: a recording of one group without sound starts there.
    for (int64_t b = sector_floor(file_size - kIndexHeaderSize); b >= 0; b -= kSectorSize) {
        if (read_at(file, b, header, sizeof header) != sizeof header) {
            break;
        }
        if (!is_usable_index(header)) {
            continue;
        }
        found.offset = b;
        found.stamp = pack_stamp(header + 16);
        // A frame cut short (a power cut inside the last key frame) shows nothing: the group
        // before it is the last one.
        if (complete_frame_follows(file, file_size, b)) {
            break;
        }
    }
    return found;
}

int64_t find_index_at_or_before(FileIO& file, int64_t file_size, int64_t offset) {
    if (file_size <= 0) {
        return -1;
    }
    // A negative offset is an unsigned offset beyond the file; start at the last sector rather
    // than walking down from there.
    if (offset < 0 || offset >= file_size) {
        offset = file_size - 1;
    }
    return probe_down(file, file_size, sector_floor(offset));
}

int64_t find_index_before(FileIO& file, int64_t file_size, int64_t offset) {
    if (file_size <= 0) {
        return -1;
    }
    // Sectors past the last one hold nothing, so the probe starts no higher than the last
    // sector; a negative offset is an unsigned offset beyond the file.
    const int64_t last_sector = sector_floor(file_size - 1);
    if (offset < 0) {
        return probe_down(file, file_size, last_sector);
    }
    int64_t b = sector_floor(offset);
    if (b < kSectorSize) {
        return -1;
    }
    return probe_down(file, file_size, std::min(b - kSectorSize, last_sector));
}

}  // namespace zeb
