/*
 * Builds the byte forms of MP4 timed text: the track's setup and the length-prefixed sample that
 * clip_writer::caption makes of each text.
 */
#include "export/clip_writer.h"

#include <algorithm>
#include <string_view>

namespace zeb::exporting {

std::vector<uint8_t> timed_text_setup() {
    static const char kFont[] = "Sans-Serif";
    constexpr uint8_t kFontLength = sizeof kFont - 1;
    // The font table's whole size, its own size field included: 13 bytes and the 10 of the name
    // make 23.
    constexpr uint8_t kTableSize = 4 + 4 + 2 + 2 + 1 + kFontLength;
    std::vector<uint8_t> b = {
        0, 0,    0, 0,                             // display flags
        1, 0xFF,                                   // centred, at the bottom
        0, 0,    0, 0,                             // background
        0, 0,    0, 0,          0,   0,   0,   0,  // text box
        0, 0,    0, 0,          0,   1,   0,   18,  0xFF, 0xFF, 0xFF, 0xFF,  // style
        0, 0,    0, kTableSize, 'f', 't', 'a', 'b', 0,    1,    0,    1,    kFontLength};
    for (const char c : std::string_view(kFont, kFontLength)) {
        b.push_back(uint8_t(c));
    }
    return b;
}

std::string timed_text_sample(const std::string& text) {
    // Cut to what 16 bits can count; a text of 300 bytes gets the prefix 1, 44.
    const size_t n = std::min<size_t>(text.size(), 0xFFFF);
    std::string s;
    s += char(n >> 8);
    s += char(n & 0xFF);
    s.append(text, 0, n);
    return s;
}

}  // namespace zeb::exporting
