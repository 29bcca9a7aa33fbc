/*
 * Builds the number, date, file name and XML texts of the export files without consulting the
 * locale. The functions keep no state and report no errors: a number that cannot be written
 * becomes "0", and a byte that xml_text does not pass becomes '?'.
 */
#include "export/text_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "recfile/trip_fix.h"

namespace zeb::exporting {

namespace {

// Pads but never cuts: 5 at width 2 gives "05", while 123 stays "123".
std::string padded(unsigned v, int width) {
    std::string s = std::to_string(v);
    return s.size() < size_t(width) ? std::string(size_t(width) - s.size(), '0') + s : s;
}

}  // namespace

std::string fixed_text(double value, int decimals) {
    if (!std::isfinite(value)) {
        return "0";
    }
    char buf[64];
    // to_chars ignores the locale. A value too long for the buffer, such as 1e80 with its 81
    // digits, reports an error and ends as "0".
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

std::string date_text(const calendar_time& t) {
    return padded(t.year, 4) + "-" + padded(t.month, 2) + "-" + padded(t.day, 2);
}

std::string time_text(const calendar_time& t) {
    return padded(t.hour, 2) + ":" + padded(t.minute, 2) + ":" + padded(t.second, 2);
}

bool is_valid_date_time(const calendar_time& t) {
    return is_real_date_time(t);
}

std::string file_name_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string xml_text(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += (c >= 0x20 && c < 0x7F) ? c : '?';
        }
    }
    return out;
}

}  // namespace zeb::exporting
