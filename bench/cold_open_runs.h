#pragma once
// What the cold-open benchmarks (bench_open_cold, bench_window_open_cold) share: their targets,
// the sizes and rounds asked for, the engine's own open to the first picture, and medians with
// their spread over rounds run back to back.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "bench_engine_common.h"
#include "cold_read.h"
#include "engine/playback_mode.h"
#include "player/client_site.h"

namespace zeb::bench {

inline constexpr int64_t kOpenBytesBound = 4'000'000;
inline constexpr double kScanBytesRatio = 1.05;
inline constexpr double kScanTimeRatio = 1.15;
inline constexpr double kCachedAddedSeconds = 0.050;

// ZEB_BENCH_SIZES: sizes in bytes, "M" and "G" suffixes for MiB and GiB (default 100M,1G,4G).
inline std::vector<int64_t> sizes_wanted() {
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

// ZEB_BENCH_ROUNDS: rounds per recording (default 5, at least 1).
inline int rounds_wanted() {
    const char* named = std::getenv("ZEB_BENCH_ROUNDS");
    const int n = named && *named ? std::atoi(named) : 5;
    return std::max(n, 1);
}

// Opens path, scans it when asked (through the cache folder, "" for none), shows the first
// group's first picture; false when something did not come. requested (may be null) hears the
// bytes the engine itself asked for (the device may read ahead of them); from_cache (may be
// null) whether the scan came from the cache.
inline bool engine_open_to_first_picture(const std::string& path, bool scan,
                                         const std::string& cache, uint64_t* requested,
                                         bool* from_cache = nullptr) {
    picture_counter counter;
    CClientSite player;
    source_open_params params;
    params.file_name = path;
    params.scan_cache_folder = cache;
    if (!player.open(&params, &picture_counter::callback, &counter, false))
        return false;
    bool ok = true;
    if (scan) {
        const scan_result r = player.scan_recording();
        ok = r.status == scan_status::complete && !r.frame_offsets.empty();
        if (from_cache)
            *from_cache = r.from_cache;
    }
    player.play(kModeFirstGroup);
    ok = wait_for([&] { return counter.count.load() >= 1; }, 120) && ok;
    player.pause();
    if (requested)
        *requested = player.source() ? player.source()->bytes_read() : 0;
    player.close(true);
    return ok;
}

// The median of values (the mean of the middle two for an even count), with the smallest and
// the largest.
struct spread {
    double median = 0, low = 0, high = 0;
};
inline spread spread_of(std::vector<double> values) {
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return {n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2, values.front(),
            values.back()};
}

// The runs of one kind over the rounds.
struct runs {
    std::vector<double> seconds;
    int64_t most_bytes = 0;  // the most any run read from storage
    uint64_t requested = 0;  // what the engine asked for in the last run
    void add(const cold_read& r, uint64_t asked) {
        seconds.push_back(r.seconds);
        most_bytes = std::max(most_bytes, r.bytes);
        requested = asked;
    }
};

inline void print_runs(const char* what, const runs& r) {
    const spread t = spread_of(r.seconds);
    std::printf("  %-36s %9.1f MB  %9.1f ms [%.1f-%.1f]  card %9.1f ms  (engine asked %.1f MB)\n",
                what, double(r.most_bytes) / 1e6, t.median * 1000, t.low * 1000, t.high * 1000,
                double(r.most_bytes) / kCardBytesPerSecond * 1000, double(r.requested) / 1e6);
}

inline const char* verdict(bool pass) {
    return pass ? "PASS" : "FAIL";
}

// Removes every entry of a cache folder, so that the next open scans.
inline void empty_cache(const std::string& cache) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(cache, ec))
        std::filesystem::remove_all(entry.path(), ec);
}

// A fresh folder for a scan cache under the temporary folder; empty when none can be made.
inline std::string make_cache_folder() {
    std::string cache = (std::filesystem::temp_directory_path() / "zeb_bench_cache_XXXXXX");
    return ::mkdtemp(cache.data()) ? cache : std::string();
}

}  // namespace zeb::bench
