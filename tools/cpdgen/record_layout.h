#pragma once
// Builds the bytes of the three record kinds exactly as the recorder lays them out.
// Bytes the format leaves uninterpreted are zero.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "recfile/record_format.h"

namespace zeb::gen {

struct index_fields {
    bool large = false;
    int frames = 1;       // written as frames - 1 (byte 13)
    int frame_rate = 30;  // byte 14
    calendar_time date_time;
    uint32_t timestamp = 0;
    std::string gps_text;  // at most kGpsFieldSize - 1 characters
    int extra = 0;
};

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

}  // namespace zeb::gen
