// G-sensor events on hand-made series: 30 frames a second, calm at 0, 0, +1 G (raw 0, 0, 62:
// 992 mG), with jolts added where each case says.

#include <gtest/gtest.h>

#include <vector>

#include "recfile/trip_events.h"

namespace zeb {
namespace {

struct series {
    std::vector<uint8_t> x, y, z;
    explicit series(int frames)
        : x(size_t(frames), 0), y(size_t(frames), 0), z(size_t(frames), 62) {}
    std::vector<uint8_t>& axis(g_axis a) { return a == g_axis::x ? x : a == g_axis::y ? y : z; }
    // Adds `steps` sensor steps (16 mG each) on frames [from, to).
    series& add(g_axis a, int from, int to, int steps) {
        for (int i = from; i < to; ++i) {
            axis(a)[size_t(i)] = uint8_t(int8_t(int(int8_t(axis(a)[size_t(i)])) + steps));
        }
        return *this;
    }
    std::vector<g_event> events(const g_event_options& o = {}) const {
        return detect_g_events(x, y, z, {}, o);
    }
};

std::vector<int64_t> peaks(const std::vector<g_event>& events) {
    std::vector<int64_t> out;
    for (const g_event& e : events) {
        out.push_back(e.peak_frame);
    }
    return out;
}

TEST(TripEvents, oneEventPerExcursionAtItsPeak) {
    // 25 steps are 400 mG: not above the default threshold; 26 are.
    series s(900);
    s.add(g_axis::x, 100, 103, 25);                                // at the threshold
    s.add(g_axis::x, 200, 210, 26).add(g_axis::x, 205, 206, 10);   // peak at 205
    s.add(g_axis::z, 400, 440, -40).add(g_axis::z, 420, 421, -5);  // braking dip, 420
    s.add(g_axis::y, 600, 601, 60).add(g_axis::x, 600, 601, -61);  // X is larger
    const std::vector<g_event> e = s.events();
    ASSERT_EQ(peaks(e), (std::vector<int64_t>{205, 420, 600}));
    EXPECT_EQ(e[0].axis, g_axis::x);
    EXPECT_EQ(e[0].first_frame, 200);
    EXPECT_EQ(e[0].last_frame, 209);
    EXPECT_EQ(e[0].peak_milli_g, 36 * 16);
    EXPECT_EQ(e[1].axis, g_axis::z);
    EXPECT_EQ(e[1].peak_milli_g, -45 * 16);
    EXPECT_EQ(e[1].level_milli_g, (62 - 45) * 16);
    EXPECT_EQ(e[2].axis, g_axis::x);
    EXPECT_EQ(e[2].peak_milli_g, -61 * 16);
    EXPECT_EQ(e[0].time_ms, -1);  // no frame times given
}

// Runs above the threshold closer than the merge gap (1 s) are one event.
TEST(TripEvents, closeExcursionsMerge) {
    const struct {
        const char* name;
        int second_start;  // the first run is frames 100-102, ending at 102 * 33.3 ms
        size_t events;
    } cases[] = {
        {"touching", 103, 1},  {"0.5 s apart", 117, 1}, {"0.97 s apart", 131, 1},
        {"1 s apart", 132, 2}, {"1.5 s apart", 147, 2},
    };
    for (const auto& c : cases) {
        series s(600);
        s.add(g_axis::x, 100, 103, 40).add(g_axis::y, c.second_start, c.second_start + 2, -50);
        const std::vector<g_event> e = s.events();
        ASSERT_EQ(e.size(), c.events) << c.name;
        if (c.events == 1) {
            EXPECT_EQ(e[0].peak_frame, c.second_start) << c.name;  // the larger one
            EXPECT_EQ(e[0].axis, g_axis::y) << c.name;
            EXPECT_EQ(e[0].last_frame, c.second_start + 1) << c.name;
        }
    }
}

// The baseline follows what lasts: a tilt held for a minute is no event (only its onset, a
// step, stands out until the window's median has moved), a jolt on top of it is measured from
// the tilted level.
TEST(TripEvents, aSlowChangeMovesTheBaseline) {
    series s(3600);
    for (int i = 0; i < 3600; ++i) {
        // Z from +1 G down to 0.25 G over two minutes, one step every 75 frames.
        s.z[size_t(i)] = uint8_t(62 - i / 75);
    }
    s.add(g_axis::y, 1800, 1900, 30);  // a long curve, 3.3 s: seen whole
    s.add(g_axis::z, 3037, 3038, 30);  // where Z is at 22 steps for 2.5 s
    const std::vector<g_event> e = s.events();
    ASSERT_EQ(peaks(e), (std::vector<int64_t>{1800, 3037}));
    EXPECT_EQ(e[1].peak_milli_g, 30 * 16);
    EXPECT_EQ(e[1].level_milli_g, (62 - 40 + 30) * 16);
}

TEST(TripEvents, framesTimedByTheirTimes) {
    // 10 frames a second: the gap of 0.8 s between frames 50 and 58 merges, 1.2 s does not.
    series s(400);
    std::vector<int64_t> times;
    for (int i = 0; i < 400; ++i) {
        times.push_back(7000 + 100 * i);
    }
    s.add(g_axis::x, 50, 51, 40).add(g_axis::x, 58, 59, 45).add(g_axis::x, 200, 201, 40);
    s.add(g_axis::x, 212, 213, 40);
    std::vector<g_event> e = detect_g_events(s.x, s.y, s.z, times);
    ASSERT_EQ(peaks(e), (std::vector<int64_t>{58, 200, 212}));
    EXPECT_EQ(e[0].time_ms, 7000 + 5800);
    EXPECT_EQ(e[2].time_ms, 7000 + 21200);
    // Times shorter than the series are ignored: the frames are timed at 30 a second, where
    // 0.27 s and 0.4 s both merge.
    e = detect_g_events(s.x, s.y, s.z, std::span<const int64_t>(times).first(10));
    EXPECT_EQ(peaks(e), (std::vector<int64_t>{58, 200}));
    EXPECT_EQ(e[0].time_ms, -1);
}

TEST(TripEvents, thresholdSeriesLengthsAndNothingToFind) {
    series s(300);
    s.add(g_axis::x, 100, 101, 20);  // 320 mG
    g_event_options low;
    low.threshold_milli_g = 300;
    EXPECT_EQ(s.events().size(), 0u);
    EXPECT_EQ(s.events(low).size(), 1u);
    low.threshold_milli_g = 0;  // off
    EXPECT_EQ(s.events(low).size(), 0u);
    EXPECT_TRUE(detect_g_events({}, {}, {}).empty());
    // A shorter series bounds the others: the jolt at 100 lies beyond Y's 90 frames.
    s.add(g_axis::x, 100, 101, 20);
    const std::vector<uint8_t> short_y(90, 0);
    EXPECT_TRUE(detect_g_events(s.x, short_y, s.z).empty());
    EXPECT_EQ(detect_g_events(s.x, s.y, s.z).size(), 1u);
    // Full scale both ways (raw 0x7F and 0x80) from a calm 0.
    series full(300);
    full.x[50] = 0x7F;
    full.x[150] = 0x80;
    const std::vector<g_event> e = full.events();
    ASSERT_EQ(peaks(e), (std::vector<int64_t>{50, 150}));
    EXPECT_EQ(e[0].peak_milli_g, 2032);
    EXPECT_EQ(e[1].peak_milli_g, -2048);
}

TEST(TripEvents, nextAndPreviousStopAtTheEnds) {
    std::vector<g_event> events(3);
    events[0].peak_frame = 10;
    events[1].peak_frame = 50;
    events[2].peak_frame = 90;
    const struct {
        int64_t frame;
        int next, previous;
    } cases[] = {
        {0, 0, -1}, {9, 0, -1},  {10, 1, -1}, {11, 1, 0},    {50, 2, 0},
        {89, 2, 1}, {90, -1, 1}, {91, -1, 2}, {5000, -1, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(next_event(events, c.frame), c.next) << c.frame;
        EXPECT_EQ(previous_event(events, c.frame), c.previous) << c.frame;
    }
    EXPECT_EQ(next_event({}, 0), -1);
    EXPECT_EQ(previous_event({}, 0), -1);
    // Pressing next from the start walks every event once, then stays.
    int64_t at = 0;
    std::vector<int64_t> visited;
    for (int press = 0; press < 5; ++press) {
        const int i = next_event(events, at);
        if (i >= 0) {
            at = events[size_t(i)].peak_frame;
            visited.push_back(at);
        }
    }
    EXPECT_EQ(visited, (std::vector<int64_t>{10, 50, 90}));
}

}  // namespace
}  // namespace zeb
