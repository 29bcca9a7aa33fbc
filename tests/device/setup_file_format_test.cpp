// The bytes of SETUP.CPD, CPD_TIME.CPD and CPD_FORMAT.CPD, compared with images written out by
// hand from the recorder's file layouts, and the rules for reading a settings file back.

#include <gtest/gtest.h>

#include "card_folder.h"
#include "device/setup_settings.h"

namespace zeb {
namespace {

using test::bytes;
using test::Padded;

// Compares the encoded setup, clock and format files byte by byte with expected images, and runs
// the setup decoder on hand-built files, some of them cut short or overlong. The setup tests work
// in both directions: single fields into bytes, bytes into fields, then encode, decode and encode
// again to show that nothing is lost. The clock tests also cover refusal, because that encoder
// yields an optional. Images are turned into plain byte vectors here so that they can be compared
// with the expected ones.
bytes Of(std::span<const std::uint8_t> span) {
    return bytes(span.begin(), span.end());
}

TEST(SetupFile, FactorySettingsEncodeToTheHandMadeImage) {
    EXPECT_EQ(Of(EncodeSetupFile(FactorySettings(3))), test::FactorySetupFile(0x03));
    EXPECT_EQ(Of(EncodeSetupFile(FactorySettings(1))), test::FactorySetupFile(0x01));
}

TEST(SetupFile, EveryFieldLandsAtItsOffsetMaskedToItsWidth) {
    // Every field is overwritten below, most of them with bits above their width, so a missing
    // mask or two swapped fields changes the image.
    setup_settings s;
    s.resolution = 0xFF;  // 1 bit
    s.quality = 0xFA;     // 3 bits -> 2
    s.frameRate = 0xEF;   // 5 bits -> 15
    // The three sensitivities and backupFile use their whole byte, so 0x84 and 0xC7 must come out
    // unchanged while their neighbours are cut down.
    s.sensitivityX = 0x84;
    s.sensitivityY = 0x09;
    s.sensitivityZ = 0xFF;
    s.eventAlarm = 0x02;   // 1 bit -> 0
    s.buttonSound = 0x03;  // -> 1
    s.audioRecording = 0;
    s.reserved = 0x06;  // 2 bits -> 2
    s.videoStandard = 0x11;
    s.backupFile = 0xC7;
    // The header fills bytes 0 to 19 and the twelve fields follow at 20 to 31 in declaration
    // order. Two masks traced: 0xEF & 0x1F gives 0x0F at byte 22, and 0x06 & 0x03 gives 0x02 at
    // byte 29.
    const bytes expected = Padded({0x01, 0x00, 0xFE, 0xFF, 0x04, 0,    0,    0,    0,    0,    0,
                                   0,    0,    0,    0,    0,    0xFE, 0xDC, 0x12, 0x36, 0x01, 0x02,
                                   0x0F, 0x84, 0x09, 0xFF, 0x00, 0x01, 0x00, 0x02, 0x01, 0xC7},
                                  2048);
    EXPECT_EQ(Of(EncodeSetupFile(s)), expected);
}

TEST(SetupFile, AnUnreadRecordHoldsAllOnes) {
    const setup_settings s;
    const auto image = EncodeSetupFile(s);
    // With all ones in the record, each byte shows the mask of its field: 0x07 for three bits,
    // 0x1F for five, 0xFF for a full byte.
    const bytes fields(image.begin() + 20, image.begin() + 32);
    EXPECT_EQ(fields,
              (bytes{0x01, 0x07, 0x1F, 0xFF, 0xFF, 0xFF, 0x01, 0x01, 0x01, 0x03, 0x01, 0xFF}));
}

TEST(SetupFile, ReadingTakesTheFieldsByTheirMasks) {
    struct read_case {
        const char* what;
        bytes file;
        setup_settings expected;
    };
    // Builds the expected record from values in file order. Fields left out of the list become 0,
    // which has to be set explicitly because a fresh record holds ones.
    const auto settings = [](std::initializer_list<int> f) {
        const std::vector<int> v(f);
        setup_settings s;
        // The order here must stay that of bytes 20 to 31, since the loop pairs the nth number
        // with the nth pointer.
        std::uint8_t* fields[] = {&s.resolution,   &s.quality,       &s.frameRate,
                                  &s.sensitivityX, &s.sensitivityY,  &s.sensitivityZ,
                                  &s.eventAlarm,   &s.buttonSound,   &s.audioRecording,
                                  &s.reserved,     &s.videoStandard, &s.backupFile};
        for (std::size_t i = 0; i < 12; ++i)
            *fields[i] = static_cast<std::uint8_t>(i < v.size() ? v[i] : 0);
        return s;
    };
    // Exactly 20 bytes, so whatever is appended starts at the first field.
    const bytes header = {0x01, 0x00, 0xFE, 0xFF, 0x04, 0, 0,    0,    0,    0,
                          0,    0,    0,    0,    0,    0, 0xFE, 0xDC, 0x12, 0x36};
    // The total decides where the file ends. Four fields with a total of 24 leave no padding, so
    // the decoder meets the end of the file right after sensitivityX.
    const auto withFields = [&](bytes fields, std::size_t total) {
        bytes b = header;
        b.insert(b.end(), fields.begin(), fields.end());
        return Padded(b, total);
    };
    // Masks are applied on reading too: 0x3E is 62, and 62 & 0x1F gives 30; 0xFD & 0x03 gives 1.
    // The decoder reports no error for a short, empty or wrongly headed file; it returns a record
    // with 0 for each field the file doesn't reach.
    const read_case cases[] = {
        {"factory file", test::FactorySetupFile(), settings({0, 5, 30, 5, 5, 7, 1, 1, 1, 3, 0, 3})},
        {"frame rate 0x3E keeps its low five bits",
         withFields({0, 5, 0x3E, 5, 5, 7, 1, 1, 1, 3, 0, 3}, 2048),
         settings({0, 5, 30, 5, 5, 7, 1, 1, 1, 3, 0, 3})},
        {"high bits of every narrow field are dropped",
         withFields({0xFE, 0xFB, 0xE5, 0xFF, 0x80, 0x00, 0xFE, 0x03, 0x10, 0xFD, 0xF2, 0xFF}, 2048),
         settings({0, 3, 5, 255, 128, 0, 0, 1, 0, 1, 0, 255})},
        {"short file: the missing fields are 0", withFields({0, 5, 10, 9}, 24),
         settings({0, 5, 10, 9})},
        {"file ending before the fields", bytes(header.begin(), header.begin() + 20), settings({})},
        {"empty file", bytes{}, settings({})},
        {"wrong header is not checked",
         Padded({0xDE, 0xAD, 0xBE, 0xEF, 0x09, 0,    0,    0,    0,    0,    0,
                 0,    0,    0,    0,    0,    0,    0,    0,    0,    0x01, 0x02,
                 0x0F, 0x04, 0x04, 0x06, 0x00, 0x00, 0x00, 0x00, 0x01, 0x07},
                2048),
         settings({1, 2, 15, 4, 4, 6, 0, 0, 0, 0, 1, 7})},
        {"long file: only the fields count",
         withFields({0, 1, 15, 6, 7, 8, 0, 1, 0, 2, 1, 5}, 9000),
         settings({0, 1, 15, 6, 7, 8, 0, 1, 0, 2, 1, 5})},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeSetupFile(c.file), c.expected);
    }
}

TEST(SetupFile, RoundTripsKeepEveryValueWithinItsWidth) {
    // Each value fits its field's width. A 0xFF in the one-bit resolution would come back as 1 and
    // break the equality below.
    setup_settings odd;
    odd.resolution = 1;
    odd.quality = 1;
    odd.frameRate = 5;
    odd.sensitivityX = 9;
    odd.sensitivityY = 4;
    odd.sensitivityZ = 11;
    odd.eventAlarm = 0;
    odd.buttonSound = 0;
    odd.audioRecording = 0;
    odd.reserved = 0;
    odd.videoStandard = 1;
    odd.backupFile = 7;
    for (const setup_settings& s :
         {FactorySettings(3), FactorySettings(0), odd, setup_settings{}}) {
        const auto image = EncodeSetupFile(s);
        EXPECT_EQ(DecodeSetupFile(image), s);
        // Comparing images as well as records shows that what the decoder keeps is enough to
        // rebuild the entire file, header and padding included.
        EXPECT_EQ(EncodeSetupFile(DecodeSetupFile(image)), image);
    }
}

TEST(ClockFile, HoldsTheLocalTimeAfterTheHeader) {
    const auto image = EncodeClockFile({2009, 3, 7, 14, 5, 9});
    // The encoder can refuse a time, so the optional must be checked before it is dereferenced.
    ASSERT_TRUE(image);
    // Six bytes follow the 16-byte header: year minus 2000, month, day, hour, minute, second. Here
    // 2009 becomes 0x09 and hour 14 becomes 0x0E.
    EXPECT_EQ(Of(*image),
              (bytes{0x01, 0x00, 0xFE, 0xFF, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                     0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x03, 0x07, 0x0E, 0x05, 0x09}));
}

TEST(ClockFile, TheYearByteCoversExactly2000To2255) {
    struct year_case {
        local_clock_time time;
        // An int rather than a byte, so that -1 stays distinct from the valid year byte 0xFF.
        int yearByte;  // -1: refused
    };
    // 2255 - 2000 is 255, the largest value a byte holds; 1999 would need -1 and 2256 would need
    // 256, so both are refused instead of wrapping. A month, day, hour, minute or second out of
    // range refuses the whole time as well, including a second of 60.
    const year_case cases[] = {
        {{2000, 1, 1, 0, 0, 0}, 0x00},     {{2255, 12, 31, 23, 59, 59}, 0xFF},
        {{2024, 2, 29, 12, 30, 45}, 0x18}, {{1999, 12, 31, 23, 59, 59}, -1},
        {{1970, 1, 1, 0, 0, 0}, -1},       {{2256, 1, 1, 0, 0, 0}, -1},
        {{2010, 0, 1, 0, 0, 0}, -1},       {{2010, 13, 1, 0, 0, 0}, -1},
        {{2010, 1, 0, 0, 0, 0}, -1},       {{2010, 1, 32, 0, 0, 0}, -1},
        {{2010, 1, 1, 24, 0, 0}, -1},      {{2010, 1, 1, 0, 60, 0}, -1},
        {{2010, 1, 1, 0, 0, 60}, -1},      {{2010, 1, 1, -1, 0, 0}, -1},
    };
    for (const year_case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.time.year << "-" << c.time.month << "-" << c.time.day << " "
                     << c.time.hour << ":" << c.time.minute << ":" << c.time.second);
        const auto image = EncodeClockFile(c.time);
        // A mismatch ends the test here, so the cases after it don't run.
        ASSERT_EQ(image.has_value(), c.yearByte >= 0);
        if (image) {
            EXPECT_EQ((*image)[16], c.yearByte);
            EXPECT_EQ((*image)[17], c.time.month);
            EXPECT_EQ((*image)[21], c.time.second);
        }
    }
}

TEST(FormatFile, IsTheHeaderOfKindSix) {
    EXPECT_EQ(Of(EncodeFormatFile()), test::FormatFile());
}

}  // namespace
}  // namespace zeb
