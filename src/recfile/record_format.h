#pragma once
// Layout of the recorder's record files (".cpd") and the pure functions that decode it.
// Nothing here does I/O; every function works on bytes the caller has read.

#include <cstddef>
#include <cstdint>

namespace zeb {

// Record markers, as little-endian 32-bit values at the start of every record.
inline constexpr uint32_t kMarkerIndex = 0xFEDC1234;
inline constexpr uint32_t kMarkerKeyFrame = 0xFEDC1231;
inline constexpr uint32_t kMarkerFrame = 0xFEDC1232;
inline constexpr uint32_t kMarkerSound = 0xFEDC1235;

inline constexpr int64_t kSectorSize = 2048;
inline constexpr int kIndexHeaderSize = 128;
inline constexpr int kFrameHeaderSize = 16;
inline constexpr int kSoundHeaderSize = 32;
inline constexpr int kSoundBytes = 8000;       // one second of 8 kHz mu-law
inline constexpr int kSoundRecordSize = 8192;  // header + sound + padding
inline constexpr int kGpsFieldSize = 85;       // offset 32 of the index record
inline constexpr int kGpsTextCapacity = 100;   // work area: at most 99 characters + NUL
// Largest payload the reader accepts; a larger size field marks a damaged record.
inline constexpr uint32_t kReadBufferSize = 5242880;

// Byte offsets of the fields inside each record, from the record's first byte (its marker).
// Every reader and writer of record bytes uses these names; bytes not named here are unused.
namespace field {
// Index record (kIndexHeaderSize bytes), one per group of pictures.
inline constexpr int kIndexPictureSize = 12;  // 0: 640 x 480, else 1280 x 1024
inline constexpr int kIndexGroupLength = 13;  // frames in the group - 1
inline constexpr int kIndexFrameRate = 14;    // 0 marks a damaged record
inline constexpr int kIndexDateTime = 16;     // 16-21: year - 2000, month, day, h, min, s
inline constexpr int kIndexSubSecond = 22;    // read as milliseconds
inline constexpr int kIndexTimestamp = 28;    // le32, ms of the group's first frame
inline constexpr int kIndexGps = 32;          // kGpsFieldSize bytes of NMEA text, NUL-padded
inline constexpr int kIndexExtra = 117;
// Video frame record: kFrameHeaderSize bytes of header, then the payload.
inline constexpr int kFramePayloadSize = 4;  // le32
inline constexpr int kFrameGX = 9;           // 9, 10, 11: G-sensor X, Y, Z raw bytes
inline constexpr int kFrameGY = 10;
inline constexpr int kFrameGZ = 11;
inline constexpr int kFrameSecond = 13;       // the recorder's own stamp; the reader skips it
inline constexpr int kFrameMillisecond = 14;  // le16
// Sound record (kSoundRecordSize bytes): header, kSoundBytes of mu-law, zero padding.
inline constexpr int kSoundDateTime = 16;   // as the index record's bytes 16-22
inline constexpr int kSoundTimestamp = 24;  // le32, ms of the first sample
}  // namespace field

// A calendar date-time with the eight 16-bit fields of the platform's system time.
struct calendar_time {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t day_of_week = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
    bool operator==(const calendar_time&) const = default;
};

// 64-bit packed calendar stamp: year-2000 | month | day | hour | minute | second | ms (16 bits).
using packed_stamp = uint64_t;

struct index_header {
    uint8_t picture_size_flag = 0;  // 0: 640 x 480, else 1280 x 1024
    uint8_t group_length = 0;
    uint8_t frame_rate = 0;                // 0 marks a damaged record
    calendar_time date_time;               // bytes 16-22 (byte 22 in milliseconds)
    uint32_t timestamp = 0;                // ms of the group's first frame
    char gps_text[kGpsTextCapacity] = {};  // NUL-terminated copy of the 85-byte field
    uint8_t extra = 0;                     // byte 117
    packed_stamp stamp = 0;                // pack_stamp of bytes 16-21
};

struct frame_header {
    bool key = false;
    uint32_t payload_size = 0;
    uint8_t g_x = 0, g_y = 0, g_z = 0;
};

struct sound_header {
    calendar_time date_time;
    uint32_t timestamp = 0;
};

inline uint32_t read_le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Each parser reads exactly its header size from p (marker included).
index_header parse_index_header(const uint8_t* p);
frame_header parse_frame_header(const uint8_t* p);
sound_header parse_sound_header(const uint8_t* p);

// Frame rate 0 cannot time frames; such an index record is treated as damaged.
inline bool index_is_usable(const index_header& h) {
    return h.frame_rate != 0;
}
// A payload larger than the read buffer is treated as damaged.
inline bool frame_is_usable(const frame_header& h) {
    return h.payload_size <= kReadBufferSize;
}

// Smallest multiple of the sector size strictly greater than offset.
int64_t next_sector_after(int64_t offset);

// Timestamp of the k-th frame (from 0) of a group: index timestamp + k * (1000 / rate),
// integer division. Rate 0 gives the index timestamp.
int64_t frame_timestamp(uint32_t index_timestamp, int k, int frame_rate);

// bytes16 points at index byte 16 (year - 2000 ... second at byte 21).
packed_stamp pack_stamp(const uint8_t* bytes16);
// Unpacks with the carry normalisation of the recorder's clock; month 0 or > 12 is not normalised.
calendar_time unpack_stamp(packed_stamp stamp);

// Position values parsed from GPS text; a new reader thread starts with zeros.
struct gps_values {
    double latitude = 0;  // signed decimal degrees, -9 = no fix
    double longitude = 0;
    double speed = 0;  // knots
};

// Applies one NMEA sentence (NUL-terminated, at most 99 characters are looked at) to values:
// fields the sentence does not give keep their earlier value.
void parse_gps_text(const char* text, gps_values& values);

}  // namespace zeb
