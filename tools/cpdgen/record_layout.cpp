/*
 * Packs field values into fixed byte offsets of index, frame and sound records, low byte first
 * whatever the host's byte order. Each builder starts from zeroed storage and sets only the fields
 * it knows. For a frame only the header is built, and the caller writes the payload after it.
 */
#include "record_layout.h"

#include <algorithm>
#include <cstring>

namespace zeb::gen {
namespace {

void put_date_time(uint8_t* p, const calendar_time& t) {
    // The year is an offset from 2000 so that it fits one byte: 2025 becomes 25.
    p[0] = uint8_t(t.year - 2000);
    p[1] = uint8_t(t.month);
    p[2] = uint8_t(t.day);
    p[3] = uint8_t(t.hour);
    p[4] = uint8_t(t.minute);
    p[5] = uint8_t(t.second);
    p[6] = uint8_t(t.milliseconds);
}

}  // namespace

void put_le32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

std::array<uint8_t, kIndexHeaderSize> index_record(const index_fields& f) {
    std::array<uint8_t, kIndexHeaderSize> r{};
    put_le32(r.data(), kMarkerIndex);
    r[12] = f.large ? 1 : 0;
    // 30 frames are stored as 29 and 256 still fit as 255; a group without frames stores 0, the
    // same as one frame.
    r[13] = uint8_t(std::max(0, f.frames - 1));
    r[14] = uint8_t(f.frame_rate);
    put_date_time(r.data() + 16, f.date_time);
    put_le32(r.data() + 28, f.timestamp);
    const size_t n = std::min(f.gps_text.size(), size_t(kGpsFieldSize - 1));
    std::memcpy(r.data() + 32, f.gps_text.data(), n);  // the rest stays NUL
    r[117] = uint8_t(f.extra);
    return r;
}

std::array<uint8_t, kFrameHeaderSize> frame_record_header(const frame_fields& f) {
    std::array<uint8_t, kFrameHeaderSize> r{};
    put_le32(r.data(), f.key ? kMarkerKeyFrame : kMarkerFrame);
    put_le32(r.data() + 4, f.payload_size);
    r[9] = f.g[0];
    r[10] = f.g[1];
    r[11] = f.g[2];
    r[13] = f.second;
    r[14] = uint8_t(f.millisecond);
    // 750 ms is 0x2EE, stored as 0xEE and then 0x02.
    r[15] = uint8_t(f.millisecond >> 8);
    return r;
}

std::vector<uint8_t> sound_record(const calendar_time& t, uint32_t timestamp,
                                  const std::vector<uint8_t>& mulaw) {
    std::vector<uint8_t> r(kSoundRecordSize, 0);
    put_le32(r.data(), kMarkerSound);
    put_date_time(r.data() + 16, t);
    put_le32(r.data() + 24, timestamp);
    std::copy_n(mulaw.begin(), std::min<size_t>(mulaw.size(), kSoundBytes),
                r.begin() + kSoundHeaderSize);
    return r;
}

}  // namespace zeb::gen
