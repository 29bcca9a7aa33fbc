#pragma once
// The engine's own open to first picture, the anchor of the open benchmarks: the player opens
// the recording, lists its frames, reads the G-sensor series (the whole-file scan) and shows
// the first group's first picture to a counting callback. Milliseconds.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_engine_common.h"
#include "engine/playback_mode.h"
#include "player/client_site.h"

namespace zeb::bench {

inline double open_to_first_picture(const std::string& path) {
    picture_counter counter;
    CClientSite player;
    source_open_params params;
    params.file_name = path;
    params.scan_cache_folder = "";  // every run scans: no cache
    const double t0 = now_seconds();
    player.open(&params, &picture_counter::callback, &counter, false);
    const auto frames = player.get_index_list(kIndexListFrames);
    std::vector<uint8_t> x, y, z;
    int has_gps = 0;
    player.get_g_sensor(x, y, z, &has_gps);
    player.play(kModeFirstGroup);
    wait_for([&] { return counter.count.load() >= 1; }, 60);
    const double ms = (now_seconds() - t0) * 1000;
    player.pause();
    player.close(true);
    benchmark::DoNotOptimize(frames.size() + x.size());
    return ms;
}

}  // namespace zeb::bench
