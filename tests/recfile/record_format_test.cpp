/*
 * Checks the functions that turn raw recording bytes into values: packed dates, frame times,
 * sector rounding, record headers and GPS text. No file is opened; each test passes literal bytes
 * or text and compares the result. Stamps with fields outside the calendar come from make_stamp(),
 * since real header bytes can hold such values too. The GPS tests go through parsed(), which
 * starts from known earlier values, so they show which values a sentence replaces and which it
 * leaves alone.
 */
#include "recfile/record_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/calendar.h"

namespace zeb {
namespace {

// Builds a stamp with one byte each for year, month, day, hour, minute and second from the top
// down, and 16 bits of milliseconds. Nothing is masked, so a field above 255 would spill into its
// neighbour.
packed_stamp make_stamp(int year2000, int month, int day, int hour, int minute, int second,
                        int ms = 0) {
    // Each value is widened before the shift, because shifting an int by 32 bits or more is
    // undefined.
    return packed_stamp(year2000) << 56 | packed_stamp(month) << 48 | packed_stamp(day) << 40 |
           packed_stamp(hour) << 32 | packed_stamp(minute) << 24 | packed_stamp(second) << 16 |
           packed_stamp(ms);
}

using test_support::calendar_at;

TEST(PackedStamp, PacksIndexBytesWithZeroMilliseconds) {
    const uint8_t bytes[6] = {25, 6, 14, 8, 30, 5};
    // Read in byte pairs this is 0x19 = 25, 06, 0x0E = 14, 08, 0x1E = 30, 05, then 16 zero bits
    // for the milliseconds.
    EXPECT_EQ(pack_stamp(bytes), 0x19060E081E050000ull);
    EXPECT_EQ(unpack_stamp(pack_stamp(bytes)), calendar_at(2025, 6, 14, 8, 30, 5, 0));
}

TEST(PackedStamp, ZeroUnpacksToAllZeros) {
    // Month 0 is outside the calendar, so even the year stays 0 and does not become 2000.
    EXPECT_EQ(unpack_stamp(0), calendar_time{});
}

struct carry_case {
    packed_stamp stamp;
    calendar_time expected;
};

TEST(PackedStamp, UnpackingCarriesInClockOrder) {
    // For hour 255 on 31 January, 255 = 10 * 24 + 15 gives day 41 at 15:00, and less the 31 days
    // of January that is 10 February. Year bytes 0 and 100 test the century rule: 2000 has a 29
    // February, 2100 does not.
    const std::vector<carry_case> cases = {
        {make_stamp(25, 6, 14, 8, 30, 5, 1500), calendar_at(2025, 6, 14, 8, 30, 6, 500)},
        {make_stamp(25, 6, 14, 8, 30, 75), calendar_at(2025, 6, 14, 8, 31, 15, 0)},
        {make_stamp(25, 6, 14, 8, 61, 0), calendar_at(2025, 6, 14, 9, 1, 0, 0)},
        {make_stamp(25, 6, 14, 24, 0, 0), calendar_at(2025, 6, 15, 0, 0, 0, 0)},
        {make_stamp(25, 6, 31, 0, 0, 0), calendar_at(2025, 7, 1, 0, 0, 0, 0)},
        {make_stamp(24, 2, 29, 0, 0, 0), calendar_at(2024, 2, 29, 0, 0, 0, 0)},
        {make_stamp(25, 2, 29, 0, 0, 0), calendar_at(2025, 3, 1, 0, 0, 0, 0)},
        {make_stamp(0, 2, 29, 0, 0, 0), calendar_at(2000, 2, 29, 0, 0, 0, 0)},
        {make_stamp(100, 2, 29, 0, 0, 0), calendar_at(2100, 3, 1, 0, 0, 0, 0)},
        // One millisecond too many ripples through every field into the next year.
        {make_stamp(25, 12, 31, 23, 59, 59, 1000), calendar_at(2026, 1, 1, 0, 0, 0, 0)},
        // Carried hours push the day past two month ends.
        {make_stamp(25, 1, 31, 255, 0, 0), calendar_at(2025, 2, 10, 15, 0, 0, 0)},
        {make_stamp(25, 12, 255, 0, 0, 0), calendar_at(2026, 8, 12, 0, 0, 0, 0)},
    };
    for (const carry_case& c : cases) {
        EXPECT_EQ(unpack_stamp(c.stamp), c.expected) << std::hex << c.stamp;
    }
}

TEST(PackedStamp, MonthOutsideCalendarIsNotNormalised) {
    for (int month : {0, 13, 255}) {
        calendar_time t = unpack_stamp(make_stamp(25, month, 40, 30, 75, 99, 2000));
        // With an unusable month no field is carried: day 40 and second 99 come back unchanged,
        // and the year reads 0 instead of 2025.
        EXPECT_EQ(t, calendar_at(0, month, 40, 30, 75, 99, 2000)) << month;
    }
}

TEST(FrameTimestamp, AddsWholeFrameIntervals) {
    struct row {
        int rate, k;
        int64_t expected;
    };
    // The interval is rounded down before it is multiplied: at rate 15 it is 66 ms, so frame 14
    // falls at 1000 + 924 = 1924 and not at 1933. Rate 255 gives 3 ms. Rate 0 adds nothing and
    // must not divide.
    for (row r : {row{15, 0, 1000}, row{15, 1, 1066}, row{15, 14, 1000 + 66 * 14},
                  row{30, 29, 1000 + 33 * 29}, row{5, 3, 1600}, row{10, 9, 1900}, row{0, 7, 1000},
                  row{255, 4, 1012}}) {
        EXPECT_EQ(frame_timestamp(1000, r.k, r.rate), r.expected) << r.rate << " " << r.k;
    }
    EXPECT_EQ(frame_timestamp(0xFFFFFFFFu, 1, 30), 0xFFFFFFFFll + 33);  // no 32-bit wrap
}

TEST(NextSectorAfter, IsStrictlyGreaterBoundary) {
    EXPECT_EQ(next_sector_after(0), 2048);
    EXPECT_EQ(next_sector_after(2047), 2048);
    EXPECT_EQ(next_sector_after(2048), 4096);
    // Rounding goes down for negative offsets as well; plain integer division would truncate -1 /
    // 2048 to 0 and yield 2048. At the top of the range the result stays at the maximum instead of
    // overflowing.
    EXPECT_EQ(next_sector_after(-1), 0);
    EXPECT_EQ(next_sector_after(-2048), 0);
    EXPECT_EQ(next_sector_after(std::numeric_limits<int64_t>::max()),
              std::numeric_limits<int64_t>::max());
}

TEST(RecordHeaders, IndexFieldsAndGpsFieldWithoutTerminator) {
    // The bytes not listed start as zero, so only the positions filled below can produce a value.
    uint8_t p[kIndexHeaderSize] = {0x34, 0x12, 0xDC, 0xFE};
    p[12] = 1;
    p[13] = 29;
    p[14] = 15;
    const uint8_t date[7] = {25, 12, 31, 23, 59, 58, 77};
    std::memcpy(p + 16, date, 7);
    p[28] = 0x10;
    p[29] = 0x27;                             // 10000 ms
    std::memset(p + 32, 'X', kGpsFieldSize);  // no NUL inside the field
    p[117] = 200;
    index_header h = parse_index_header(p);
    EXPECT_EQ(h.picture_size_flag, 1);
    EXPECT_EQ(h.group_length, 29);
    EXPECT_EQ(h.frame_rate, 15);
    EXPECT_EQ(h.date_time, calendar_at(2025, 12, 31, 23, 59, 58, 77));
    EXPECT_EQ(h.timestamp, 10000u);
    // Works only if the parsed text carries its own terminator, as the field in the record has
    // none.
    EXPECT_EQ(std::string(h.gps_text), std::string(kGpsFieldSize, 'X'));
    EXPECT_EQ(h.extra, 200);
    // The seventh date byte, 77, appears as milliseconds in date_time but is left out of the
    // stamp.
    EXPECT_EQ(h.stamp, make_stamp(25, 12, 31, 23, 59, 58));
}

TEST(RecordHeaders, FrameAndSoundFields) {
    // The size bytes 00 00 50 00 are little-endian 0x500000, or 5242880, exactly the buffer size
    // and still usable. Setting the lowest byte to 1 below makes it one byte too large.
    uint8_t f[kFrameHeaderSize] = {0x31, 0x12, 0xDC, 0xFE, 0x00, 0x00, 0x50, 0x00, 9, 128, 64, 255};
    frame_header fh = parse_frame_header(f);
    EXPECT_TRUE(fh.key);
    EXPECT_EQ(fh.payload_size, kReadBufferSize);
    EXPECT_TRUE(frame_is_usable(fh));
    EXPECT_EQ(fh.g_x, 128);
    EXPECT_EQ(fh.g_y, 64);
    EXPECT_EQ(fh.g_z, 255);
    f[0] = 0x32;
    f[4] = 1;
    fh = parse_frame_header(f);
    EXPECT_FALSE(fh.key);
    EXPECT_FALSE(frame_is_usable(fh));

    uint8_t s[kSoundHeaderSize] = {0x35, 0x12, 0xDC, 0xFE};
    s[16] = 26;
    s[17] = 1;
    s[18] = 2;
    s[24] = 0x40;
    s[25] = 0x42;
    s[26] = 0x0F;  // 1000000 ms
    sound_header sh = parse_sound_header(s);
    EXPECT_EQ(sh.timestamp, 1000000u);
    EXPECT_EQ(sh.date_time.year, 2026);
    EXPECT_EQ(sh.date_time.day, 2);
}

// --- GPS text ---

gps_values parsed(const std::string& text, gps_values before = {1, 2, 7}) {
    // The parameter is a copy, so it serves as both the earlier state and the result. The defaults
    // 1, 2 and 7 are distinct, which makes an untouched value easy to recognise.
    parse_gps_text(text.c_str(), before);
    return before;
}

TEST(GpsText, RmcGivesSignedDegreesAndKnots) {
    gps_values v = parsed("$GPRMC,123519,A,3731.5000,N,12658.1234,E,12.5,084.4,230394,,*6A");
    // The text holds degrees times 100 plus minutes: 3731.5 is 37 + 31.5 / 60 = 37.525. Longitude
    // gets a wider tolerance because floats near 12658 lie about 0.001 minutes apart.
    EXPECT_NEAR(v.latitude, 37.525, 1e-5);
    EXPECT_NEAR(v.longitude, 126.968723, 1e-4);
    EXPECT_NEAR(v.speed, 12.5, 1e-6);
    v = parsed("$GPRMC,123519,A,3731.5000,S,12658.1234,W,0.75,084.4,230394,,*6A");
    EXPECT_NEAR(v.latitude, -37.525, 1e-5);
    EXPECT_NEAR(v.longitude, -126.968723, 1e-4);
    EXPECT_NEAR(v.speed, 0.75, 1e-6);
}

TEST(GpsText, ComputedInSinglePrecision) {
    gps_values v = parsed("$GPRMC,1,A,3731.5000,N,12658.1234,E,1.0,");
    // The expected value repeats the calculation in float and is compared exactly, so a parser
    // working in double would fail here.
    float lat = 37.0f + (3731.5f - 3700.0f) / 60.0f;
    EXPECT_EQ(v.latitude, double(lat));
}

TEST(GpsText, StatusOtherThanAClearsPositionKeepsSpeed) {
    for (const char* text : {"$GPRMC,123519,V,3731.5000,N,12658.1234,E,12.5,084.4",
                             "$GPRMC,123519,,3731.5000,N", "$GPRMC"}) {
        gps_values v = parsed(text);
        // The value -9 marks a cleared position. Speed keeps the earlier 7, although the first
        // text has a speed field of 12.5.
        EXPECT_EQ(v.latitude, -9) << text;
        EXPECT_EQ(v.longitude, -9) << text;
        EXPECT_EQ(v.speed, 7) << text;
    }
}

TEST(GpsText, ShortFieldsReadAsZero) {
    gps_values v = parsed("$GPRMC,123519,A,,N,12658.1234,E,5,084.4");
    EXPECT_EQ(v.latitude, 0);
    EXPECT_NEAR(v.longitude, 126.968723, 1e-4);
    EXPECT_EQ(v.speed, 0);  // a one-character speed field counts as empty
    v = parsed("$GPRMC,123519,A,3,N,1,E,,");
    EXPECT_EQ(v.latitude, 0);
    EXPECT_EQ(v.longitude, 0);
}

TEST(GpsText, NonNumbersReadAsZero) {
    // C number parsing accepts inf and nan, and 1e99 exceeds the float range, yet none of them may
    // reach the caller as a non-finite value.
    gps_values v = parsed("$GPRMC,1,A,inf,N,nan,E,1e99,");
    EXPECT_EQ(v.latitude, 0);
    EXPECT_EQ(v.longitude, 0);
    EXPECT_EQ(v.speed, 0);
}

TEST(GpsText, NumbersAreReadWithTheCLibrarysPrefixRules) {
    // Leading white space and one sign are accepted; a second sign makes the field no number.
    struct row {
        const char* speed;
        double expected;
    };
    for (row r : {row{"12.5", 12.5}, row{" +12.5", 12.5}, row{"\t12.5", 12.5}, row{"-12.5", -12.5},
                  row{"+-12.5", 0}, row{"++12.5", 0}, row{"-+12.5", 0}, row{"+ 12.5", 0},
                  row{"12.5abc", 12.5}}) {
        gps_values v = parsed(std::string("$GPRMC,1,A,3731.5,N,12658.1,E,") + r.speed + ",");
        EXPECT_EQ(v.speed, r.expected) << r.speed;
    }
}

TEST(GpsText, DegreesOfTheLargestFloatReadAsZero) {
    // "34028235e31" fits the 11 characters of longitude and reads as the largest float; the
    // minutes part 100 * (v / 100) then overflows.
    gps_values v = parsed("$GPRMC,1,A,12,N,34028235e31,E,1,");
    EXPECT_EQ(v.longitude, 0);
    // The text "12" is 0 degrees and 12 minutes, and 12 / 60 = 0.2.
    EXPECT_NEAR(v.latitude, 0.2, 1e-6);  // the other fields still count
}

TEST(GpsText, OverlongFieldIsCutAndLaterFieldsStayInPlace) {
    gps_values v = parsed("$GPRMC,123519123519123,A,3731.5000999999,S,12658.1234,W,3.5,");
    EXPECT_NEAR(v.latitude, -(37 + 31.5 / 60), 1e-4);  // "3731.50009"
    EXPECT_NEAR(v.longitude, -126.968723, 1e-4);
    EXPECT_NEAR(v.speed, 3.5, 1e-6);
}

TEST(GpsText, OnlyTheFirst99CharactersCount) {
    // The prefix takes 7 characters and the digits 85, so the status is at 93 and the latitude
    // starts at 95. Only "3731" is left of it, giving 37 + 31 / 60 without the half minute.
    std::string text = "$GPRMC," + std::string(85, '1') + ",A,3731.5000,N";
    ASSERT_EQ(text.find("3731"), 95u);  // characters 95-98 are the last ones looked at
    gps_values v = parsed(text);
    EXPECT_NEAR(v.latitude, 37 + 31.0 / 60, 1e-4);
}

TEST(GpsText, OtherSentencesByNameLetters) {
    const gps_values before{1, 2, 7};
    struct row {
        const char* text;
        bool cleared;
    };
    for (row r : {row{"$GPGGA,123519,3731.5,N", false}, row{"$GPGSA,A,3", false},
                  row{"$GPGLL,3731.5,N", false}, row{"$GPVTG,054.7,T", true},
                  row{"$GPXXA,1", false}, row{"$GP", true}, row{"$GPR,MC", true}}) {
        gps_values v = parsed(r.text, before);
        EXPECT_EQ(v.latitude, r.cleared ? -9 : 1) << r.text;
        EXPECT_EQ(v.longitude, r.cleared ? -9 : 2) << r.text;
        EXPECT_EQ(v.speed, 7) << r.text;
    }
}

TEST(GpsText, TextWithoutDollarChangesNothing) {
    // The dollar sign must be the very first character: behind a space even a V status does not
    // clear the position.
    for (const char* text : {"", "GPRMC,1,A,3731.5,N", " $GPRMC,1,V"}) {
        gps_values v = parsed(text);
        EXPECT_EQ(v.latitude, 1) << text;
        EXPECT_EQ(v.longitude, 2) << text;
        EXPECT_EQ(v.speed, 7) << text;
    }
}

}  // namespace
}  // namespace zeb
