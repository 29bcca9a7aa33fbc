// The script calls of the map view: single precision for the position, the C locale for every
// number, and which track points reach the page.

#include "views/map_script.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace zeb {
namespace {

// Reads a number without regard to the default locale. Text left over after the number fails the
// check on the end pointer. If nothing can be read, v keeps its NaN, which equals nothing, so the
// caller's comparison fails too; that also covers empty text, which passes the pointer check.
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

// Takes the two arguments out of an animate call, longitude first. The anchored pattern allows no
// comma inside the first argument, so a call written with decimal commas, such as
// animate(127,0456, 37,5679), does not match. The captures are then empty and both values come
// back as NaN.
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
        // Guards the check above: if this latitude were exactly a float, equality with its float
        // form would prove nothing about rounding.
        EXPECT_NE(a.lat, 37.56789012);  // rounded, not passed through
        EXPECT_NEAR(a.lat, 37.56789, 1e-6);
        // Floats near 127 lie about 7.6e-6 apart, so rounding moves the longitude by at most
        // 3.8e-6, inside this tolerance.
        EXPECT_NEAR(a.lon, 127.0456, 1e-5);
    }
    // The default locale belongs to the whole process, so it is put back for the tests that run
    // after this one.
    QLocale::setDefault(QLocale(QLocale::C));
}

TEST(MapScript, AnimateKeepsSignsAndSmallValues) {
    const animate_args a = ParseAnimate(AnimateCall(-33.8688, -151.2093));
    EXPECT_EQ(a.lat, static_cast<double>(-33.8688f));
    EXPECT_EQ(a.lon, static_cast<double>(-151.2093f));
    // Six fixed decimals would turn both values into 0. The parser accepts exponents, so either
    // notation passes as long as the float survives.
    const animate_args tiny = ParseAnimate(AnimateCall(1e-7, 2e-7));
    EXPECT_EQ(tiny.lat, static_cast<double>(1e-7f));
    EXPECT_EQ(tiny.lon, static_cast<double>(2e-7f));
}

TEST(MapScript, NoCallForPositionsThatAreNotNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(AnimateCall(nan, 127).isEmpty());
    EXPECT_TRUE(AnimateCall(37, inf).isEmpty());
    // 1e300 is finite as a double, so a check made before the conversion to float would let it
    // through.
    EXPECT_TRUE(AnimateCall(37, 1e300).isEmpty());  // no float holds it
}

TEST(MapScript, TrackFixes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct fix_case {
        map_position position;
        bool fix;
    };
    // One bad coordinate is enough to reject a position. -9 and 0 are excluded as values, not as
    // limits: -8.99 and -33.87 are both fixes. The outer bounds of 90 and 180 count as valid.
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
    // Points are written latitude first, the reverse of the argument order of animate. Seven
    // positions leave four points: two are no fixes and one repeats its predecessor. A decimal
    // comma here would split a coordinate into two array elements.
    EXPECT_EQ(ShowTrackCall(track),
              QStringLiteral("if (typeof showTrack === 'function') showTrack([[37.5,127.25],"
                             "[37.5001,127.2501],[37.5,127.25],[37.56789012,127.0456]]);"));
    QLocale::setDefault(QLocale(QLocale::C));
}

// The call for a track as one walk over it writes it: every fix but a repeat of the one before.
QString WalkedTrackCall(const std::vector<map_position>& track) {
    // Serves as the reference for ShowTrackCall. A repeat is judged against the last fix written,
    // not the last point seen, so equal fixes with a lost one between them still give a single
    // point.
    QString points;
    const map_position* previous = nullptr;
    for (const map_position& p : track) {
        if (!IsTrackFix(p) || (previous && *previous == p))
            continue;
        // The shortest form that reads back as the same double takes at most 24 characters, so 32
        // always suffice. to_chars adds no terminating zero, which is why the lengths below come
        // from the returned pointers.
        char lat[32], lon[32];
        const auto a = std::to_chars(lat, lat + sizeof lat, p.first);
        const auto b = std::to_chars(lon, lon + sizeof lon, p.second);
        points += (previous ? u","_qs : QString()) + u'[' + QLatin1StringView(lat, a.ptr - lat) +
                  u',' + QLatin1StringView(lon, b.ptr - lon) + u']';
        // Points into the caller's track, which does not change during the walk. It also tells
        // whether a comma is due, so it may move only after a point has been written.
        previous = &p;
    }
    return u"if (typeof showTrack === 'function') showTrack(["_qs + points + u"]);"_qs;
}

TEST(MapScript, ALongTrackWrittenInPartsEqualsOneWalkOverIt) {
    // Repeats and lost fixes in runs of different lengths, so that the parts' edges fall in
    // every place of them as the length moves on: a run of repeats across an edge, a lost
    // fix just before one, an edge right after the first fix.
    std::vector<map_position> pattern;
    // Gives 82 points: 71 fixes in runs of one to four, six points of -9 and five of 0. For i = 0
    // that is one fix, then both kinds of lost fix; for i = 7, four equal fixes and a 0 point.
    for (int i = 0; i < 29; ++i) {
        const map_position fix = {37.5 + i * 1.0e-5, 127.25 - i * 3.0e-5};
        for (int k = 0; k <= i % 4; ++k)
            pattern.push_back(fix);
        if (i % 5 == 0)
            pattern.push_back({-9, -9});
        if (i % 7 == 0)
            pattern.push_back({0, 0});
    }
    const size_t base = 2 * kTrackCallPartPoints;
    // From two to eight times kTrackCallPartPoints, mostly with a remainder, so the track does not
    // always divide evenly.
    for (const size_t length : {base, base + 1, base + 7, base + 30, 3 * base + 11, 4 * base}) {
        std::vector<map_position> track;
        for (size_t i = 0; i < length; ++i)
            track.push_back(pattern[i % pattern.size()]);
        SCOPED_TRACE(length);
        EXPECT_EQ(ShowTrackCall(track), WalkedTrackCall(track));
    }
    struct long_case {
        const char* name;
        std::vector<map_position> track;
    };
    // Here the point that decides about a repeat or a comma lies far from where it is needed. In
    // the first case, for example, a part that compared only its own points would write the same
    // fix again.
    const std::vector<long_case> cases = {
        {"one fix repeated all along", std::vector<map_position>(base * 2, {37.5, 127.25})},
        {"no fix but the last",
         [&] {
             std::vector<map_position> t(base * 2, {-9, -9});
             t.back() = {37.5, 127.25};
             return t;
         }()},
        {"no fix at all", std::vector<map_position>(base * 2, {0, 0})},
        {"the first point the only fix before a later part, and repeated in it",
         [&] {
             // Only two points may come out. The fix at base + 5 equals the first one, with
             // nothing but lost fixes between them, so it must be dropped although its predecessor
             // lies more than two parts back.
             std::vector<map_position> t(base * 2, {-9, -9});
             t.front() = {37.5, 127.25};
             t[base + 5] = t.front();
             t.back() = {37.6, 127.35};
             return t;
         }()},
    };
    for (const long_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShowTrackCall(c.track), WalkedTrackCall(c.track));
    }
}

TEST(MapScript, TrackWithoutFixesClearsTheRoute) {
    // Unlike AnimateCall, which returns empty text when it has no position, this still makes a
    // call, with an empty array.
    const QString empty = QStringLiteral("if (typeof showTrack === 'function') showTrack([]);");
    EXPECT_EQ(ShowTrackCall({}), empty);
    EXPECT_EQ(ShowTrackCall({{-9, -9}, {0, 0}}), empty);
}

// The argument of a showRoutes call, as the page's script reads it.
QJsonArray RoutesOf(const QString& call) {
    // Cuts off the fixed head and the two closing characters and parses the rest as JSON, which is
    // stricter than script syntax. A failed parse yields an empty array, so callers check the size
    // before they index.
    const QString head = QStringLiteral("if (typeof showRoutes === 'function') showRoutes(");
    EXPECT_TRUE(call.startsWith(head) && call.endsWith(QStringLiteral(");")))
        << call.left(80).toStdString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(
        call.mid(head.size(), call.size() - head.size() - 2).toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.array();
}

TEST(MapScript, RoutesCallGivesEachRouteItsIdColourNameAndFixes) {
    QLocale::setDefault(QLocale(QLocale::German));
    const std::vector<map_route> routes = {
        {QStringLiteral("C_20250614_083005.cpd"),
         {{-9, -9}, {37.5, 127.25}, {37.5, 127.25}, {37.5001, 127.2501}}},
        // A name is text: quotes, backslashes, markup and line ends cannot end the literal.
        {QStringLiteral("a\"b\\c</script>\n\u2028.cpd"), {{-33.87, 151.21}}},
        {QStringLiteral("S.cpd"), {{37.56789012, 127.0456}}},
    };
    const QString call = ShowRoutesCall(routes);
    // Checked on the raw text, because a JSON parser accepts this markup inside a string and the
    // parsed name would look right either way.
    EXPECT_FALSE(call.contains(QStringLiteral("</script>")));
    const QJsonArray list = RoutesOf(call);
    ASSERT_EQ(list.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject r = list[i].toObject();
        // The id is the route's place in the list, the number RouteClickIndex later checks against
        // the count. The default of -1 keeps a missing id from passing as route 0.
        EXPECT_EQ(r[QStringLiteral("id")].toInt(-1), i);
        EXPECT_EQ(r[QStringLiteral("color")].toString(), RouteColour(i));
        EXPECT_EQ(r[QStringLiteral("name")].toString(), routes[size_t(i)].name);
    }
    EXPECT_EQ(QJsonDocument(list[0].toObject()[QStringLiteral("points")].toArray())
                  .toJson(QJsonDocument::Compact),
              QByteArray("[[37.5,127.25],[37.5001,127.2501]]"));
    // Compared as a double without tolerance: routes, like the track, keep full precision.
    EXPECT_EQ(list[2].toObject()[QStringLiteral("points")].toArray()[0].toArray()[0].toDouble(),
              37.56789012);
    EXPECT_TRUE(RoutesOf(ShowRoutesCall({})).isEmpty());
    QLocale::setDefault(QLocale(QLocale::C));
}

TEST(MapScript, RouteColoursAreDistinctColourCodes) {
    std::set<QString> seen;
    const QRegularExpression code(QStringLiteral("^#[0-9a-f]{6}$"));
    // The pattern admits lower case only, so two spellings of one colour cannot count as different
    // in the set.
    for (int i = 0; i < 64; ++i) {
        const QString colour = RouteColour(i);
        EXPECT_TRUE(code.match(colour).hasMatch()) << colour.toStdString();
        seen.insert(colour);
    }
    EXPECT_EQ(seen.size(), 64u);
}

// The page's report is untrusted text: only the exact form with an id below the count sent is
// a click.
TEST(MapScript, OnlyAWellFormedIdBelowTheCountIsAClick) {
    // An id has exactly one accepted spelling: plain decimal digits without sign, space, leading
    // zero, fraction or exponent. The two long numbers must be rejected and not wrapped: the first
    // would become 1, which is below the count of 3, and the second does not fit in 64 bits
    // either.
    const struct {
        const char* message;
        int want;  // -1: not a click
    } cases[] = {
        {"zeb:route-click:0", 0},
        {"zeb:route-click:2", 2},
        {"zeb:route-click:3", -1},  // one past the routes sent
        {"zeb:route-click:-1", -1},
        {"zeb:route-click:+1", -1},
        {"zeb:route-click:01", -1},
        {"zeb:route-click:1.0", -1},
        {"zeb:route-click:1e0", -1},
        {"zeb:route-click: 1", -1},
        {"zeb:route-click:1 ", -1},
        {"zeb:route-click:", -1},
        {"zeb:route-click:0x1", -1},
        {"zeb:route-click:4294967297", -1},  // wraps to 1 in 32 bits
        {"zeb:route-click:99999999999999999999", -1},
        {"ZEB:ROUTE-CLICK:1", -1},
        {"xzeb:route-click:1", -1},
        {"zeb:routes-drawn:1", -1},
        {"", -1},
    };
    for (const auto& c : cases) {
        const std::optional<int> index = RouteClickIndex(QString::fromUtf8(c.message), 3);
        EXPECT_EQ(index.value_or(-1), c.want) << c.message;
    }
    // With no routes sent, even id 0 is out of range.
    EXPECT_FALSE(RouteClickIndex(QStringLiteral("zeb:route-click:0"), 0));
    // The drawn count has its own prefix and is given no upper limit here, but a negative number
    // is refused.
    EXPECT_EQ(RoutesDrawnCount(QStringLiteral("zeb:routes-drawn:2000")).value_or(-1), 2000);
    EXPECT_FALSE(RoutesDrawnCount(QStringLiteral("zeb:routes-drawn:-5")));
}

}  // namespace
}  // namespace zeb
