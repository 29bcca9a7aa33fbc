// The folder map on 2,000 cached recordings: from the command to the showRoutes call handed to
// the map page, and on to the page's report that it drew them (the shipped map.html on Leaflet,
// in the window's map pane, offscreen; no map tiles). The cache is filled by one run first.
// Anchor: reading the 2,000 cache entries alone (scan_cache::load with keys made beforehand),
// in the same run. Each is the fastest of several runs. Target: at most 1 s to the drawn map.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QSignalSpy>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/folder_map.h"
#include "app/main_frame.h"
#include "app/main_view.h"
#include "bench_engine_common.h"
#include "bench_window.h"
#include "recfile/index_locator.h"
#include "source/scan_cache.h"
#include "views/map_view.h"
#include "wall_clock_run.h"

namespace {

using namespace zeb;
using zeb::bench::pump_until;
namespace fs = std::filesystem;

constexpr int kRecordings = 2000;
constexpr int kRoutes = 20;  // distinct drives, each copied to as many files
constexpr int kRounds = 5;

struct result {
    double fill_ms = 0;        // the first run, which scans every recording
    double call_ms = 1e300;    // command to the script call handed to the page
    double drawn_ms = 1e300;   // command to the page's report
    double worker_ms = 1e300;  // ReadFolderRoutes alone, no window
    double anchor_ms = 1e300;  // the cache entries alone
    int routes = 0;
} g_result;

// 2,000 recordings of 30 one-frame groups with GPS and no sound, under recorder names.
std::vector<QString> write_folder(const fs::path& folder) {
    std::vector<fs::path> drives;
    for (int seed = 1; seed <= kRoutes; ++seed) {
        gen::recording_plan plan = gen::simple_plan(30, 1, 5);
        plan.seed = uint32_t(seed);
        for (auto& g : plan.groups)
            g.sound_before = false;
        const fs::path path = folder / ("drive" + std::to_string(seed) + ".tmp");
        std::string error;
        if (!gen::write_recording(path.string(), plan, nullptr, &error)) {
            std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.c_str());
            std::exit(1);
        }
        drives.push_back(path);
    }
    std::vector<QString> paths;
    for (int i = 0; i < kRecordings; ++i) {
        const calendar_time start{
            2025, 6, 0, uint16_t(1 + i / 1440), uint16_t(i / 60 % 24), uint16_t(i % 60), 0, 0};
        const fs::path path = folder / gen::recorder_file_name('C', start);
        fs::copy_file(drives[size_t(i % kRoutes)], path, fs::copy_options::overwrite_existing);
        paths.push_back(QString::fromStdString(path.string()));
    }
    for (const fs::path& d : drives)
        fs::remove(d);
    return paths;
}

std::vector<scan_cache_key> keys_of(const std::vector<QString>& paths) {
    std::vector<scan_cache_key> keys;
    for (const QString& p : paths) {
        FileIO file;
        file.open(p.toStdString());
        const index_location first = locate_first_index(file, file.size());
        const index_location last = locate_last_index(file, file.size());
        if (auto key = make_scan_cache_key(p.toStdString(), first.offset, last.offset))
            keys.push_back(*key);
    }
    return keys;
}

void BM_folder_map_2000_cached(benchmark::State& state) {
    ::bench::temp_folder tmp("zeb_bench_folder_map");
    const fs::path folder = fs::path(tmp.path) / "card";
    const fs::path cache = fs::path(tmp.path) / "cache";
    fs::create_directories(folder);
    std::vector<QString> paths = write_folder(folder);

    view_services services = zeb::bench::window_services(folder);
    services.scanCacheFolder = cache;
    zeb::bench::bench_window window(services);
    C_vela_eye_player_exe_view* view = window.view();
    MapView* map = view->controls().map;
    map->Navigate(QUrl::fromLocalFile(QStringLiteral(ZEB_PROGRAM_DIR "/map.html")));
    if (!pump_until([&] { return map->IsPageLoaded(); }, 60)) {
        state.SkipWithError("the map page did not load");
        return;
    }
    folder_map& routes = view->folderMap();
    QSignalSpy finished(&routes, &folder_map::finished);
    QSignalSpy drawn(map, &MapView::routesDrawn);

    auto run = [&](double* call_ms, double* drawn_ms) {
        QCoreApplication::processEvents();
        const qsizetype f = finished.size();
        const qsizetype d = drawn.size();
        const double t0 = zeb::bench::now_seconds();
        routes.ShowFolderRoutes();
        pump_until([&] { return finished.size() > f; }, 600);
        *call_ms = (zeb::bench::now_seconds() - t0) * 1000;
        // Each call is reported once, after the frame that draws it.
        pump_until([&] { return drawn.size() > d; }, 60);
        *drawn_ms = drawn.size() > d ? (zeb::bench::now_seconds() - t0) * 1000 : 1e300;
    };
    for (auto _ : state) {
        double fill_drawn = 0;
        run(&g_result.fill_ms, &fill_drawn);  // fills the cache
        const std::vector<scan_cache_key> keys = keys_of(paths);
        for (int round = 0; round < kRounds; ++round) {
            double call = 0, shown = 0;
            run(&call, &shown);
            g_result.call_ms = std::min(g_result.call_ms, call);
            g_result.drawn_ms = std::min(g_result.drawn_ms, shown);

            double t0 = zeb::bench::now_seconds();
            scan_cache entries(cache);
            size_t loaded = 0;
            for (const scan_cache_key& key : keys)
                loaded += entries.load(key).has_value();
            g_result.anchor_ms =
                std::min(g_result.anchor_ms, (zeb::bench::now_seconds() - t0) * 1000);
            if (loaded != paths.size())
                state.SkipWithError("the cache does not hold every recording");

            std::atomic<bool> cancel{false};
            t0 = zeb::bench::now_seconds();
            const folder_routes alone = ReadFolderRoutes(paths, cache, cancel, {});
            g_result.worker_ms =
                std::min(g_result.worker_ms, (zeb::bench::now_seconds() - t0) * 1000);
            if (alone.scanned != 0)
                state.SkipWithError("a cached recording was scanned again");
        }
        g_result.routes = map->routeCount();
        state.counters["call_ms"] = g_result.call_ms;
        state.counters["drawn_ms"] = g_result.drawn_ms;
        state.counters["anchor_ms"] = g_result.anchor_ms;
    }
}

}  // namespace

BENCHMARK(BM_folder_map_2000_cached)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // The window holds the map's web view: shared contexts first; no sandbox as root only.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const result& r = g_result;
    std::printf(
        "folder map, %d cached recordings, %d routes drawn (fastest of %d): command to the script "
        "call %.1f ms, to the page's report that it drew %.1f ms (target: at most 1000 ms); the "
        "routes read alone (worker) %.1f ms; the cache entries alone %.1f ms (ratio %.2f); the "
        "first run, scanning every recording, %.1f ms\n",
        kRecordings, r.routes, kRounds, r.call_ms, r.drawn_ms, r.worker_ms, r.anchor_ms,
        r.drawn_ms / r.anchor_ms, r.fill_ms);
    return 0;
}
