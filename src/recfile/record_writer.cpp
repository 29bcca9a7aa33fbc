/*
 * Serializes index, frame and sound records into fixed-size byte buffers. Each builder starts from
 * a zeroed buffer, puts a little-endian marker first and then stores fields at fixed offsets, so
 * bytes it doesn't set stay zero. The functions share no state and can be called in any order.
 */
#include "recfile/record_writer.h"

#include <algorithm>
#include <cstring>

namespace zeb {
namespace {

void put_date_time(uint8_t* p, const calendar_time& t) {
    p[0] = uint8_t(t.year - 2000);
    p[1] = uint8_t(t.month);
    p[2] = uint8_t(t.day);
    p[3] = uint8_t(t.hour);
    p[4] = uint8_t(t.minute);
    p[5] = uint8_t(t.second);
    p[6] = uint8_t(t.milliseconds);
}

}  // namespace

// Inverts the first six bytes of put_date_time without range checks: a year byte of 255 becomes
// 2255 and is written back as 255.
calendar_time date_time_from_bytes(const uint8_t bytes16[6]) {
    calendar_time t;
    t.year = uint16_t(2000 + bytes16[0]);
    t.month = bytes16[1];
    t.day = bytes16[2];
    t.hour = bytes16[3];
    t.minute = bytes16[4];
    t.second = bytes16[5];
    return t;
}

// Shifting makes the result independent of host byte order and alignment: 0x12345678 is stored as
// 78 56 34 12.
void put_le32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

std::array<uint8_t, kIndexHeaderSize> index_record(const index_fields& f) {
    std::array<uint8_t, kIndexHeaderSize> r{};
    put_le32(r.data(), kMarkerIndex);
    r[field::kIndexPictureSize] = f.large ? 1 : 0;
    // The clamp keeps 0 frames from wrapping to 255; 30 frames are stored as 29, and 256 is the
    // largest count that fits.
    r[field::kIndexGroupLength] = uint8_t(std::max(0, f.frames - 1));
    r[field::kIndexFrameRate] = uint8_t(f.frame_rate);
    put_date_time(r.data() + field::kIndexDateTime, f.date_time);
    put_le32(r.data() + field::kIndexTimestamp, f.timestamp);
    const size_t n = std::min(f.gps_text.size(), size_t(kGpsFieldSize));
    std::memcpy(r.data() + field::kIndexGps, f.gps_text.data(), n);  // the rest stays NUL
    r[field::kIndexExtra] = uint8_t(f.extra);
    return r;
}

std::array<uint8_t, kFrameHeaderSize> frame_record_header(const frame_fields& f) {
    std::array<uint8_t, kFrameHeaderSize> r{};
    put_le32(r.data(), f.key ? kMarkerKeyFrame : kMarkerFrame);
    put_le32(r.data() + field::kFramePayloadSize, f.payload_size);
    r[field::kFrameGX] = f.g[0];
    r[field::kFrameGY] = f.g[1];
    r[field::kFrameGZ] = f.g[2];
    r[field::kFrameSecond] = f.second;
    // Low byte first: 999 (0x3E7) is stored as E7 03.
    r[field::kFrameMillisecond] = uint8_t(f.millisecond);
    r[field::kFrameMillisecond + 1] = uint8_t(f.millisecond >> 8);
    return r;
}

std::vector<uint8_t> sound_record(const calendar_time& t, uint32_t timestamp,
                                  const std::vector<uint8_t>& mulaw) {
    std::vector<uint8_t> r(kSoundRecordSize, 0);
    put_le32(r.data(), kMarkerSound);
    put_date_time(r.data() + field::kSoundDateTime, t);
    put_le32(r.data() + field::kSoundTimestamp, timestamp);
    // Longer sound is cut at kSoundBytes; shorter sound leaves zeros behind it.
    std::copy_n(mulaw.begin(), std::min<size_t>(mulaw.size(), kSoundBytes),
                r.begin() + kSoundHeaderSize);
    return r;
}

}  // namespace zeb
