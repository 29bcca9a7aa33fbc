/*
 * Turns calendar times and raw bytes into printable text. The two byte formatters differ in what
 * they accept: escape_text works byte by byte and keeps only ASCII, while json_string steps by
 * whole UTF-8 sequences, as measured by utf8_length. None of them keeps state between calls.
 */
#include "text_output.h"

#include <cstdio>

namespace zeb::cpd {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
size_t utf8_length(std::string_view s, size_t i) {
    auto byte = [&](size_t j) { return static_cast<unsigned char>(s[j]); };
    unsigned char c = byte(i);
    // The lead byte's high bits give the length; a stray continuation byte (0x80 to 0xBF) or 0xF8
    // and above gives 0.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
        return 0;
    }
    // Keeps the lead byte's payload bits, then each further byte adds six: E2 82 AC goes 0x2,
    // 0x82, 0x20AC.
    uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        cp = cp << 6 | (byte(i + k) & 0x3F);
    }
    // Smallest code point that needs each length. C0 80 decodes to 0, below 0x80, so this overlong
    // form is refused, as are surrogates.
    static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return n;
}

}  // namespace

std::string format_date_time(const calendar_time& t, bool with_ms) {
    char buf[48];
    if (with_ms) {
        std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.year, t.month, t.day,
                      t.hour, t.minute, t.second, t.milliseconds);
    } else {
        std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day,
                      t.hour, t.minute, t.second);
    }
    return buf;
}

std::string escape_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else {
            // Backslash, x, two digits and the terminator fill it exactly.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string json_string(std::string_view bytes) {
    std::string out = "\"";
    for (size_t i = 0; i < bytes.size();) {
        auto c = static_cast<unsigned char>(bytes[i]);
        size_t n = utf8_length(bytes, i);
        if (n == 0) {
            out += "\\ufffd";
            // Moves on by a single byte, so a valid sequence starting right after a bad byte is
            // still found.
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out.append(bytes.substr(i, n));
        }
        i += n;
    }
    out += '"';
    return out;
}

}  // namespace zeb::cpd
