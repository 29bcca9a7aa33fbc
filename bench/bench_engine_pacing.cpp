// Pacing: pictures shown per second in forward play at speed codes -4, -2, 1, 2 and 4, against the
// nominal rate (frame rate x speed). Target: within 2 % at every code.

#include <benchmark/benchmark.h>

#include <map>

#include "bench_engine_common.h"
#include "engine/playback_mode.h"
#include "player/client_site.h"

namespace {

using namespace zeb;

std::string g_path;
// Keyed by speed code, so main prints the results from -4 up to 4.
std::map<int, double> g_ratio;
constexpr double kFrameRate = 30;

// Positive codes multiply the rate and negative ones divide it: 2 gives 60 pictures a second, -4
// gives 7.5.
double nominal(int code) {
    return code > 0 ? kFrameRate * code : kFrameRate / -code;
}

void BM_pacing(benchmark::State& state) {
    const int code = int(state.range(0));
    for (auto _ : state) {
        bench::picture_counter counter;
        CClientSite player;
        source_open_params params;
        params.file_name = g_path;
        player.open(&params, &bench::picture_counter::callback, &counter, false);
        player.play(kModeForward);
        player.set_speed(code);
        // One second to settle, then a window of at least four seconds and 20 pictures.
        const double begin = bench::now_seconds() + 1.0;
        // Waits out the window, ending about five seconds after play; at code -4 it should hold
        // about 30 pictures.
        bench::wait_for([&] { return bench::now_seconds() >= begin + 4.0; }, 30);
        player.pause();
        std::vector<double> times;
        {
            // The callback appends under the same mutex, so the copy never sees times while it
            // grows.
            std::lock_guard lock(counter.mutex);
            for (double t : counter.times) {
                if (t >= begin && t <= begin + 4.0)
                    times.push_back(t);
            }
        }
        player.close(true);
        // N pictures span N - 1 intervals: 121 pictures over 4 s give 30 a second, not 30.25.
        // Fewer than two give 0, which avoids dividing by a zero span.
        const double rate =
            times.size() > 1 ? double(times.size() - 1) / (times.back() - times.front()) : 0;
        g_ratio[code] = rate / nominal(code);
        state.counters["per_s"] = rate;
        state.counters["nominal"] = nominal(code);
        state.counters["ratio"] = g_ratio[code];
    }
}

}  // namespace

// One iteration per code, as each already plays for about five seconds.
BENCHMARK(BM_pacing)
    ->Arg(-4)
    ->Arg(-2)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    // Code 4 uses up about 600 frames in five seconds, so a shorter recording could end inside the
    // window and lower the ratio.
    g_path = bench::large_recording("pacing_640.cpd", 40LL << 20, false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::remove_fixture(g_path);
    for (const auto& [code, ratio] : g_ratio) {
        std::printf("pacing: code %+d  shown/nominal %.4f  (target 0.98 .. 1.02)\n", code, ratio);
    }
    return 0;
}
