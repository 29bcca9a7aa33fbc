// G-sensor events on hand-made series: 30 frames a second, calm at 0, 0, +1 G (raw 0, 0, 62:
// 992 mG), with jolts added where each case says.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <span>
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

// The events by the plain reading of the rules above: every frame's window sorted for its lower
// median, every frame looked at. The detection must find exactly these, however it gets there.
std::vector<g_event> plain_events(const series& s, std::span<const int64_t> given,
                                  const g_event_options& o) {
    const size_t n = s.x.size();
    std::vector<int64_t> t(n);
    for (size_t i = 0; i < n; ++i) {
        t[i] = given.size() >= n ? given[i] : int64_t(i) * 1000 / o.frame_rate;
        t[i] = i > 0 ? std::max(t[i], t[i - 1]) : t[i];
    }
    const std::vector<uint8_t>* axes[3] = {&s.x, &s.y, &s.z};
    std::vector<g_event> out;
    int64_t last_time = 0;
    size_t first = 0;  // the first frame of i's window (times do not decrease)
    for (size_t i = 0; i < n; ++i) {
        while (t[first] < t[i] - o.baseline_ms / 2) {
            ++first;
        }
        g_event best{};
        for (int a = 0; a < 3; ++a) {
            std::vector<int> window;
            for (size_t k = first; k < n && t[k] <= t[i] + o.baseline_ms / 2; ++k) {
                window.push_back(int(int8_t((*axes[a])[k])));
            }
            std::sort(window.begin(), window.end());
            const int level = int(int8_t((*axes[a])[i])) * 16;
            const int deviation = level - window[(window.size() - 1) / 2] * 16;
            if (a == 0 || std::abs(deviation) > std::abs(best.peak_milli_g)) {
                best = {int64_t(i), int64_t(i), int64_t(i), -1, g_axis(a), deviation, level};
            }
        }
        if (std::abs(best.peak_milli_g) <= o.threshold_milli_g) {
            continue;
        }
        if (out.empty() || t[i] - last_time >= o.merge_gap_ms) {
            out.push_back(best);
        } else if (std::abs(best.peak_milli_g) > std::abs(out.back().peak_milli_g)) {
            best.first_frame = out.back().first_frame;
            out.back() = best;
        }
        out.back().last_frame = int64_t(i);
        last_time = t[i];
    }
    if (given.size() >= n) {
        for (g_event& e : out) {
            e.time_ms = given[size_t(e.peak_frame)];
        }
    }
    return out;
}

// Noisy series, calm or rough, with jolts and quiet stretches: the same events as the plain
// reading, with frame times or without, and with a clock that steps back.
TEST(TripEvents, theSameEventsAsThePlainReadingOfTheRules) {
    const struct {
        const char* name;
        int noise;  // readings spread over +-noise sensor steps
        int threshold;
        bool times;
        bool clock_steps_back;
    } cases[] = {
        {"calm, default threshold", 2, 400, true, false},
        {"rough: never quiet", 16, 400, true, false},
        {"noise at the threshold", 12, 400, true, false},
        {"threshold at one step", 2, 16, true, false},
        {"low threshold", 3, 96, false, false},
        {"clock steps back", 4, 200, true, true},
    };
    for (const auto& c : cases) {
        series s(3000);
        uint32_t state = 12345;
        auto next = [&state](int spread) {
            state = state * 1664525u + 1013904223u;
            return int((state >> 8) % uint32_t(2 * spread + 1)) - spread;
        };
        for (size_t i = 0; i < 3000; ++i) {
            // The middle third is still (no noise at all), the rest carries the case's noise.
            const int spread = i > 1000 && i < 2000 ? 0 : c.noise;
            s.x[i] = uint8_t(int8_t(next(spread)));
            s.y[i] = uint8_t(int8_t(next(spread)));
            s.z[i] = uint8_t(int8_t(62 + next(spread)));
        }
        s.add(g_axis::x, 500, 503, 40).add(g_axis::y, 1500, 1501, -35);
        s.add(g_axis::z, 1990, 2040, 30).add(g_axis::x, 2990, 3000, 50);
        std::vector<int64_t> times;
        for (int i = 0; i < 3000; ++i) {
            times.push_back(5000 + i * 40 - (c.clock_steps_back && i >= 1500 ? 30000 : 0));
        }
        g_event_options o;
        o.threshold_milli_g = c.threshold;
        const std::span<const int64_t> given =
            c.times ? std::span<const int64_t>(times) : std::span<const int64_t>();
        const std::vector<g_event> want = plain_events(s, given, o);
        EXPECT_EQ(detect_g_events(s.x, s.y, s.z, given, o), want) << c.name;
        EXPECT_FALSE(want.empty()) << c.name;
    }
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
