#include "recfile/trip_fix.h"

#include <cmath>
#include <cstring>
#include <string_view>

namespace zeb {

namespace {

// Field i of a sentence (0: the name), up to the checksum; empty when there is none.
std::string_view nmea_field(std::string_view text, int i) {
    text = text.substr(0, text.find('*'));
    for (; i > 0; --i) {
        const size_t comma = text.find(',');
        if (comma == std::string_view::npos) {
            return {};
        }
        text.remove_prefix(comma + 1);
    }
    return text.substr(0, text.find(','));
}

// n decimal digits at the start of s; -1 when they are not all digits.
int digits(std::string_view s, size_t at, size_t n) {
    if (s.size() < at + n) {
        return -1;
    }
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return -1;
        }
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// Milliseconds of a fraction ".s", ".ss", ".sss" (more digits are cut); -1 when malformed.
int fraction_ms(std::string_view s) {
    if (s.empty()) {
        return 0;
    }
    if (s[0] != '.' || s.size() == 1) {
        return -1;
    }
    int ms = 0, scale = 100;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return -1;
        }
        ms += (s[i] - '0') * scale;
        scale /= 10;
    }
    return ms;
}

// The fix a group's own text gives, without the values of earlier groups; false without one.
bool own_fix(const char* text, gps_values& own) {
    own.latitude = -9;
    own.longitude = -9;
    own.speed = 0;
    parse_gps_text(text, own);
    const double lat = own.latitude, lon = own.longitude;
    if (lat == -9 || lon == -9) {
        return false;
    }
    // A garbled position no map can show is no fix either.
    return std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90 && lon >= -180 &&
           lon < 180;
}

}  // namespace

bool is_real_date_time(const calendar_time& t) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.hour > 23 || t.minute > 59 || t.second > 59) {
        return false;
    }
    bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    int days = kDays[t.month - 1] + (t.month == 2 && leap ? 1 : 0);
    return t.day <= days;
}

bool rmc_utc_time(const char* text, calendar_time& out) {
    const std::string_view s(text, strnlen(text, kGpsTextCapacity - 1));
    const std::string_view name = nmea_field(s, 0);
    if (s.empty() || s[0] != '$' || name.size() < 6 || name.substr(3, 3) != "RMC") {
        return false;
    }
    const std::string_view clock = nmea_field(s, 1), date = nmea_field(s, 9);
    if (date.size() != 6) {
        return false;
    }
    const int hh = digits(clock, 0, 2), mm = digits(clock, 2, 2), ss = digits(clock, 4, 2);
    const int ms = clock.size() >= 6 ? fraction_ms(clock.substr(6)) : -1;
    const int day = digits(date, 0, 2), month = digits(date, 2, 2), year = digits(date, 4, 2);
    if (hh < 0 || mm < 0 || ss < 0 || ms < 0 || day < 0 || month < 0 || year < 0) {
        return false;
    }
    calendar_time t;
    t.year = uint16_t(2000 + year);
    t.month = uint16_t(month);
    t.day = uint16_t(day);
    t.hour = uint16_t(hh);
    t.minute = uint16_t(mm);
    t.second = uint16_t(ss);
    t.milliseconds = uint16_t(ms);
    if (!is_real_date_time(t)) {
        return false;
    }
    out = t;
    return true;
}

bool trip_fix_of(const index_header& h, int64_t group, trip_fix& out) {
    gps_values v;
    if (!own_fix(h.gps_text, v)) {
        return false;
    }
    trip_fix f;
    f.latitude = v.latitude;
    f.longitude = v.longitude;
    f.speed_knots = std::isfinite(v.speed) ? v.speed : 0;
    f.timestamp_ms = h.timestamp;
    f.group = group;
    if (rmc_utc_time(h.gps_text, f.time)) {
        f.time_kind = fix_time_kind::utc;
    } else if (is_real_date_time(h.date_time)) {
        f.time = h.date_time;
        f.time.milliseconds = 0;  // byte 22 is no reliable fraction of a second
        f.time_kind = fix_time_kind::local;
    }
    out = f;
    return true;
}

}  // namespace zeb
