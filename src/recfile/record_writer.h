#pragma once
// Builds the bytes of the three record kinds exactly as the recorder lays them out (the field
// offsets of record_format.h). The generator, the tests' hand-made files and the fuzzers' seeds
// all write records through these. Bytes the format leaves uninterpreted are zero.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "recfile/record_format.h"

namespace zeb {

struct index_fields {
    bool large = false;
    int frames = 1;       // written as frames - 1 (byte 13)
    int frame_rate = 30;  // byte 14
    calendar_time date_time;
    uint32_t timestamp = 0;
    std::string gps_text;  // at most kGpsFieldSize characters (a full field has no NUL)
    int extra = 0;
};

// The date-time fields of a record as the raw bytes 16-21 give them (year - 2000, month, day,
// hour, minute, second), for hand-made records that need out-of-range values.
calendar_time date_time_from_bytes(const uint8_t bytes16[6]);

struct frame_fields {
    bool key = false;
    uint32_t payload_size = 0;
    uint8_t g[3] = {};
    uint8_t second = 0;        // byte 13
    uint16_t millisecond = 0;  // bytes 14-15
};

std::array<uint8_t, kIndexHeaderSize> index_record(const index_fields& f);
std::array<uint8_t, kFrameHeaderSize> frame_record_header(const frame_fields& f);
// The whole 8192-byte record: header, the 8000 sound bytes, zero padding.
std::vector<uint8_t> sound_record(const calendar_time& t, uint32_t timestamp,
                                  const std::vector<uint8_t>& mulaw);

void put_le32(uint8_t* p, uint32_t v);

}  // namespace zeb
