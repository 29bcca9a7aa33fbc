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
//
// Noise: a virtual machine's disk swings by several times from run to run (cat of one 4 GiB
// file has taken 2.5 s and 11.9 s). So each recording gets ZEB_BENCH_ROUNDS rounds (default 5)
// of (a), cat, (b), (c) back to back, and each figure is the median over the rounds with its
// spread; the time ratios are the medians of each round's own ratio (b / cat, c - a), so that
// both sides of a comparison were measured within seconds of each other.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cold_open_runs.h"

namespace {

using namespace zeb;
using namespace zeb::bench;

// Bytes the engine itself asked for in the last run.
uint64_t g_requested = 0;

bool open_to_first_picture(const std::string& path, bool scan, const std::string& cache,
                           bool* from_cache = nullptr) {
    return bench::engine_open_to_first_picture(path, scan, cache, &g_requested, from_cache);
}

bool run_one(const std::string& path, int rounds) {
    const int64_t size = int64_t(std::filesystem::file_size(path));
    const std::string cache = bench::make_cache_folder();
    if (cache.empty())
        return false;
    bool ok = true;
    std::printf("%s  (%.1f MB, median of %d rounds [min-max])\n",
                std::filesystem::path(path).filename().c_str(), double(size) / 1e6, rounds);
    runs a, cat, b, c;
    std::vector<double> b_over_cat, c_minus_a;
    // Runs job cold into r; the engine's requested bytes are read only after it ran.
    const auto run = [&](runs& r, const std::function<void()>& job) {
        const cold_read read = measure_cold({path}, job);
        r.add(read, g_requested);
    };
    for (int round = 0; round < rounds; ++round) {
        bool first_from_cache = true, second_from_cache = false;
        run(a, [&] { ok = open_to_first_picture(path, false, "") && ok; });
        cat.add(cat_cold(path), uint64_t(size));
        empty_cache(cache);
        run(b, [&] { ok = open_to_first_picture(path, true, cache, &first_from_cache) && ok; });
        run(c, [&] { ok = open_to_first_picture(path, true, cache, &second_from_cache) && ok; });
        ok = ok && !first_from_cache && second_from_cache;
        b_over_cat.push_back(b.seconds.back() / cat.seconds.back());
        c_minus_a.push_back(c.seconds.back() - a.seconds.back());
    }
    std::filesystem::remove_all(cache);

    print_runs("cat FILE > /dev/null (anchor)", cat);
    print_runs("(a) open to first picture", a);
    print_runs("(b) open + scan to first picture", b);
    print_runs("(c) re-open, scan from the cache", c);
    const spread ratio = spread_of(b_over_cat), added = spread_of(c_minus_a);
    const bool pass_a = a.most_bytes <= kOpenBytesBound;
    const bool pass_b_bytes = double(b.most_bytes) <= kScanBytesRatio * double(size);
    const bool pass_b_time = ratio.median <= kScanTimeRatio;
    const bool pass_c_bytes = c.most_bytes <= kOpenBytesBound;
    const bool pass_c_time = added.median <= kCachedAddedSeconds;
    std::printf("  (a) read <= 4 MB: %s\n", verdict(pass_a));
    std::printf("  (b) read %.3f x the file (<= %.2f): %s\n", double(b.most_bytes) / double(size),
                kScanBytesRatio, verdict(pass_b_bytes));
    std::printf("  (b) time %.3f x cat [%.3f-%.3f] (<= %.2f): %s\n", ratio.median, ratio.low,
                ratio.high, kScanTimeRatio, verdict(pass_b_time));
    std::printf("  (c) read <= 4 MB: %s\n", verdict(pass_c_bytes));
    std::printf("  (c) %+.1f ms over (a) [%+.1f-%+.1f] (<= %.0f): %s\n", added.median * 1000,
                added.low * 1000, added.high * 1000, kCachedAddedSeconds * 1000,
                verdict(pass_c_time));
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
    const int rounds = rounds_wanted();
    for (const std::string& path : paths)
        all = run_one(path, rounds) && all;
    std::printf("bench_open_cold: %s\n", all ? "PASS" : "FAIL");
    return all ? 0 : 1;
}
