// The trip summary on hand-made fixes whose distances are known without the haversine:
// a degree of arc on the mean Earth radius (6371.0088 km) is 111.19508 km.

#include <gtest/gtest.h>

#include <vector>

#include "recfile/trip_summary.h"

namespace zeb {
namespace {

constexpr double kKmPerDegree = 111.19508023;

TEST(TripDistance, greatCircleOfKnownArcs) {
    const struct {
        const char* name;
        double lat1, lon1, lat2, lon2, km;
    } cases[] = {
        {"the same point", 37.5, 127.0, 37.5, 127.0, 0},
        {"0.2 degrees along a meridian", 10.0, 20.0, 10.2, 20.0, 22.23901605},
        {"a degree along the equator", 0, -0.5, 0, 0.5, kKmPerDegree},
        {"across the date line", 0, 179.5, 0, -179.5, kKmPerDegree},
        {"south across the equator", 0.1, 5, -0.1, 5, 22.23901605},
        {"half way round", 0, 0, 0, 180, 20015.11444204},
        {"pole to pole", 90, 0, -90, 0, 20015.11444204},
        // At 60 degrees a degree of longitude is about half as long (a small arc: nearly cos 60).
        {"0.01 degrees of longitude at 60 N", 60, 10, 60, 10.01, kKmPerDegree * 0.01 * 0.5},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(great_circle_km(c.lat1, c.lon1, c.lat2, c.lon2), c.km, 1e-6 + c.km * 1e-7)
            << c.name;
    }
}

// Northward along a meridian, one fix every 10 s, 0.001 degree (111.195 m) apart: 40.03 km/h.
std::vector<trip_fix> meridian_drive(int fixes, double knots) {
    std::vector<trip_fix> out;
    for (int i = 0; i < fixes; ++i) {
        trip_fix f;
        f.latitude = 45.0 + 0.001 * i;
        f.longitude = 7.0;
        f.speed_knots = knots;
        f.timestamp_ms = 500000 + int64_t(i) * 10000;
        f.group = i + 1;
        out.push_back(f);
    }
    return out;
}

TEST(TripSummary, aSteadyDriveByHand) {
    const trip_summary s = summarise_trip(meridian_drive(11, 21.6));
    EXPECT_TRUE(s.has_fix);
    EXPECT_EQ(s.fixes, 11);
    EXPECT_EQ(s.jumps, 0);
    EXPECT_NEAR(s.distance_km, 1.11195080, 1e-6);
    EXPECT_EQ(s.moving_ms, 100000);
    EXPECT_NEAR(s.average_kmh, 40.03022884, 1e-6);
    EXPECT_NEAR(s.top_kmh, 21.6 * 1.852, 1e-9);
    EXPECT_EQ(s.start.group, 1);
    EXPECT_EQ(s.end.group, 11);
}

TEST(TripSummary, noFixAndOneFix) {
    const trip_summary none = summarise_trip({});
    EXPECT_FALSE(none.has_fix);
    EXPECT_EQ(none.distance_km, 0);
    EXPECT_EQ(none.top_kmh, 0);
    const trip_summary one = summarise_trip(meridian_drive(1, 30));
    EXPECT_TRUE(one.has_fix);
    EXPECT_EQ(one.distance_km, 0);
    EXPECT_EQ(one.moving_ms, 0);
    EXPECT_EQ(one.average_kmh, 0);
    EXPECT_NEAR(one.top_kmh, 30 * 1.852, 1e-9);
}

// A parked car: the fixes do not move and the speed field says 1 knot or less.
TEST(TripSummary, standingStillIsNoMovingTime) {
    std::vector<trip_fix> fixes = meridian_drive(5, 0.9);
    for (trip_fix& f : fixes) {
        f.latitude = 45.0;
    }
    fixes[2].speed_knots = 1.0;
    const trip_summary s = summarise_trip(fixes);
    EXPECT_EQ(s.distance_km, 0);
    EXPECT_EQ(s.moving_ms, 0);
    EXPECT_EQ(s.average_kmh, 0);
}

// Each case moves fixes of an 11-fix drive (10 steps of 111.195 m in 10 s) and says how many
// steps remain in the distance.
TEST(TripSummary, jumpsNoCarCanMakeAreLeftOut) {
    const double kStep = kKmPerDegree * 0.001;
    const struct {
        const char* name;
        int from, to;  // fixes [from, to) are moved
        double north_degrees;
        int jumps;
        double km;
        int start_group;
    } cases[] = {
        // One fix 111 km off (start_group: the first fix kept): the steps into and out of it are
        // replaced by the step over it.
        {"one fix far off", 5, 6, 1.0, 1, 10 * kStep, 1},
        {"one fix far off to the south", 5, 6, -1.0, 1, 10 * kStep, 1},
        // The track goes on 1.1 km further north: only the step into the jump is left out.
        {"the track moves on", 6, 11, 0.01, 1, 9 * kStep, 1},
        {"the first fix far off", 0, 1, 1.0, 1, 9 * kStep, 2},
        {"the last fix far off", 10, 11, 1.0, 1, 9 * kStep, 1},
        // 0.0064 degrees more (712 m) makes one step 823 m in 10 s: 296 km/h, still possible.
        {"fast but possible", 6, 11, 0.0064, 0, 10 * kStep + 0.0064 * kKmPerDegree, 1},
    };
    for (const auto& c : cases) {
        std::vector<trip_fix> fixes = meridian_drive(11, 21.6);
        for (int i = c.from; i < c.to; ++i) {
            fixes[size_t(i)].latitude += c.north_degrees;
        }
        const trip_summary s = summarise_trip(fixes);
        EXPECT_EQ(s.jumps, c.jumps) << c.name;
        EXPECT_NEAR(s.distance_km, c.km, 1e-6) << c.name;
        EXPECT_EQ(s.start.group, c.start_group) << c.name;
    }
}

TEST(TripSummary, fixesWithoutTimeBetweenThemAndGarbledSpeeds) {
    std::vector<trip_fix> fixes = meridian_drive(4, 20);
    fixes[2].timestamp_ms = fixes[1].timestamp_ms;  // same instant, moved: a jump
    fixes[3].speed_knots = 400;                     // 741 km/h: no car's speed
    const trip_summary s = summarise_trip(fixes);
    EXPECT_EQ(s.jumps, 1);
    // Fix 3 is reached more slowly from fix 2 (111 m in 20 s) than from fix 1 (222 m): the
    // track goes on from fix 2, and only the step into it stays out.
    EXPECT_NEAR(s.distance_km, 2 * kKmPerDegree * 0.001, 1e-6);
    EXPECT_NEAR(s.top_kmh, 20 * 1.852, 1e-9);
    EXPECT_EQ(s.end.group, 4);
}

}  // namespace
}  // namespace zeb
