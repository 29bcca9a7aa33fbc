// Annex B pictures to length-prefixed NAL units (in place or copied), and the avcC record.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "export/h264_samples.h"

namespace zeb::exporting {
namespace {

using bytes = std::vector<uint8_t>;

// Feeds hand-made H.264 pictures to length_prefixer and avc_configuration and compares the results
// byte for byte. A table of cases goes through convert, which either rewrites the picture where it
// lies or fills a separate buffer, and then through unit_bounds, whose offsets must rebuild the
// same converted picture. Two more tests vary the position and the length of units. The last one
// checks the configuration record built from a picture's parameter sets, and that it is empty when
// they are missing or cut short.
struct conversion_case {
    const char* what;
    bytes annexb;
    bytes prefixed;
    bool in_place;
};

TEST(LengthPrefixer, convertsEveryFormOfStartCodeAndKeepsTheUnitsBytes) {
    // A four-byte start code has the size of the length that replaces it, so only pictures made of
    // such codes and units, with nothing in between, convert in place. A three-byte code needs one
    // byte more: the third case grows from 18 to 19 bytes and must be copied.
    const std::vector<conversion_case> cases = {
        {"one unit behind a four-byte start code",
         {0, 0, 0, 1, 0x41, 0x9A, 0x02},
         {0, 0, 0, 3, 0x41, 0x9A, 0x02},
         true},
        {"four-byte start codes throughout",
         {0, 0, 0, 1, 0x67, 0x64, 0, 0, 0, 1, 0x68, 0xEE, 0, 0, 0, 1, 0x65, 0x88},
         {0, 0, 0, 2, 0x67, 0x64, 0, 0, 0, 2, 0x68, 0xEE, 0, 0, 0, 2, 0x65, 0x88},
         true},
        {"a three-byte start code after four-byte ones",
         {0, 0, 0, 1, 0x67, 0x64, 0, 0, 0, 1, 0x68, 0xEE, 0, 0, 1, 0x65, 0x88, 0x84},
         {0, 0, 0, 2, 0x67, 0x64, 0, 0, 0, 2, 0x68, 0xEE, 0, 0, 0, 3, 0x65, 0x88, 0x84},
         false},
        {"a three-byte start code first", {0, 0, 1, 0x41, 0x9A}, {0, 0, 0, 2, 0x41, 0x9A}, false},
        {"emulation prevention bytes stay in the unit",
         {0, 0, 0, 1, 0x41, 0, 0, 3, 1, 0, 0, 3, 0, 0x7F},
         {0, 0, 0, 10, 0x41, 0, 0, 3, 1, 0, 0, 3, 0, 0x7F},
         true},
        {"trailing zeros belong to no unit",
         {0, 0, 0, 1, 0x67, 0x64, 0, 0, 0, 0, 1, 0x68, 0xEE, 0, 0},
         {0, 0, 0, 2, 0x67, 0x64, 0, 0, 0, 2, 0x68, 0xEE},
         false},
        {"bytes before the first start code belong to no unit",
         {0xAB, 0, 0, 0, 1, 0x41, 0x9A},
         {0, 0, 0, 2, 0x41, 0x9A},
         false},
        {"an empty unit between start codes is dropped",
         {0, 0, 0, 1, 0, 0, 0, 1, 0x41, 0x9A},
         {0, 0, 0, 2, 0x41, 0x9A},
         false},
        {"no start code: no unit", {0x41, 0x9A, 0x00, 0x00, 0x02}, {}, false},
        {"empty", {}, {}, false},
    };
    for (const conversion_case& c : cases) {
        SCOPED_TRACE(c.what);
        length_prefixer p;
        // Works on a copy, because an in-place conversion overwrites the start codes and
        // unit_bounds below still needs the original picture.
        bytes data = c.annexb;
        bytes out = {0xEE};  // left over from an earlier picture
        const auto r = p.convert(data.data(), data.size(), out);
        EXPECT_EQ(r == length_prefixer::result::in_place, c.in_place);
        if (c.in_place) {
            EXPECT_EQ(data, c.prefixed);
        } else {
            // Also shows that the old 0xEE is discarded, even when the picture has no unit and the
            // result is empty.
            EXPECT_EQ(out, c.prefixed);
            EXPECT_EQ(data, c.annexb) << "copied: the input stays as it was";
        }
        // The units' bounds, found without a change, rebuild the converted picture.
        std::vector<uint32_t> bounds = {99};  // an earlier picture's
        // unit_bounds appends a begin and an end offset per unit and keeps what the vector held,
        // so the size stays odd behind the one old entry. It returns false when it finds no unit.
        EXPECT_EQ(p.unit_bounds(c.annexb.data(), c.annexb.size(), bounds), !c.prefixed.empty());
        ASSERT_EQ(bounds.size() % 2, 1u);
        EXPECT_EQ(bounds[0], 99u);
        bytes rebuilt;
        // Starts at 1 to pass over the old entry. The end offset is exclusive, so end minus begin
        // is the length, written with its high byte first.
        for (size_t i = 1; i < bounds.size(); i += 2) {
            ASSERT_LT(bounds[i], bounds[i + 1]);
            ASSERT_LE(bounds[i + 1], c.annexb.size());
            const size_t n = bounds[i + 1] - bounds[i];
            rebuilt.insert(rebuilt.end(),
                           {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
            rebuilt.insert(rebuilt.end(), c.annexb.begin() + long(bounds[i]),
                           c.annexb.begin() + long(bounds[i + 1]));
        }
        EXPECT_EQ(rebuilt, c.prefixed);
    }
}

// Start codes and escapes at every place within and across the search's blocks of sixteen.
TEST(LengthPrefixer, findsStartCodesWhereverTheyLie) {
    bytes picture;
    bytes want;
    for (size_t n = 1; n <= 40; ++n) {
        bytes unit(n, uint8_t(0x40 + n));
        // Five bytes is the shortest unit that keeps its first and last byte around the escape:
        // for n = 5 the zeros go to 1 and 2 and the 3 to index 3.
        if (n >= 5) {
            unit[n / 2 - 1] = 0;  // an escape: 00 00 03 is no start code
            unit[n / 2] = 0;
            unit[n / 2 + 1] = 3;
        }
        // Every third unit gets a three-byte start code, which forces the copied result. The
        // growing unit lengths shift the codes to different offsets within a block.
        const bool four = n % 3 != 0;
        picture.insert(picture.end(), {0, 0});
        if (four) {
            picture.push_back(0);
        }
        picture.push_back(1);
        picture.insert(picture.end(), unit.begin(), unit.end());
        // No unit is longer than 40 bytes, so its length fits the last of the four bytes.
        want.insert(want.end(), {0, 0, 0, uint8_t(n)});
        want.insert(want.end(), unit.begin(), unit.end());
    }
    length_prefixer p;
    bytes out;
    ASSERT_EQ(p.convert(picture.data(), picture.size(), out), length_prefixer::result::copied);
    EXPECT_EQ(out, want);
    std::vector<uint32_t> bounds;
    ASSERT_TRUE(p.unit_bounds(picture.data(), picture.size(), bounds));
    // Two offsets for each of the 40 units; an escape taken for a start code would add more.
    EXPECT_EQ(bounds.size(), 80u);
}

TEST(LengthPrefixer, lengthsAreBigEndianAndReachPastOneByte) {
    bytes data = {0, 0, 0, 1};
    // 0x1234 is 4660 bytes. The filler has no zeros, so no start code can arise inside the unit.
    data.resize(4 + 0x1234, 0x55);
    length_prefixer p;
    bytes out;
    ASSERT_EQ(p.convert(data.data(), data.size(), out), length_prefixer::result::in_place);
    EXPECT_EQ(bytes(data.begin(), data.begin() + 4), (bytes{0, 0, 0x12, 0x34}));
}

// The parts one after the other.
bytes joined(std::initializer_list<bytes> parts) {
    size_t size = 0;
    for (const bytes& part : parts)
        size += part.size();
    bytes out(size);
    size_t at = 0;
    for (const bytes& part : parts) {
        std::copy(part.begin(), part.end(), out.begin() + ptrdiff_t(at));
        at += part.size();
    }
    return out;
}

TEST(AvcConfiguration, fromTheParameterSetsOfAPicture) {
    // High profile (100), level 3.1; SPS payload: id 0, chroma 1 (4:2:0), depths 8 and 8:
    // ue(0) ue(1) ue(0) ue(0) = 1 010 1 1, then stop bits.
    const bytes sps = {0x67, 100, 0x00, 31, 0xAC, 0x80};
    const bytes pps = {0x68, 0xEE, 0x3C, 0x80};
    const bytes picture =
        joined({{0, 0, 0, 1}, sps, {0, 0, 0, 1}, pps, {0, 0, 1, 0x65, 0x88, 0x84}});
    // 0xFF holds the length size less one, 3, in its low two bits, and 0xE1 a count of one SPS in
    // its low five. The sizes 6 and 4 take two bytes each. 0xFD ends in chroma format 1, both 0xF8
    // in a depth of 8 less 8, and the final 0 counts no SPS extensions. The slice is left out.
    const bytes expected =
        joined({{1, 100, 0x00, 31, 0xFF, 0xE1, 0, 6}, sps, {1, 0, 4}, pps, {0xFD, 0xF8, 0xF8, 0}});
    EXPECT_EQ(avc_configuration(picture), expected);

    // Main profile (77): no chroma fields in the SPS, none in the record.
    bytes main = {0, 0, 0, 1, 0x67, 77, 0x40, 30, 0xF0, 0, 0, 0, 1, 0x68, 0xCE, 0x38, 0x80};
    EXPECT_EQ(avc_configuration(main),
              (bytes{1,    77, 0x40, 30, 0xFF, 0xE1, 0,    5,    0x67, 77,
                     0x40, 30, 0xF0, 1,  0,    4,    0x68, 0xCE, 0x38, 0x80}));

    EXPECT_TRUE(avc_configuration({0, 0, 0, 1, 0x65, 0x88}).empty()) << "no SPS or PPS";
    // The SPS ends after its level byte, where a High profile one would go on to its chroma
    // format, so no record is made.
    EXPECT_TRUE(avc_configuration({0, 0, 0, 1, 0x67, 100, 0, 31, 0, 0, 0, 1, 0x68, 0xEE}).empty())
        << "an SPS cut before its chroma format";
}

}  // namespace
}  // namespace zeb::exporting
