// The speed levels, the play list's neighbours and the read-out texts of the playback panel.

#include <gtest/gtest.h>

#include "app/play_list.h"
#include "app/readout_text.h"
#include "app/speed_levels.h"
#include "common/calendar.h"

namespace zeb {
namespace {

// Levels sit at multiples of ten and a position halfway between two goes to the lower one: 25
// snaps to 20, 26 to 30. The rows adjoin without gaps from -5 to 45, so a shifted boundary fails
// at the exact position named in the message.
TEST(SpeedLevels, EveryPositionSnapsToItsLevel) {
    struct row {
        int from, to;
        speed_level level;
    };
    const row rows[] = {
        {-5, 5, {0, -4}},  {6, 15, {10, -2}}, {16, 25, {20, 1}},
        {26, 35, {30, 2}}, {36, 45, {40, 4}},
    };
    for (const row& r : rows) {
        for (int p = r.from; p <= r.to; ++p)
            EXPECT_EQ(SnapSpeed(p), r.level) << p;
    }
}

// The end of the list, a file that is not in it and an empty list all give an empty string, so a
// caller cannot tell these cases apart by the result.
TEST(PlayList, NeighboursOfTheCurrentFile) {
    const QStringList list{u"/a"_qs, u"/b"_qs, u"/c"_qs};
    EXPECT_EQ(NextInPlayList(list, u"/a"_qs), u"/b");
    EXPECT_EQ(NextInPlayList(list, u"/b"_qs), u"/c");
    EXPECT_EQ(NextInPlayList(list, u"/c"_qs), u"");
    EXPECT_EQ(NextInPlayList(list, u"/x"_qs), u"");
    EXPECT_EQ(NextInPlayList({}, u"/a"_qs), u"");
    EXPECT_EQ(PreviousInPlayList(list, u"/c"_qs), u"/b");
    EXPECT_EQ(PreviousInPlayList(list, u"/a"_qs), u"");
    EXPECT_EQ(PreviousInPlayList(list, u"/x"_qs), u"");
    // The same file twice: forward from its first entry, backward from its last.
    const QStringList twice{u"/a"_qs, u"/b"_qs, u"/a"_qs, u"/c"_qs};
    // The entries chosen matter here: searching forward from the last "/a" would give "/c", and
    // backward from the first would give nothing.
    EXPECT_EQ(NextInPlayList(twice, u"/a"_qs), u"/b");
    EXPECT_EQ(PreviousInPlayList(twice, u"/a"_qs), u"/b");
    EXPECT_EQ(NextInPlayList(list, u"/A"_qs), u"") << "compared exactly";
}

calendar_time At(int year, int month, int day, int hour, int minute, int second) {
    return test_support::calendar_at(year, month, day, hour, minute, second);
}

TEST(Readouts, ElapsedTimeWithinTheDay) {
    const calendar_time start = At(2025, 6, 14, 23, 59, 30);
    EXPECT_EQ(ElapsedText(start, At(2025, 6, 14, 23, 59, 30)), u"00:00:00");
    // From 23:59:30 to 00:01:05 is 30 + 65 = 95 seconds, so midnight must not make the difference
    // negative.
    EXPECT_EQ(ElapsedText(start, At(2025, 6, 15, 0, 1, 5)), u"00:01:35");
    EXPECT_EQ(ElapsedText(start, At(2025, 6, 15, 2, 0, 0)), u"02:00:30");
    // A whole day and more: the hours count within their day.
    EXPECT_EQ(ElapsedText(start, At(2025, 6, 16, 0, 0, 30)), u"00:01:00");
    // 25 hours and 1 minute have passed; the full day is dropped and 01:01:00 remains.
    EXPECT_EQ(ElapsedText(start, At(2025, 6, 16, 1, 0, 30)), u"01:01:00");
    // Day 31 of June is taken as the 1st of July, as the system's calendar does.
    EXPECT_EQ(ElapsedText(At(2025, 6, 30, 12, 0, 0), At(2025, 6, 31, 12, 0, 1)), u"00:00:01");
}

TEST(Readouts, InvalidDateTimesLeaveTheElapsedTimeAlone) {
    const calendar_time good = At(2025, 6, 14, 12, 0, 0);
    // Each entry but the last has one field just out of range. Day 32 is refused in any month,
    // whereas day 31 of June above is accepted and carried over.
    for (const calendar_time& bad :
         {At(1899, 6, 14, 12, 0, 0), At(2025, 0, 14, 12, 0, 0), At(2025, 13, 14, 12, 0, 0),
          At(2025, 6, 0, 12, 0, 0), At(2025, 6, 32, 12, 0, 0), At(2025, 6, 14, 24, 0, 0),
          At(2025, 6, 14, 12, 60, 0), At(2025, 6, 14, 12, 0, 60), calendar_time{}}) {
        // A bad value at either end yields no text at all, which differs from a text of zero.
        EXPECT_FALSE(ElapsedText(good, bad));
        EXPECT_FALSE(ElapsedText(bad, good));
    }
}

TEST(Readouts, SpeedsPositionsAndGValues) {
    // The input fits knots: 10 × 1.852 = 18.52 km/h, shown to one decimal. Negative speeds are
    // shown as zero, while g values below keep their sign.
    EXPECT_EQ(KmhText(10), u"18.5");
    EXPECT_EQ(MphText(10), u"11.5");
    EXPECT_EQ(KmhText(0), u"0.0");
    EXPECT_EQ(KmhText(-3), u"0.0");
    EXPECT_EQ(MphText(-3), u"0.0");
    EXPECT_EQ(LatitudeText(37.5123), u"Latitude : 37.5123");
    EXPECT_EQ(LongitudeText(127.0456), u"Longitude : 127.0456");
    EXPECT_EQ(LatitudeText(-33.86), u"Latitude : -33.8600");
    // Without a position the label stays, with nothing after it.
    EXPECT_EQ(LatitudeText(std::nullopt), u"Latitude : ");
    EXPECT_EQ(LongitudeText(std::nullopt), u"Longitude : ");
    EXPECT_EQ(GValueText(-2048), u"-2048.0");
    EXPECT_EQ(GValueText(992), u"992.0");
}

}  // namespace
}  // namespace zeb
