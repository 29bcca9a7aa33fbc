// The script calls of the map view: single precision for the position, the C locale for every
// number, and which track points reach the page.

#include "views/map_script.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace zeb {
namespace {

double ParseCLocale(const QString& text) {
    const std::string s = text.toStdString();
    double v = std::numeric_limits<double>::quiet_NaN();
    const auto result = std::from_chars(s.data(), s.data() + s.size(), v);
    EXPECT_EQ(result.ptr, s.data() + s.size()) << s;
    return v;
}

struct animate_args {
    double lon = 0, lat = 0;
};

animate_args ParseAnimate(const QString& call) {
    static const QRegularExpression form(
        QStringLiteral(R"(^if \(typeof animate === 'function'\) animate\(([^,]+), ([^)]+)\);$)"));
    const QRegularExpressionMatch m = form.match(call);
    EXPECT_TRUE(m.hasMatch()) << call.toStdString();
    return {ParseCLocale(m.captured(1)), ParseCLocale(m.captured(2))};
}

TEST(MapScript, AnimateGetsLongitudeThenLatitudeInSinglePrecision) {
    for (const QLocale& locale : {QLocale(QLocale::C), QLocale(QLocale::German)}) {
        QLocale::setDefault(locale);  // a comma locale changes nothing
        const animate_args a = ParseAnimate(AnimateCall(37.56789012, 127.0456));
        EXPECT_EQ(a.lon, static_cast<double>(127.0456f));
        EXPECT_EQ(a.lat, static_cast<double>(37.56789012f));
        EXPECT_NE(a.lat, 37.56789012);  // rounded, not passed through
        EXPECT_NEAR(a.lat, 37.56789, 1e-6);
        EXPECT_NEAR(a.lon, 127.0456, 1e-5);
    }
    QLocale::setDefault(QLocale(QLocale::C));
}

TEST(MapScript, AnimateKeepsSignsAndSmallValues) {
    const animate_args a = ParseAnimate(AnimateCall(-33.8688, -151.2093));
    EXPECT_EQ(a.lat, static_cast<double>(-33.8688f));
    EXPECT_EQ(a.lon, static_cast<double>(-151.2093f));
    const animate_args tiny = ParseAnimate(AnimateCall(1e-7, 2e-7));
    EXPECT_EQ(tiny.lat, static_cast<double>(1e-7f));
    EXPECT_EQ(tiny.lon, static_cast<double>(2e-7f));
}

TEST(MapScript, NoCallForPositionsThatAreNotNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(AnimateCall(nan, 127).isEmpty());
    EXPECT_TRUE(AnimateCall(37, inf).isEmpty());
    EXPECT_TRUE(AnimateCall(37, 1e300).isEmpty());  // no float holds it
}

TEST(MapScript, TrackFixes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct fix_case {
        map_position position;
        bool fix;
    };
    const fix_case cases[] = {
        {{37.5665, 126.978}, true}, {{-33.87, -151.21}, true}, {{-9, -9}, false},
        {{-9, 126.978}, false},     {{37.5665, -9}, false},    {{0, 126.978}, false},
        {{37.5665, 0}, false},      {{nan, 126.978}, false},   {{90.5, 10}, false},
        {{10, -180.5}, false},      {{-8.99, 115.2}, true},    {{90, 180}, true},
    };
    for (const fix_case& c : cases) {
        EXPECT_EQ(IsTrackFix(c.position), c.fix) << c.position.first << ", " << c.position.second;
    }
}

TEST(MapScript, TrackCallListsTheFixesInOrder) {
    QLocale::setDefault(QLocale(QLocale::German));
    const std::vector<map_position> track = {
        {0, 0},  // nothing read yet
        {37.5, 127.25},
        {37.5, 127.25},  // one group's frames share a position
        {-9, -9},        // fix lost
        {37.5001, 127.2501},
        {37.5, 127.25},           // back at the start: kept
        {37.56789012, 127.0456},  // full precision, not single
    };
    EXPECT_EQ(ShowTrackCall(track),
              QStringLiteral("if (typeof showTrack === 'function') showTrack([[37.5,127.25],"
                             "[37.5001,127.2501],[37.5,127.25],[37.56789012,127.0456]]);"));
    QLocale::setDefault(QLocale(QLocale::C));
}

TEST(MapScript, TrackWithoutFixesClearsTheRoute) {
    const QString empty = QStringLiteral("if (typeof showTrack === 'function') showTrack([]);");
    EXPECT_EQ(ShowTrackCall({}), empty);
    EXPECT_EQ(ShowTrackCall({{-9, -9}, {0, 0}}), empty);
}

}  // namespace
}  // namespace zeb
