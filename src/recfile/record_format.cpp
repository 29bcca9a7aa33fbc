#include "recfile/record_format.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace zeb {

namespace {

calendar_time parse_date_time(const uint8_t* bytes16) {
    calendar_time t;
    t.year = uint16_t(bytes16[0] + 2000);
    t.month = bytes16[1];
    t.day_of_week = 0;
    t.day = bytes16[2];
    t.hour = bytes16[3];
    t.minute = bytes16[4];
    t.second = bytes16[5];
    t.milliseconds = bytes16[6];
    return t;
}

bool is_leap_year(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int month, int year) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && is_leap_year(year)) {
        return 29;
    }
    return kDays[month - 1];
}

// Day of week stays 0, as the recorder never writes one.
calendar_time make_time(int year, int month, int day, int hour, int minute, int second, int ms) {
    calendar_time t;
    t.year = uint16_t(year);
    t.month = uint16_t(month);
    t.day = uint16_t(day);
    t.hour = uint16_t(hour);
    t.minute = uint16_t(minute);
    t.second = uint16_t(second);
    t.milliseconds = uint16_t(ms);
    return t;
}

// Carries are applied in the recorder clock's order: ms, s, min, h, days into months, months
// into years. Works on ints so that carried values cannot wrap the 16-bit fields midway.
calendar_time normalise(int year, int month, int day, int hour, int minute, int second, int ms) {
    second += ms / 1000;
    ms %= 1000;
    minute += second / 60;
    second %= 60;
    hour += minute / 60;
    minute %= 60;
    day += hour / 24;
    hour %= 24;
    while (day > days_in_month(month, year)) {
        day -= days_in_month(month, year);
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    return make_time(year, month, day, hour, minute, second, ms);
}

// A GPS field as a single-precision number, read like the C library would in the "C" locale
// (independent of the process locale). Text that is not a finite number reads as 0.
float read_float_field(std::string_view field) {
    while (!field.empty() && std::isspace(static_cast<unsigned char>(field.front())) != 0) {
        field.remove_prefix(1);
    }
    // from_chars takes a '-' but no '+'; one '+' is dropped, and a sign after it is no number.
    if (!field.empty() && field.front() == '+') {
        field.remove_prefix(1);
        if (!field.empty() && field.front() == '-') {
            return 0;
        }
    }
    float value = 0;
    auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    (void)end;
    if (ec != std::errc() || !std::isfinite(value)) {
        return 0;
    }
    return value;
}

// ddmm.mmmm (or dddmm.mmmm) to decimal degrees, in single precision. Near the largest float
// 100 * d overflows; such a field reads as 0 like any other text that is not a number.
float degrees_from_field(std::string_view field) {
    if (field.size() < 2) {
        return 0;
    }
    float v = read_float_field(field);
    float d = std::trunc(v / 100.0f);
    float degrees = d + (v - 100.0f * d) / 60.0f;
    return std::isfinite(degrees) ? degrees : 0.0f;
}

// Splits the text after the sentence name at commas. Each field keeps at most its limit of
// characters; the rest of an over-long field is dropped so that later fields stay aligned.
class field_reader {
  public:
    explicit field_reader(std::string_view rest) : m_rest(rest) {}

    std::string_view next(size_t limit) {
        if (m_done) {
            return {};
        }
        size_t comma = m_rest.find(',');
        std::string_view field = m_rest.substr(0, comma);
        if (comma == std::string_view::npos) {
            m_done = true;
        } else {
            m_rest.remove_prefix(comma + 1);
        }
        return field.substr(0, limit);
    }

  private:
    std::string_view m_rest;
    bool m_done = false;
};

void parse_rmc(std::string_view rest, gps_values& values) {
    field_reader fields(rest);
    fields.next(11);  // UTC time, not used
    std::string_view status = fields.next(2);
    std::string_view latitude = fields.next(10);
    std::string_view north_south = fields.next(2);
    std::string_view longitude = fields.next(11);
    std::string_view east_west = fields.next(2);
    std::string_view speed = fields.next(10);
    fields.next(10);  // track angle, not used

    if (status.empty() || status.front() != 'A') {
        values.latitude = -9;
        values.longitude = -9;
        return;
    }
    float lat = degrees_from_field(latitude);
    if (!north_south.empty() && north_south.front() == 'S') {
        lat = -lat;
    }
    float lon = degrees_from_field(longitude);
    if (!east_west.empty() && east_west.front() == 'W') {
        lon = -lon;
    }
    values.latitude = lat;
    values.longitude = lon;
    values.speed = speed.size() < 2 ? 0.0f : read_float_field(speed);
}

}  // namespace

index_header parse_index_header(const uint8_t* p) {
    index_header h;
    h.picture_size_flag = p[field::kIndexPictureSize];
    h.group_length = p[field::kIndexGroupLength];
    h.frame_rate = p[field::kIndexFrameRate];
    h.date_time = parse_date_time(p + field::kIndexDateTime);
    h.timestamp = read_le32(p + field::kIndexTimestamp);
    const uint8_t* gps = p + field::kIndexGps;
    size_t n = 0;
    while (n < size_t(kGpsFieldSize) && gps[n] != 0) {
        ++n;
    }
    std::memcpy(h.gps_text, gps, n);
    h.gps_text[n] = '\0';
    h.extra = p[field::kIndexExtra];
    h.stamp = pack_stamp(p + field::kIndexDateTime);
    return h;
}

frame_header parse_frame_header(const uint8_t* p) {
    frame_header h;
    h.key = read_le32(p) == kMarkerKeyFrame;
    h.payload_size = read_le32(p + field::kFramePayloadSize);
    h.g_x = p[field::kFrameGX];
    h.g_y = p[field::kFrameGY];
    h.g_z = p[field::kFrameGZ];
    return h;
}

sound_header parse_sound_header(const uint8_t* p) {
    sound_header h;
    h.date_time = parse_date_time(p + field::kSoundDateTime);
    h.timestamp = read_le32(p + field::kSoundTimestamp);
    return h;
}

int64_t next_sector_after(int64_t offset) {
    constexpr int64_t kLastSector = std::numeric_limits<int64_t>::max() / kSectorSize * kSectorSize;
    if (offset >= kLastSector) {
        return std::numeric_limits<int64_t>::max();  // no sector boundary is representable
    }
    int64_t sector = offset / kSectorSize;
    if (offset < 0 && offset % kSectorSize != 0) {
        --sector;  // round towards minus infinity
    }
    return (sector + 1) * kSectorSize;
}

int64_t frame_timestamp(uint32_t index_timestamp, int k, int frame_rate) {
    if (frame_rate <= 0) {
        return index_timestamp;
    }
    return int64_t(index_timestamp) + int64_t(k) * (1000 / frame_rate);
}

packed_stamp pack_stamp(const uint8_t* bytes16) {
    uint32_t high = uint32_t(bytes16[0]) << 24 | uint32_t(bytes16[1]) << 16 |
                    uint32_t(bytes16[2]) << 8 | uint32_t(bytes16[3]);
    uint32_t low = uint32_t(bytes16[4]) << 24 | uint32_t(bytes16[5]) << 16;
    return packed_stamp(high) << 32 | low;
}

calendar_time unpack_stamp(packed_stamp stamp) {
    if (stamp == 0) {
        return {};
    }
    int ms = int(stamp & 0xFFFF);
    int second = int(stamp >> 16 & 0xFF);
    int minute = int(stamp >> 24 & 0xFF);
    int hour = int(stamp >> 32 & 0xFF);
    int day = int(stamp >> 40 & 0xFF);
    int month = int(stamp >> 48 & 0xFF);
    int year = int(stamp >> 56 & 0xFF) + 2000;
    if (month == 0 || month > 12) {
        return make_time(0, month, day, hour, minute, second, ms);  // the year stays unset
    }
    return normalise(year, month, day, hour, minute, second, ms);
}

void parse_gps_text(const char* text, gps_values& values) {
    if (text == nullptr || text[0] != '$') {
        return;
    }
    // The work area holds at most 99 characters of the sentence.
    std::string_view sentence(text, strnlen(text, kGpsTextCapacity - 1));
    size_t comma = sentence.find(',');
    std::string_view name = sentence.substr(0, comma);
    auto at = [&](size_t i) { return i < name.size() ? name[i] : '\0'; };
    char c3 = at(3), c4 = at(4), c5 = at(5);

    if (c3 == 'R' && c4 == 'M' && c5 == 'C') {
        std::string_view rest =
            comma == std::string_view::npos ? std::string_view() : sentence.substr(comma + 1);
        parse_rmc(rest, values);
        return;
    }
    if (c3 == 'G' || c4 == 'G') {
        return;
    }
    if (c5 != 'A') {
        values.latitude = -9;
        values.longitude = -9;
    }
}

}  // namespace zeb
