#include "gps_route.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace zeb::gen {
namespace {

constexpr double kPi = 3.14159265358979323846;

double speed_knots(double seconds, double phase) {
    return 24.0 + 10.0 * std::sin(seconds / 40.0 + phase);
}

double course_degrees(double seconds, double phase) {
    return std::fmod(80.0 + 60.0 * std::sin(seconds / 90.0 + phase) + 360.0, 360.0);
}

// ddmm.mmmm (or dddmm.mmmm) from minutes of arc, rounded to 1/10000 minute.
std::string degrees_minutes(double minutes, int degree_digits) {
    const long long total = std::llround(minutes * 10000.0);
    const long long degrees = total / 600000;
    const long long rest = total % 600000;
    char text[32];
    std::snprintf(text, sizeof text, "%0*lld%02lld.%04lld", degree_digits, degrees, rest / 10000,
                  rest % 10000);
    return text;
}

std::string tenths(double v) {
    const long long t = std::llround(v * 10.0);
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%lld", t / 10, t % 10);
    return text;
}

std::vector<std::string> split_fields(const std::string& sentence) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : sentence) {
        if (c == ',' || c == '*') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields.push_back(field);
    return fields;
}

// The reader's ddmm.mmmm conversion, in single precision.
double reader_degrees(const std::string& field) {
    if (field.size() < 2) {
        return 0;
    }
    const float v = std::strtof(field.c_str(), nullptr);
    const int d = int(v / 100.0f);
    const float result = float(d) + (v - 100.0f * float(d)) / 60.0f;
    return result;
}

}  // namespace

gps_route::gps_route(uint32_t seed)
    : m_lat_minutes(37 * 60 + 31.5 + (seed % 7) * 0.25),
      m_lon_minutes(127 * 60 + 1.0 + (seed % 5) * 0.25),
      m_phase((seed % 13) * 0.5) {}

std::string gps_route::sentence(const calendar_time& t, bool valid) const {
    char clock[16], date[16];
    std::snprintf(clock, sizeof clock, "%02u%02u%02u.000", unsigned(t.hour % 100),
                  unsigned(t.minute % 100), unsigned(t.second % 100));
    std::snprintf(date, sizeof date, "%02u%02u%02u", unsigned(t.day % 100), unsigned(t.month % 100),
                  unsigned(t.year % 100));
    std::string body = std::string("GPRMC,") + clock;
    if (valid) {
        body += ",A," + degrees_minutes(m_lat_minutes, 2) + ",N," +
                degrees_minutes(m_lon_minutes, 3) + ",E," +
                tenths(speed_knots(m_seconds, m_phase)) + "," +
                tenths(course_degrees(m_seconds, m_phase)) + "," + date + ",,,A";
    } else {
        body += std::string(",V,,,,,,,") + date + ",,,N";
    }
    return "$" + body + nmea_checksum(body);
}

void gps_route::advance(int64_t milliseconds) {
    // A knot is one minute of latitude per hour.
    const double hours = double(milliseconds) / 3600000.0;
    const double speed = speed_knots(m_seconds, m_phase);
    const double course = course_degrees(m_seconds, m_phase) * kPi / 180.0;
    const double lat = m_lat_minutes / 60.0 * kPi / 180.0;
    m_lat_minutes += speed * hours * std::cos(course);
    m_lon_minutes += speed * hours * std::sin(course) / std::cos(lat);
    m_seconds += double(milliseconds) / 1000.0;
}

void gps_route::apply(const std::string& sentence, gps_reading& reading) {
    if (sentence.empty() || sentence[0] != '$') {
        return;
    }
    // $GPRMC, time, status, lat, N/S, lon, E/W, speed, ...
    const std::vector<std::string> f = split_fields(sentence);
    if (f.size() < 8) {
        return;
    }
    if (f[2].empty() || f[2][0] != 'A') {
        reading.latitude = -9;
        reading.longitude = -9;
        return;
    }
    reading.latitude = reader_degrees(f[3]) * (!f[4].empty() && f[4][0] == 'S' ? -1 : 1);
    reading.longitude = reader_degrees(f[5]) * (!f[6].empty() && f[6][0] == 'W' ? -1 : 1);
    reading.speed = f[7].size() < 2 ? 0.0 : double(std::strtof(f[7].c_str(), nullptr));
}

std::string nmea_checksum(const std::string& body) {
    unsigned sum = 0;
    for (char c : body) {
        sum ^= uint8_t(c);
    }
    char text[8];
    std::snprintf(text, sizeof text, "*%02X", sum);
    return text;
}

}  // namespace zeb::gen
