// MP4 export (copy mode: pictures copied, sound encoded as AAC) of a 1 GB recording against `cp`
// of the same file into the same folder, warm page cache, measured in the same run with the
// repetitions interleaved. Prints the ratio of the fastest repetitions; target: at most 1.5.
// ZEB_BENCH_MP4_BYTES sets a smaller (or larger) recording; ZEB_BENCH_MP4_LARGE=1 makes its
// pictures 1280 x 1024 (more bytes per second of sound).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cpd_generator.h"
#include "export/clip_export.h"
#include "wall_clock_run.h"

namespace {

namespace fs = std::filesystem;

int64_t g_bytes = int64_t(1) << 30;

std::string g_dir;
std::string g_recording;

std::string shell_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

void BM_cp(benchmark::State& state) {
    const std::string copy = g_dir + "/copy.cpd";
    const std::string cmd = "cp " + shell_quoted(g_recording) + " " + shell_quoted(copy);
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("cp failed");
            break;
        }
        state.PauseTiming();
        fs::remove(copy);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * g_bytes);
}

void BM_export_mp4(benchmark::State& state) {
    const std::string mp4 = g_dir + "/large.mp4";
    zeb::exporting::clip_options options;
    options.durable = false;  // as cp: no flush to the medium
    for (auto _ : state) {
        auto r = zeb::exporting::export_clip({g_recording}, {}, mp4, options);
        if (!r.ok()) {
            state.SkipWithError(r.message.c_str());
            break;
        }
        state.PauseTiming();
        fs::remove(mp4);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * g_bytes);
}

}  // namespace

int main(int argc, char** argv) {
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1, interleave.data());
    int arg_count = int(args.size());
    benchmark::Initialize(&arg_count, args.data());
    bench::temp_folder f("zeb_bench_mp4");
    if (f.path.empty()) {
        std::fprintf(stderr, "bench_mp4_export: cannot make a temporary folder\n");
        return 1;
    }
    g_dir = f.path;
    g_recording = g_dir + "/large.cpd";
    if (const char* bytes = std::getenv("ZEB_BENCH_MP4_BYTES")) {
        g_bytes = std::max<int64_t>(std::atoll(bytes), 1 << 20);
    }
    const char* large_env = std::getenv("ZEB_BENCH_MP4_LARGE");
    const bool large = large_env != nullptr && std::string(large_env) == "1";
    zeb::exporting::log_media_errors_only();
    std::string error;
    std::fprintf(stderr, "bench_mp4_export: writing a %lld-byte recording in %s\n",
                 static_cast<long long>(g_bytes), g_dir.c_str());
    if (!zeb::gen::write_large_recording(g_recording, g_bytes, large, &error)) {
        std::fprintf(stderr, "bench_mp4_export: %s\n", error.c_str());
        return 1;
    }
    // Warm the page cache.
    if (std::system(("cat " + shell_quoted(g_recording) + " > /dev/null").c_str()) != 0) {
        return 1;
    }
    for (auto* b : {benchmark::RegisterBenchmark("cp", BM_cp),
                    benchmark::RegisterBenchmark("export_mp4", BM_export_mp4)}) {
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
    }
    benchmark::AddCustomContext("recording", std::to_string(g_bytes) + " bytes, " +
                                                 (large ? "1280x1024" : "640x480") +
                                                 ", warm page cache");
    bench::fastest_wall_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double x = reporter.fastest["export_mp4"], y = reporter.fastest["cp"];
    std::printf("ratio export_mp4 / cp, fastest of the repetitions: %.3f (target <= 1.5)\n",
                x > 0 && y > 0 ? x / y : 0.0);
    benchmark::Shutdown();
    return 0;
}
