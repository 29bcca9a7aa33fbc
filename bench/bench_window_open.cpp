// Double-click to first picture: the main window's double-click on a listed recording until its
// first picture is in the main video window (the player's open, both whole-file scans, the
// G-sensor dialog with the chart, the GPS track, the first decode), on 100 MB and 1 GB
// recordings with a warm cache. Anchor: the engine alone doing the same open, index list,
// G-sensor scan and first group until its first picture, in the same run. Each is the fastest
// of several alternate runs. Target: the window adds at most 50 ms.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "app/main_frame.h"
#include "app/main_view.h"
#include "bench_engine_common.h"
#include "bench_window.h"
#include "display/video_wnd.h"
#include "engine_open_anchor.h"

namespace {

using namespace zeb;
using zeb::bench::pump_until;

struct result {
    double window_ms = 0, engine_ms = 0;
};
std::map<int64_t, result> g_results;
std::vector<std::string> g_fixtures;

// A started main window over the recording's folder: the row is selected (its preview shown)
// and then double-clicked, as the user does; the time runs from the double-click.
double window_double_click_to_first_picture(const std::string& path) {
    zeb::bench::bench_window window(
        zeb::bench::window_services(std::filesystem::path(path).parent_path()));
    C_vela_eye_player_exe_view* view = window.view();
    QTreeWidget* list = view->records().recordList();
    QTreeWidgetItem* row = list->topLevelItem(0);
    const QPoint at = list->visualItemRect(row).center() - QPoint(100, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    pump_until([&] { return view->controls().previewVideo->HasPicture(); }, 60);
    const double t0 = bench::now_seconds();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    pump_until([&] { return view->controls().mainVideo->HasPicture(); }, 60);
    return (bench::now_seconds() - t0) * 1000;
}

// Each is measured this many times, alternately, and the fastest run stands for it: other work
// on the machine only ever adds time, and a single run of a 1 GB scan swings by tens of ms.
constexpr int kRounds = 5;

void BM_double_click_to_first_picture(benchmark::State& state) {
    const int64_t mb = state.range(0);
    const std::string folder = bench::fixture_path("window_" + std::to_string(mb) + "mb");
    std::filesystem::create_directories(folder);
    const std::string path = bench::large_recording(
        "window_" + std::to_string(mb) + "mb/C_250614-083005.cpd", mb << 20, false);
    bench::open_to_first_picture(path);  // warms the cache
    for (auto _ : state) {
        result r{1e300, 1e300};
        for (int round = 0; round < kRounds; ++round) {
            r.engine_ms = std::min(r.engine_ms, bench::open_to_first_picture(path));
            r.window_ms = std::min(r.window_ms, window_double_click_to_first_picture(path));
        }
        g_results[mb] = r;
        g_fixtures.push_back(path);
        state.counters["window_ms"] = r.window_ms;
        state.counters["engine_ms"] = r.engine_ms;
    }
}

}  // namespace

BENCHMARK(BM_double_click_to_first_picture)
    ->Arg(100)
    ->Arg(1024)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    // The window holds the map's web view: shared contexts first; no sandbox as root only.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Every open scans, as the anchor's do: the window's scan cache is off for this run.
    qputenv("ZEB_SCAN_CACHE_DIR", "");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& path : g_fixtures)
        bench::remove_fixture(path);
    for (const auto& [mb, r] : g_results) {
        std::printf(
            "double-click to first picture (fastest of %d): %lld MB  window %.1f ms, engine alone "
            "%.1f ms: the "
            "window adds %.1f ms (ratio %.2f; target: at most 50 ms added)\n",
            kRounds, static_cast<long long>(mb), r.window_ms, r.engine_ms,
            r.window_ms - r.engine_ms, r.window_ms / r.engine_ms);
    }
    return 0;
}
