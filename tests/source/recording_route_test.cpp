// The route of a record file for the folder map: scanned once and then served by the scan cache,
// the generator's fixes in file order, and what an unreadable, record-free, GPS-free or
// cancelled reading gives.

#include "source/recording_route.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/temp_folder.h"
#include "cpd_generator.h"

namespace zeb {
namespace {

namespace fs = std::filesystem;

// Writes generated recordings into a temporary folder, reads their routes through a scan cache
// kept in the same folder, and compares the points with the manifest the generator filled in. A
// cache hit and a fresh scan should give the same route, so the tests tell them apart by
// from_cache and by whether the entry file exists. The read window is shared by the readings
// within a test, while each test builds its own cache.
struct RecordingRoute : ::testing::Test {
    test_support::temp_folder dir{"zeb_route_"};
    aligned_buffer window;

    // A second call with the same name writes to the same path, which is how a test replaces a
    // recording. A failed write is reported but the path is still returned, so the test runs on.
    std::string Write(const std::string& name, gen::recording_plan plan,
                      gen::recording_manifest* manifest = nullptr) {
        const std::string path = dir.file(name);
        std::string error;
        EXPECT_TRUE(gen::write_recording(path, plan, manifest, &error)) << error;
        return path;
    }
    // The size check comes first because the loop indexes the route by group number; on a mismatch
    // it leaves only this helper, and the calling test continues.
    static void ExpectFixes(const recording_route& got, const gen::recording_manifest& m) {
        ASSERT_EQ(got.route.size(), m.groups.size());
        for (size_t i = 0; i < m.groups.size(); ++i) {
            EXPECT_DOUBLE_EQ(got.route[i].first, m.groups[i].latitude) << i;
            EXPECT_DOUBLE_EQ(got.route[i].second, m.groups[i].longitude) << i;
        }
    }
};

TEST_F(RecordingRoute, IsScannedOnceAndThenServedByTheCache) {
    gen::recording_plan plan = gen::simple_plan(8, 5, 5);
    plan.seed = 3;
    plan.groups[4].gps = gen::gps_kind::void_status;  // the fix lost: -9, -9 in the route
    gen::recording_manifest manifest;
    const std::string path = Write("C.cpd", plan, &manifest);
    scan_cache cache(dir.path() / "cache");

    const recording_route first = read_recording_route(path, cache, window, nullptr);
    EXPECT_EQ(first.status, route_read_status::complete);
    EXPECT_FALSE(first.from_cache);
    EXPECT_TRUE(first.has_gps);
    ExpectFixes(first, manifest);
    EXPECT_EQ(first.route[4], std::make_pair(-9.0, -9.0));
    // The entry is looked up by the canonical path, so the test resolves the path before asking
    // for the entry's name.
    EXPECT_TRUE(fs::exists(cache.entry_path(fs::canonical(path).string())));

    const recording_route again = read_recording_route(path, cache, window, nullptr);
    EXPECT_EQ(again.status, route_read_status::complete);
    EXPECT_TRUE(again.from_cache);
    EXPECT_EQ(again.route, first.route);

    // Rewritten along another route: read anew, not served from the old entry.
    plan.seed = 4;
    gen::recording_manifest other;
    Write("C.cpd", plan, &other);
    const recording_route rewritten = read_recording_route(path, cache, window, nullptr);
    EXPECT_FALSE(rewritten.from_cache);
    ExpectFixes(rewritten, other);
    EXPECT_NE(rewritten.route, first.route);

    // Without a cache every reading scans.
    scan_cache none{fs::path()};
    // Two readings are needed: the first would be a scan even with a working cache, and only the
    // second shows that nothing was kept.
    EXPECT_FALSE(read_recording_route(path, none, window, nullptr).from_cache);
    const recording_route uncached = read_recording_route(path, none, window, nullptr);
    EXPECT_FALSE(uncached.from_cache);
    EXPECT_EQ(uncached.route, rewritten.route);
}

TEST_F(RecordingRoute, FilesWithoutARouteGiveNone) {
    scan_cache cache(dir.path() / "cache");
    gen::recording_plan plan = gen::simple_plan(3, 5, 5);
    for (auto& g : plan.groups)
        g.gps = gen::gps_kind::none;
    const recording_route no_gps =
        read_recording_route(Write("P.cpd", plan), cache, window, nullptr);
    EXPECT_EQ(no_gps.status, route_read_status::complete);
    EXPECT_FALSE(no_gps.has_gps);
    EXPECT_TRUE(no_gps.route.empty());

    const std::string text = dir.file("notes.cpd");
    // The file can be opened and read but holds no record, so the status is complete with an empty
    // route, not unreadable.
    std::ofstream(text) << std::string(5000, 'x');
    const recording_route no_records = read_recording_route(text, cache, window, nullptr);
    EXPECT_EQ(no_records.status, route_read_status::complete);
    EXPECT_TRUE(no_records.route.empty());

    EXPECT_EQ(read_recording_route(dir.file("absent.cpd"), cache, window, nullptr).status,
              route_read_status::unreadable);
    EXPECT_EQ(read_recording_route(dir.path().string(), cache, window, nullptr).status,
              route_read_status::unreadable);
}

TEST_F(RecordingRoute, ACancelledReadingStoresNothingAndTheNextOneScans) {
    const std::string path = Write("C.cpd", gen::simple_plan(6, 5, 5));
    scan_cache cache(dir.path() / "cache");
    std::atomic<bool> cancel{false};
    read_control control;
    control.cancel = &cancel;
    int reads = 0;
    // Cancelled at the first read of the scan, after the index searches.
    control.progress = [&](int64_t, int64_t) {
        // Calls one and two leave the flag false and the third sets it, so the number depends on
        // how many progress calls the index searches make.
        if (++reads == 3)
            cancel = true;
    };
    EXPECT_EQ(read_recording_route(path, cache, window, &control).status,
              route_read_status::cancelled);
    EXPECT_FALSE(fs::exists(cache.entry_path(fs::canonical(path).string())));
    // The cancel flag is still true here; passing no control keeps it from stopping this reading.
    const recording_route next = read_recording_route(path, cache, window, nullptr);
    EXPECT_EQ(next.status, route_read_status::complete);
    EXPECT_FALSE(next.from_cache);
    // One point for each of the six planned groups, so nothing of the cancelled reading cut the
    // route short.
    EXPECT_EQ(next.route.size(), 6u);
}

}  // namespace
}  // namespace zeb
