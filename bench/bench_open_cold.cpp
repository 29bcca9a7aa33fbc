// Opening a recording from a cold cache, as from the card: bytes read from storage and time for
// (a) the engine's open to the first picture, (b) the open with the whole-file scan the window
// needs (scan_recording) to the first picture, the cache empty, (c) the same again with the
// scan in the cache. Each run drops the recording's pages first (posix_fadvise, no root); each
// figure is also given as the time a 40 MB/s card would take for its bytes. Anchor: `cat FILE >
// /dev/null` from a cold cache in the same run.
//
// Targets: (a) at most 4 MB read at every size; (b) at most 1.05 x the file's bytes read and at
// most 1.15 x cat's time; (c) at most 4 MB read and at most 50 ms more than (a).
//
// Recordings of 100 MiB, 1 GiB and 4 GiB, 640 x 480 and 1280 x 1024, are made once in
// ZEB_BENCH_DIR (default: zeb_bench_cold in the temporary folder) and reused; ZEB_BENCH_SIZES
// picks sizes (for example "100M,1G"; default "100M,1G,4G").

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench_engine_common.h"
#include "cold_read.h"
#include "engine/playback_mode.h"
#include "player/client_site.h"

namespace {

using namespace zeb;

constexpr int64_t kOpenBytesBound = 4'000'000;
constexpr double kScanBytesRatio = 1.05;
constexpr double kScanTimeRatio = 1.15;
constexpr double kCachedAddedSeconds = 0.050;

std::vector<int64_t> sizes_wanted() {
    const char* named = std::getenv("ZEB_BENCH_SIZES");
    std::stringstream list(named && *named ? named : "100M,1G,4G");
    std::vector<int64_t> out;
    for (std::string item; std::getline(list, item, ',');) {
        if (item.empty())
            continue;
        const char unit = item.back();
        const int64_t n = std::atoll(item.c_str());
        out.push_back(unit == 'G' ? n << 30 : unit == 'M' ? n << 20 : n);
    }
    return out;
}

// Opens path, scans it when asked (through the cache folder, "" for none), shows the first
// group's first picture; false when something did not come.
// Bytes the engine itself asked for in the last run (the device may read ahead of them).
uint64_t g_requested = 0;

bool open_to_first_picture(const std::string& path, bool scan, const std::string& cache,
                           bool* from_cache = nullptr) {
    bench::picture_counter counter;
    CClientSite player;
    source_open_params params;
    params.file_name = path;
    params.scan_cache_folder = cache;
    if (!player.open(&params, &bench::picture_counter::callback, &counter, false))
        return false;
    bool ok = true;
    if (scan) {
        const scan_result r = player.scan_recording();
        ok = r.status == scan_status::complete && !r.frame_offsets.empty();
        if (from_cache)
            *from_cache = r.from_cache;
    }
    player.play(kModeFirstGroup);
    ok = bench::wait_for([&] { return counter.count.load() >= 1; }, 120) && ok;
    player.pause();
    g_requested = player.source() ? player.source()->bytes_read() : 0;
    player.close(true);
    return ok;
}

// The fastest of runs cold runs, with the most bytes any of them read.
bench::cold_read best_of(int runs, const std::string& path, const std::function<void()>& job) {
    bench::cold_read best;
    for (int i = 0; i < runs; ++i) {
        const bench::cold_read r = bench::measure_cold({path}, job);
        best.seconds = i == 0 ? r.seconds : std::min(best.seconds, r.seconds);
        best.bytes = std::max(best.bytes, r.bytes);
    }
    return best;
}

const char* verdict(bool pass) {
    return pass ? "PASS" : "FAIL";
}

void print_row(const char* what, const bench::cold_read& r, uint64_t requested) {
    std::printf("  %-34s %10.1f MB  %9.1f ms   card %9.1f ms   (engine asked %.1f MB)\n", what,
                double(r.bytes) / 1e6, r.seconds * 1000, r.card_seconds() * 1000,
                double(requested) / 1e6);
}

bool run_one(const std::string& path) {
    const int64_t size = int64_t(std::filesystem::file_size(path));
    std::string cache = (std::filesystem::temp_directory_path() / "zeb_bench_cache_XXXXXX");
    if (!::mkdtemp(cache.data()))
        return false;
    bool ok = true;
    std::printf("%s  (%.1f MB)\n", std::filesystem::path(path).filename().c_str(),
                double(size) / 1e6);
    const bench::cold_read a =
        best_of(3, path, [&] { ok = open_to_first_picture(path, false, "") && ok; });
    const uint64_t asked_a = g_requested;
    const bench::cold_read cat = bench::cat_cold(path);
    bool first_from_cache = true, second_from_cache = false;
    const bench::cold_read b = bench::measure_cold(
        {path}, [&] { ok = open_to_first_picture(path, true, cache, &first_from_cache) && ok; });
    const uint64_t asked_b = g_requested;
    const bench::cold_read c = best_of(
        3, path, [&] { ok = open_to_first_picture(path, true, cache, &second_from_cache) && ok; });
    const uint64_t asked_c = g_requested;
    std::filesystem::remove_all(cache);
    ok = ok && !first_from_cache && second_from_cache;

    print_row("cat FILE > /dev/null (anchor)", cat, uint64_t(size));
    print_row("(a) open to first picture", a, asked_a);
    print_row("(b) open + scan to first picture", b, asked_b);
    print_row("(c) re-open, scan from the cache", c, asked_c);
    const bool pass_a = a.bytes <= kOpenBytesBound;
    const bool pass_b_bytes = double(b.bytes) <= kScanBytesRatio * double(size);
    const bool pass_b_time = b.seconds <= kScanTimeRatio * cat.seconds;
    const bool pass_c_bytes = c.bytes <= kOpenBytesBound;
    const bool pass_c_time = c.seconds - a.seconds <= kCachedAddedSeconds;
    std::printf("  (a) read <= 4 MB: %s\n", verdict(pass_a));
    std::printf("  (b) read %.3f x the file (<= %.2f): %s\n", double(b.bytes) / double(size),
                kScanBytesRatio, verdict(pass_b_bytes));
    std::printf("  (b) time %.3f x cat (<= %.2f): %s\n", b.seconds / cat.seconds, kScanTimeRatio,
                verdict(pass_b_time));
    std::printf("  (c) read <= 4 MB: %s\n", verdict(pass_c_bytes));
    std::printf("  (c) %+.1f ms over (a) (<= %.0f): %s\n", (c.seconds - a.seconds) * 1000,
                kCachedAddedSeconds * 1000, verdict(pass_c_time));
    if (!ok)
        std::printf("  FAIL: a run showed no picture, or the cache did not serve the re-open\n");
    std::fflush(stdout);
    return ok && pass_a && pass_b_bytes && pass_b_time && pass_c_bytes && pass_c_time;
}

}  // namespace

int main() {
    if (bench::storage_bytes_read() < 0) {
        std::fprintf(stderr, "bench_open_cold: /proc/self/io cannot be read\n");
        return 1;
    }
    std::vector<std::string> paths;
    for (const int64_t bytes : sizes_wanted()) {
        for (const bool large : {false, true})
            paths.push_back(bench::cold_recording(bytes, large));
    }
    std::printf(
        "note: this machine's disk may serve dropped pages from a host cache; bytes are "
        "what the process read from storage\n");
    bool all = true;
    for (const std::string& path : paths)
        all = run_one(path) && all;
    std::printf("bench_open_cold: %s\n", all ? "PASS" : "FAIL");
    return all ? 0 : 1;
}
