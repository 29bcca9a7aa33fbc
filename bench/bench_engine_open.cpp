// Open to first picture: open, get_index_list(kIndexListFrames), get_g_sensor,
// play(kModeFirstGroup) until the first picture, on 100 MB and 1 GB recordings with a warm cache.
// Anchor: one plain sequential read of the same file in 4 MiB blocks (what any whole-file scan must
// at least cost). Target: under 250 ms for 1 GB.

#include <benchmark/benchmark.h>

#include <map>

#include "bench_engine_common.h"
#include "engine_open_anchor.h"
#include "recfile/file_io.h"

namespace {

using namespace zeb;

struct result {
    double open_ms = 0, walk_ms = 0;
};
std::map<int64_t, result> g_results;
std::vector<std::string> g_fixtures;

double sequential_read(const std::string& path) {
    const double t0 = bench::now_seconds();
    FileIO file;
    file.open(path);
    std::vector<uint8_t> block(4u << 20);
    uint64_t total = 0;
    while (const uint32_t n = file.read(block.data(), uint32_t(block.size())))
        total += n;
    benchmark::DoNotOptimize(total);
    return (bench::now_seconds() - t0) * 1000;
}

void BM_open_to_first_picture(benchmark::State& state) {
    const int64_t mb = state.range(0);
    const std::string path =
        bench::large_recording("open_" + std::to_string(mb) + "mb.cpd", mb << 20, false);
    bench::open_to_first_picture(path);  // warms the cache
    for (auto _ : state) {
        result r;
        r.open_ms = bench::open_to_first_picture(path);
        r.walk_ms = sequential_read(path);
        g_results[mb] = r;
        g_fixtures.push_back(path);
        state.counters["open_ms"] = r.open_ms;
        state.counters["read_ms"] = r.walk_ms;
    }
}

}  // namespace

BENCHMARK(BM_open_to_first_picture)
    ->Arg(100)
    ->Arg(1024)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& path : g_fixtures)
        bench::remove_fixture(path);
    for (const auto& [mb, r] : g_results) {
        std::printf(
            "open to first picture: %lld MB  %.1f ms  (sequential read %.1f ms, ratio %.2f)  "
            "target ratio to 250 ms: %.2f\n",
            static_cast<long long>(mb), r.open_ms, r.walk_ms, r.open_ms / r.walk_ms,
            r.open_ms / 250.0);
    }
    return 0;
}
