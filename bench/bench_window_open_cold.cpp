// The window's double-click to the first picture from a cold cache, as from the card: the real
// main window (offscreen) over a folder holding one recording; its row is clicked (the preview
// shows), the recording's pages are dropped, and the row is double-clicked, as the user does,
// until the main video window has its first picture. The loading worker under the progress
// dialog runs the open and the whole-file scan. Bytes this process read from storage
// (/proc/self/io) and time, for (b) the double-click with the scan cache empty and (c) the
// same with the scan now in the cache (a new window, the pages dropped again). Anchors in the
// same rounds: `cat FILE > /dev/null` cold, and the engine's open to the first picture cold
// without a scan (bench_open_cold's (a)).
//
// Targets: (b) at most 1.05 x the file's bytes read and at most 1.15 x cat's time; (c) at most
// 4 MB read and at most 50 ms more than the engine's open. Each figure is the median of
// ZEB_BENCH_ROUNDS rounds (default 5) with its spread; the ratios are medians of each round's
// own. ZEB_BENCH_SIZES and ZEB_BENCH_DIR as for bench_open_cold (the same recordings).

#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "app/main_view.h"
#include "bench_window.h"
#include "cold_open_runs.h"
#include "display/video_wnd.h"

namespace {

using namespace zeb;
using namespace zeb::bench;

// The recording under a name the record list shows, in a folder of its own: a hard link, so it
// is the same file (the same pages to drop) without a copy.
std::string listed_recording(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path() /
                                         ("window_" + std::filesystem::path(path).stem().string());
    std::filesystem::create_directories(folder);
    const std::filesystem::path link = folder / "C_250614-083005.cpd";
    std::error_code ec;
    if (!std::filesystem::equivalent(link, path, ec)) {
        std::filesystem::remove(link, ec);
        std::filesystem::create_hard_link(path, link);
    }
    return link.string();
}

// One double-click to the first picture in a new window, the recording's pages dropped after
// the preview; nothing measured (and ok false) when a picture did not come.
cold_read window_double_click(const std::string& path, bool& ok) {
    zeb::bench::bench_window window(
        zeb::bench::window_services(std::filesystem::path(path).parent_path()));
    C_vela_eye_player_exe_view* view = window.view();
    QTreeWidget* list = view->records().recordList();
    QTreeWidgetItem* row = list->topLevelItem(0);
    if (!row) {
        ok = false;
        return {};
    }
    const QPoint at = list->visualItemRect(row).center() - QPoint(100, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    ok = pump_until([&] { return view->controls().previewVideo->HasPicture(); }, 60) && ok;
    pump_until([] { return false; }, 0.2);  // the preview settles
    return measure_cold({path}, [&] {
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        ok = pump_until([&] { return view->controls().mainVideo->HasPicture(); }, 300) && ok;
    });
}

bool run_one(const std::string& recording, const std::string& cache, int rounds) {
    const std::string path = listed_recording(recording);
    const int64_t size = int64_t(std::filesystem::file_size(path));
    std::printf("%s  (%.1f MB, median of %d rounds [min-max])\n",
                std::filesystem::path(recording).filename().c_str(), double(size) / 1e6, rounds);
    bool ok = true;
    runs engine, cat, b, c;
    std::vector<double> b_over_cat, c_minus_engine;
    for (int round = 0; round < rounds; ++round) {
        uint64_t asked = 0;
        const cold_read e = measure_cold(
            {path}, [&] { ok = engine_open_to_first_picture(path, false, "", &asked) && ok; });
        engine.add(e, asked);
        cat.add(cat_cold(path), uint64_t(size));
        empty_cache(cache);
        b.add(window_double_click(path, ok), 0);
        c.add(window_double_click(path, ok), 0);
        b_over_cat.push_back(b.seconds.back() / cat.seconds.back());
        c_minus_engine.push_back(c.seconds.back() - engine.seconds.back());
    }
    print_runs("cat FILE > /dev/null (anchor)", cat);
    print_runs("engine open to first picture", engine);
    print_runs("(b) double-click to first picture", b);
    print_runs("(c) second double-click (cached)", c);
    const spread ratio = spread_of(b_over_cat), added = spread_of(c_minus_engine);
    const bool pass_b_bytes = double(b.most_bytes) <= kScanBytesRatio * double(size);
    const bool pass_b_time = ratio.median <= kScanTimeRatio;
    const bool pass_c_bytes = c.most_bytes <= kOpenBytesBound;
    const bool pass_c_time = added.median <= kCachedAddedSeconds;
    std::printf("  (b) read %.3f x the file (<= %.2f): %s\n", double(b.most_bytes) / double(size),
                kScanBytesRatio, verdict(pass_b_bytes));
    std::printf("  (b) time %.3f x cat [%.3f-%.3f] (<= %.2f): %s\n", ratio.median, ratio.low,
                ratio.high, kScanTimeRatio, verdict(pass_b_time));
    std::printf("  (c) read <= 4 MB: %s\n", verdict(pass_c_bytes));
    std::printf("  (c) %+.1f ms over the engine's open [%+.1f-%+.1f] (<= %.0f): %s\n",
                added.median * 1000, added.low * 1000, added.high * 1000,
                kCachedAddedSeconds * 1000, verdict(pass_c_time));
    if (!ok)
        std::printf("  FAIL: a run showed no picture\n");
    std::fflush(stdout);
    return ok && pass_b_bytes && pass_b_time && pass_c_bytes && pass_c_time;
}

}  // namespace

int main(int argc, char** argv) {
    if (storage_bytes_read() < 0) {
        std::fprintf(stderr, "bench_window_open_cold: /proc/self/io cannot be read\n");
        return 1;
    }
    // The window holds the map's web view: shared contexts first; no sandbox as root only.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The window's scan cache, a folder of this run's own (read once, at the first open).
    const std::string cache = make_cache_folder();
    if (cache.empty())
        return 1;
    qputenv("ZEB_SCAN_CACHE_DIR", QByteArray::fromStdString(cache));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    std::vector<std::string> paths;
    for (const int64_t bytes : sizes_wanted()) {
        for (const bool large : {false, true})
            paths.push_back(cold_recording(bytes, large));
    }
    std::printf(
        "note: this machine's disk may serve dropped pages from a host cache; bytes are "
        "what the process read from storage\n");
    bool all = true;
    const int rounds = rounds_wanted();
    for (const std::string& path : paths)
        all = run_one(path, cache, rounds) && all;
    std::filesystem::remove_all(cache);
    std::printf("bench_window_open_cold: %s\n", all ? "PASS" : "FAIL");
    return all ? 0 : 1;
}
