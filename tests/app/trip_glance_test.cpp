// The trip at a glance made from the whole-file scan alone (TripTrackOf, and GlanceOfScan
// without the track) is the one the trip track's own walk over the file gives
// (read_trip_track), field by field, for a scan made and for the same scan served by the scan
// cache; its speeds, kept as a run per group, give every frame the value a walk over each frame
// gives; and the window's open, which makes it so, reads a
// recording with GPS once, and a few megabytes of it when the cache serves its scan.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/trip_glance.h"
#include "app/view_controls.h"
#include "cpd_generator.h"
#include "engine/playback_mode.h"
#include "export/trip_track.h"
#include "recfile/file_io.h"
#include "source/media_source.h"
#include "view_fixture.h"
#include "views/c_vela_chart.h"

namespace zeb::testing {
namespace {

struct glance_case {
    const char* name;
    gen::recording_plan plan;
};

std::vector<glance_case> Cases() {
    std::vector<glance_case> cases;
    auto plan = [](int groups) { return gen::simple_plan(groups, 10, 10); };

    cases.push_back({"every group a fix", plan(12)});

    gen::recording_plan none = plan(6);
    for (gen::group_plan& g : none.groups)
        g.gps = gen::gps_kind::none;
    cases.push_back({"no GPS", none});

    // Without GPS data the window times its events by the frame rate, not the frames' times.
    gen::recording_plan noneImpact = plan(20);
    for (gen::group_plan& g : noneImpact.groups)
        g.gps = gen::gps_kind::none;
    noneImpact.impacts.push_back({9000, 1, 45, 150});
    cases.push_back({"no GPS, an impact", noneImpact});

    gen::recording_plan gaps = plan(12);
    gaps.groups[3].gps = gen::gps_kind::void_status;
    gaps.groups[4].gps = gen::gps_kind::void_status;
    gaps.groups[8].gps = gen::gps_kind::none;
    gaps.utc_offset_minutes = 120;
    cases.push_back({"no-fix gaps", gaps});

    gen::recording_plan jump = plan(12);
    jump.groups[6].gps_jump_minutes = 30;
    cases.push_back({"impossible jump", jump});

    gen::recording_plan impacts = plan(40);
    impacts.impacts.push_back({12000, 0, 45, 150});
    impacts.impacts.push_back({27000, 2, -40, 150});
    impacts.groups[20].hard_brake = true;
    cases.push_back({"impacts", impacts});

    // A usable group with no frame (its fix counts, and numbers the groups after it), a group
    // the reader skips (frame rate 0), and an index record at the very end with no frame.
    gen::recording_plan odd = plan(10);
    odd.groups[2].frames = 0;
    odd.groups[5].frame_rate = 0;
    odd.damage.dangling_index_at_end = true;
    cases.push_back({"frameless and damaged groups", odd});
    return cases;
}

scan_result Scan(const std::string& path, const std::string& cacheFolder) {
    c_vela_eye_media_source source;
    source_open_params params;
    params.file_name = path;
    params.scan_cache_folder = cacheFolder;
    EXPECT_TRUE(source.open_source(&params, nullptr));
    scan_result scan = source.scan_all({});
    source.close(false);
    return scan;
}

void ExpectSameTrack(const exporting::trip_track& got, const exporting::trip_track& want) {
    EXPECT_EQ(got.fixes, want.fixes);
    EXPECT_EQ(got.frame_times_ms, want.frame_times_ms);
    EXPECT_EQ(got.frame_groups, want.frame_groups);
    EXPECT_EQ(got.g_x, want.g_x);
    EXPECT_EQ(got.g_y, want.g_y);
    EXPECT_EQ(got.g_z, want.g_z);
}

// Every frame has the same speed in both (NaN where either has none).
void ExpectSameSpeeds(const frame_speeds& got, const std::vector<double>& want) {
    ASSERT_EQ(got.frame_count, static_cast<int64_t>(want.size()));
    EXPECT_EQ(got.empty(), want.empty());
    for (size_t i = 0; i < want.size(); ++i) {
        const double g = got.at(static_cast<int64_t>(i));
        if (std::isnan(want[i]))
            ASSERT_TRUE(std::isnan(g)) << "frame " << i;
        else
            ASSERT_EQ(g, want[i]) << "frame " << i;
    }
}

std::vector<double> PerFrame(const frame_speeds& speeds) {
    std::vector<double> out;
    for (int64_t i = 0; i < speeds.frame_count; ++i)
        out.push_back(speeds.at(i));
    return out;
}

void ExpectSameGlance(const trip_glance& got, const trip_glance& want) {
    ExpectSameSpeeds(got.speedKmh, PerFrame(want.speedKmh));
    EXPECT_EQ(got.events, want.events);
    const trip_summary& a = got.summary;
    const trip_summary& b = want.summary;
    EXPECT_EQ(a.has_fix, b.has_fix);
    EXPECT_EQ(a.fixes, b.fixes);
    EXPECT_EQ(a.jumps, b.jumps);
    EXPECT_EQ(a.distance_km, b.distance_km);
    EXPECT_EQ(a.moving_ms, b.moving_ms);
    EXPECT_EQ(a.top_kmh, b.top_kmh);
    EXPECT_EQ(a.average_kmh, b.average_kmh);
    EXPECT_EQ(a.start, b.start);
    EXPECT_EQ(a.end, b.end);
}

TEST(TripGlanceFromScan, EqualsTheGlanceOfTheTripTracksOwnWalkWhetherScannedOrCached) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string cache = dir.filePath(u"cache"_qs).toStdString();
    for (const glance_case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.filePath(QString::fromUtf8(c.name) + u".cpd"_qs).toStdString();
        std::string error;
        ASSERT_TRUE(gen::write_recording(path, c.plan, nullptr, &error)) << error;

        exporting::trip_track walked;
        ASSERT_TRUE(exporting::read_trip_track(path, walked));
        const trip_glance want =
            GlanceOf(walked.g_x, walked.g_y, walked.g_z, walked, kDefaultEventThresholdMilliG);

        const scan_result scanned = Scan(path, cache);
        const scan_result cached = Scan(path, cache);
        ASSERT_EQ(scanned.status, scan_status::complete);
        ASSERT_EQ(cached.status, scan_status::complete);
        EXPECT_FALSE(scanned.from_cache);
        EXPECT_TRUE(cached.from_cache);
        for (const scan_result* scan : {&scanned, &cached}) {
            SCOPED_TRACE(scan->from_cache ? "cached" : "scanned");
            const exporting::trip_track track = TripTrackOf(*scan);
            ExpectSameTrack(track, walked);
            ExpectSameGlance(
                GlanceOf(scan->g_x, scan->g_y, scan->g_z, track, kDefaultEventThresholdMilliG),
                want);
            // The window's glance, made from the scan without a track: a scan without GPS data
            // has no speeds and its events are timed by the frame rate.
            const exporting::trip_track windows = scan->has_gps ? track : exporting::trip_track{};
            for (const int threshold : {kDefaultEventThresholdMilliG, 100}) {
                SCOPED_TRACE(threshold);
                ExpectSameGlance(GlanceOfScan(*scan, threshold),
                                 GlanceOf(scan->g_x, scan->g_y, scan->g_z, windows, threshold));
            }
            if (scan->has_gps)
                ExpectSameGlance(GlanceOfScan(*scan, kDefaultEventThresholdMilliG), want);
        }

        // Each case shows what it is named for.
        const std::string name = c.name;
        if (name == "no GPS, an impact") {
            EXPECT_FALSE(want.events.empty());
        }
        if (name.starts_with("no GPS")) {
            EXPECT_TRUE(walked.fixes.empty());
            EXPECT_FALSE(want.summary.has_fix);
        } else {
            EXPECT_FALSE(walked.fixes.empty());
            EXPECT_FALSE(want.speedKmh.empty());
        }
        if (name == "no-fix gaps") {
            EXPECT_TRUE(std::isnan(want.speedKmh.at(35)));
            EXPECT_FALSE(std::isnan(want.speedKmh.at(0)));
        } else if (name == "impossible jump") {
            EXPECT_GT(want.summary.jumps, 0);
        } else if (name == "impacts") {
            EXPECT_GE(want.events.size(), 2u);
        }
        if (name == "frameless and damaged groups") {
            // The frameless group's fix and the dangling one are listed among the fixes.
            EXPECT_EQ(walked.fixes.size(), 10u);
            EXPECT_EQ(scanned.index_offsets.size(), 8u);
        }
    }
}

// The speed of each frame walked frame by frame: the frame's group is the last listed group
// starting before it (group number 0 before the first), its speed the first fix of that number.
std::vector<double> WalkedSpeeds(const scan_result& scan) {
    const size_t n = std::min({scan.g_x.size(), scan.g_y.size(), scan.g_z.size()});
    std::vector<double> out;
    if (!scan.has_gps || scan.frame_offsets.size() != n ||
        scan.group_numbers.size() != scan.index_offsets.size())
        return out;
    for (const int64_t frame : scan.frame_offsets) {
        size_t next = 0;
        while (next < scan.index_offsets.size() && scan.index_offsets[next] < frame)
            ++next;
        const int64_t group = next == 0 ? 0 : scan.group_numbers[next - 1];
        double kmh = std::numeric_limits<double>::quiet_NaN();
        for (const trip_fix& f : scan.fixes) {
            if (f.group == group) {
                kmh = f.speed_knots * 1.852;
                break;
            }
        }
        out.push_back(kmh);
    }
    return out;
}

// A scan of frames at 100, 110, ... (one G byte each) with groups starting at the given offsets.
scan_result ScanOf(int frames, std::vector<int64_t> groupStarts, std::vector<int64_t> numbers,
                   std::vector<std::pair<int64_t, double>> fixKnots) {
    scan_result scan;
    scan.status = scan_status::complete;
    scan.has_gps = true;
    for (int i = 0; i < frames; ++i)
        scan.frame_offsets.push_back(100 + 10 * int64_t(i));
    scan.g_x.assign(size_t(frames), 0x80);
    scan.g_y = scan.g_x;
    scan.g_z = scan.g_x;
    scan.index_offsets = std::move(groupStarts);
    scan.group_numbers = std::move(numbers);
    for (const auto& [group, knots] : fixKnots) {
        trip_fix f;
        f.group = group;
        f.speed_knots = knots;
        scan.fixes.push_back(f);
    }
    return scan;
}

TEST(TripGlanceSpeeds, ARunPerGroupGivesEveryFrameTheSpeedOfTheFrameByFrameWalk) {
    struct speeds_case {
        const char* name;
        scan_result scan;
        size_t runs;  // the runs kept: one per group with frames (and one before the first)
    };
    std::vector<speeds_case> cases;
    // Frames before the first group (group number 0 has a fix here), a one-frame group, a long
    // one, two groups with no frame between them, a frame on a group's own start (it belongs
    // to the group before), a group without a fix, and groups past the last frame.
    cases.push_back(
        {"short, long and empty groups",
         ScanOf(3000, {125, 135, 500, 500, 505, 20000, 20090, 40000, 50000},
                {1, 2, 3, 4, 5, 6, 8, 9, 10},
                {{0, 1.5}, {1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}, {6, 60}, {9, 90}}),
         6});
    // A group numbered twice and fixes out of order: the first fix of a number counts.
    cases.push_back({"repeated numbers",
                     ScanOf(50, {95, 300, 400}, {7, 7, 2}, {{7, 70}, {2, 20}, {7, 71}}), 3});
    cases.push_back(
        {"first frame on the first group", ScanOf(20, {100, 150}, {1, 2}, {{1, 5}}), 3});
    cases.push_back({"no groups listed", ScanOf(40, {}, {}, {{0, 3}, {1, 4}}), 1});
    cases.push_back(
        {"every frame its own group",
         ScanOf(5, {99, 105, 115, 125, 135}, {1, 2, 3, 4, 5}, {{1, 1}, {3, 3}, {4, 4}, {5, 5}}),
         5});
    // Groups of 1, 2, 4, ... 64 frames and a last one of the last frame alone: each next
    // group's first frame lies exactly a doubled step on, up to the end of the list.
    cases.push_back({"groups of powers of two frames",
                     ScanOf(128, {95, 105, 125, 165, 245, 405, 725, 1365}, {1, 2, 3, 4, 5, 6, 7, 8},
                            {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}}),
                     8});
    scan_result noGps = ScanOf(30, {95, 200}, {1, 2}, {{1, 10}, {2, 20}});
    noGps.has_gps = false;
    cases.push_back({"no GPS", noGps, 0});
    scan_result mismatched = ScanOf(30, {95, 200}, {1}, {{1, 10}});
    cases.push_back({"group numbers not matching the groups", mismatched, 0});
    for (const speeds_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> want = WalkedSpeeds(c.scan);
        const frame_speeds got = SpeedsOfScan(c.scan);
        ExpectSameSpeeds(got, want);
        EXPECT_EQ(got.runs.size(), c.runs);
        // The glance and the track's own form agree with the walk as well.
        ExpectSameSpeeds(GlanceOfScan(c.scan, kDefaultEventThresholdMilliG).speedKmh, want);
        if (c.scan.has_gps && !want.empty())
            ExpectSameSpeeds(SpeedsOfTrack(TripTrackOf(c.scan)), want);
    }
}

class WindowOpenReads : public view_fixture {
  protected:
    // Clicks the row (its preview shows), then double-clicks it until it plays: the bytes every
    // file reader of the process read from the double-click on.
    uint64_t OpenAndCountReads(const QString& path) {
        const int row = RowOf(path);
        EXPECT_GE(row, 0);
        Select(row);
        EXPECT_TRUE(PumpUntil([&] {
            return !m_view->opener().PreviewSearching() && m_view->player().is_open() &&
                   m_view->player().get_current_frame_offset() > 0;
        }));
        const uint64_t before = TotalFileBytesRead();
        DoubleClick(row);
        EXPECT_TRUE(PumpUntil([&] { return m_view->player().get_mode() == kModeForward; }));
        return TotalFileBytesRead() - before;
    }
    // The glance the window shows: the trip panel's, with the speeds it handed to the chart.
    trip_glance Shown() const {
        trip_glance shown = m_view->trip().glance();
        shown.speedKmh = m_view->controls().chart->SpeedCurve();
        return shown;
    }
};

TEST_F(WindowOpenReads, ARecordingWithGpsIsReadOnceAndAFewMegabytesOnceItsScanIsCached) {
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    m_scanCache = std::filesystem::path(cache.path().toStdString());
    const QString path = Folder() + QString::fromStdString(gen::recorder_file_name(
                                        'C', test_support::calendar_at(2025, 6, 14, 8, 30, 5)));
    std::string error;
    ASSERT_TRUE(gen::write_large_recording(path.toStdString(), int64_t(24) << 20, false, &error))
        << error;
    const auto size = uint64_t(QFileInfo(path).size());
    // The open's index searches and first group, and what the reader reads ahead once playing,
    // are a few megabytes on top of the one scan.
    constexpr uint64_t kFewMegabytes = uint64_t(4) << 20;

    Start();
    const uint64_t first = OpenAndCountReads(path);
    EXPECT_GE(first, size);
    EXPECT_LE(first, size + kFewMegabytes) << "the open read the recording more than once";
    // The trip views have what the file's own trip walk gives.
    exporting::trip_track walked;
    ASSERT_TRUE(exporting::read_trip_track(path.toStdString(), walked));
    const trip_glance want =
        GlanceOf(walked.g_x, walked.g_y, walked.g_z, walked, kDefaultEventThresholdMilliG);
    ASSERT_TRUE(want.summary.has_fix);
    ASSERT_FALSE(want.events.empty());
    ExpectSameGlance(Shown(), want);

    // A new window (as the next run of the program): the scan comes from the cache.
    m_frame.reset();
    Pump();
    Start();
    const uint64_t again = OpenAndCountReads(path);
    EXPECT_LE(again, kFewMegabytes) << "the cached open read the recording";
    ExpectSameGlance(Shown(), want);
}

}  // namespace
}  // namespace zeb::testing
