// The overlay's texts and layout as pure functions: G values and their column offsets, the
// position lines and when they show, the speed text, and the values the position message carries.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "display/overlay_text.h"
#include "recfile/telemetry_units.h"

namespace zeb {
namespace {

// Checks the functions that turn telemetry into overlay text and pixel positions, without a window
// or a picture. The first tests take the formatting, visibility and column rules one at a time,
// mostly at the values where the result changes. The last test feeds a full set of values to
// BuildOverlayItems and expects those same texts and offsets combined into one ordered list. NaN,
// infinity and huge numbers stand for garbled telemetry, which must still give bounded results.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The low byte is a signed 8-bit sample worth 16 milli-g per step: 0xF0 is -16, giving -256.0, and
// 0x7F is 127, giving 2032.0. These products are exact in a double, so plain equality is enough.
TEST(OverlayText, gSamplesBecomeMilliGWithTheirColumnOffset) {
    const struct {
        int raw;
        double milli_g;
        int offset;
        const char* text;
    } cases[] = {
        {0xF0, -256.0, 7, "-256.0 "},   {0x10, 256.0, 11, "256.0 "},    {0x00, 0.0, 25, "0.0 "},
        {0x80, -2048.0, 0, "-2048.0 "}, {0x7F, 2032.0, 4, "2032.0 "},   {0xFF, -16.0, 14, "-16.0 "},
        {0x01, 16.0, 18, "16.0 "},      {0x1FF0, -256.0, 7, "-256.0 "},  // only the low byte counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        const double v = GRawToMilliG(c.raw);
        EXPECT_EQ(v, c.milli_g);
        EXPECT_EQ(GValueOffset(v), c.offset);
        EXPECT_EQ(FormatGValue(v), QString::fromLatin1(c.text));
    }
}

// Longer numbers start further left. Each extra digit takes 7 pixels off the offset and a minus
// sign takes 4: 0 starts at 25, 10 at 18, and -10 at 14. The lower magnitude of each step belongs
// to the longer text, so 100 already has 11 while 99.9 still has 18.
TEST(OverlayText, columnOffsetsChangeExactlyAtTheMagnitudeSteps) {
    const struct {
        double v;
        int offset;
    } cases[] = {{-1000, 0}, {-999.9, 7}, {-100, 7},   {-99.9, 14}, {-10, 14},
                 {-9.9, 21}, {-0.1, 21},  {0, 25},     {9.9, 25},   {10, 18},
                 {99.9, 18}, {100, 11},   {999.9, 11}, {1000, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(GValueOffset(c.v), c.offset) << c.v;
}

// Each part is cut toward zero and the remainder is multiplied by 60. For -33.8688 that leaves
// -0.8688 degrees, or -52.128 minutes, then -0.128 minutes, or -7.68 seconds, printed as -33, -52
// and -7. The sign stays on every nonzero part, and single digits are padded with a space.
TEST(OverlayText, coordinatesInDegreesMinutesSecondsTruncatedTowardZero) {
    const struct {
        double degrees;
        const char* text;
    } cases[] = {
        {37.5, " = 37\u00B030' 0\""},
        {-0.5, " = 0\u00B0-30' 0\""},  // degrees truncate to 0, the sign moves to the minutes
        {127.0345, " = 127\u00B0 2' 4\""},
        {-33.8688, " = -33\u00B0-52'-7\""},
        {5.0, " = 5\u00B0 0' 0\""},
        // Minutes with a fraction of at least one half are truncated, not rounded.
        {37.529167, " = 37\u00B031'45\""},
        {-122.4595, " = -122\u00B0-27'-34\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatCoordinate(c.degrees), QString::fromUtf8(c.text)) << c.degrees;
}

// Either coordinate being exactly 0 or -9 hides both lines, even if the other is usable; -9.01 is
// an ordinary latitude again. Values that aren't finite or lie outside the range of degrees hide
// them too.
TEST(OverlayText, positionLinesOnlyWithAFix) {
    const struct {
        double lat, lon;
        bool shown;
    } cases[] = {
        {37.5, 127.0, true},  {-33.9, -70.6, true}, {0, 127.0, false},     {37.5, 0, false},
        {-9.0, 127.0, false}, {37.5, -9.0, false},  {-9.0, -9.0, false},   {-9.01, 127.0, true},
        {kNaN, 127.0, false}, {37.5, kInf, false},  {1e300, 127.0, false}, {37.5, -180.5, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PositionShown(c.lat, c.lon), c.shown) << c.lat << ", " << c.lon;
}

TEST(OverlayText, speedAboveOneKnotInWholeKnots) {
    const struct {
        double knots;
        bool shown;
        const char* text;
    } cases[] = {
        {1.0, false, "1.9km/h 1.2m/h"},  {1.9, true, "1.9km/h 1.2m/h"},
        {2.5, true, "3.7km/h 2.3m/h"},   {100.99, true, "185.2km/h 115.1m/h"},
        {0, false, "0.0km/h 0.0m/h"},    {-5, false, "0.0km/h 0.0m/h"},
        {kNaN, false, "0.0km/h 0.0m/h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.knots);
        EXPECT_EQ(SpeedShown(c.knots), c.shown);
        EXPECT_EQ(FormatSpeed(c.knots), QString::fromLatin1(c.text));
    }
    // A garbled huge speed is clamped instead of overflowing the whole-knot cast.
    EXPECT_TRUE(FormatSpeed(1e30).endsWith(QStringLiteral("m/h")));
    // Printed in full, 1e30 knots would need over 30 digits for each unit, so the length shows
    // that the clamp took effect.
    EXPECT_LT(FormatSpeed(1e30).size(), 40);
}

// Degrees times 10000, cut toward zero: -33.86889 gives -338688, not -338689. Finite values out of
// range stop at 180 degrees of either sign, while NaN and infinity become -90000, the value for -9
// degrees.
TEST(OverlayText, positionMessageValuesAreTruncatedTenThousandths) {
    const struct {
        double degrees;
        intptr_t value;
    } cases[] = {{37.5, 375000},  {-0.5, -5000},     {127.03459, 1270345}, {-33.86889, -338688},
                 {0, 0},          {-9.0, -90000},    {kNaN, -90000},       {1e300, 1800000},
                 {-kInf, -90000}, {-1e300, -1800000}};
    for (const auto& c : cases)
        EXPECT_EQ(CoordinateMessageValue(c.degrees), c.value) << c.degrees;
}

TEST(OverlayText, itemsInDrawingOrderAtTheirPositions) {
    overlay_values v;
    v.date_text = QStringLiteral("5/4/2024 Sat");
    v.time_text = QStringLiteral("02:14:10 PM");
    v.latitude = 37.5;
    v.longitude = -0.5;
    v.g_x = -256;
    v.g_y = 256;
    v.g_z = 0;
    v.speed = 2.5;
    // The G columns begin at x 400, 470 and 540, and each value is shifted by its own offset: 400
    // + 7, 470 + 11, 540 + 25. Text lines are 16 pixels apart, starting at 6. The comparison
    // covers the order as well as the content.
    const std::vector<overlay_item> expected = {
        {v.date_text, 5, 6},
        {v.time_text, 5, 22},
        {QString::fromUtf8("Latitude = 37\u00B030' 0\""), 5, 38},
        {QString::fromUtf8("Longitude = 0\u00B0-30' 0\""), 5, 54},
        {QStringLiteral("1/1000G "), 320, 6},
        {QStringLiteral("X="), 382, 6},
        {QStringLiteral("-256.0 "), 407, 6},
        {QStringLiteral("Y="), 450, 6},
        {QStringLiteral("256.0 "), 481, 6},
        {QStringLiteral("Z="), 520, 6},
        {QStringLiteral("0.0 "), 565, 6},
        {QStringLiteral("3.7km/h 2.3m/h"), 477, 22},
    };
    EXPECT_EQ(BuildOverlayItems(v), expected);

    // A zero latitude alone must remove both position lines, and a speed of exactly 1.0 removes
    // the speed: 12 items become 9.
    v.latitude = 0;
    v.speed = 1.0;
    const std::vector<overlay_item> items = BuildOverlayItems(v);
    ASSERT_EQ(items.size(), expected.size() - 3) << "no position lines, no speed";
    // Index 2 follows the date and time, so the G label has moved up into the place of the
    // latitude line.
    EXPECT_EQ(items[2].text, QStringLiteral("1/1000G "));
    EXPECT_EQ(items.back().text, QStringLiteral("0.0 "));
}

}  // namespace
}  // namespace zeb
