// MP4 export (copy mode: pictures copied, sound encoded as AAC) of a realistic 1 GB recording
// against `cp` of the same file into the same folder, measured in the same run with the
// repetitions interleaved: once from a warm page cache, and once with the recording's pages
// dropped before every run of either (posix_fadvise, bench/cold_read.h). Prints the ratio of the
// fastest repetitions of each; target: at most 1.5.
//
// The recording: 1280 x 1024 pictures of the generator's detailed scene at a real recorder's
// bitrate (about 1 MB a second, so 1 GB holds about 17 minutes of pictures and sound), made once
// in the cold fixture folder (ZEB_BENCH_DIR) and kept, since its minute takes two to encode.
// ZEB_BENCH_MP4_BYTES sets another size; ZEB_BENCH_MP4_PLAIN=1 uses the plain 640 x 480 scene
// (much more sound per byte: about 26 minutes per 100 MB).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cold_read.h"
#include "cpd_generator.h"
#include "export/aac_chunks.h"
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

// The recording, made on the first run and reused after.
std::string kept_recording(int64_t bytes, bool plain) {
    const std::string name = "mp4_" + std::to_string(bytes >> 20) + "mib_" +
                             (plain ? "640x480" : "1280x1024_detail") + ".cpd";
    const fs::path path = zeb::bench::cold_fixture_folder() / name;
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (!ec && int64_t(size) >= bytes) {
        return path.string();
    }
    std::fprintf(stderr, "bench_mp4_export: writing %s (once)\n", path.c_str());
    std::string error;
    const std::string partial = path.string() + ".part";
    if (!zeb::gen::write_large_recording(partial, bytes, !plain, !plain, &error)) {
        std::fprintf(stderr, "bench_mp4_export: %s\n", error.c_str());
        std::exit(1);
    }
    fs::rename(partial, path);
    return path.string();
}

void BM_cp(benchmark::State& state, bool cold) {
    const std::string copy = g_dir + "/copy.cpd";
    const std::string cmd = "cp " + shell_quoted(g_recording) + " " + shell_quoted(copy);
    for (auto _ : state) {
        state.PauseTiming();
        if (cold) {
            zeb::bench::drop_file_pages(g_recording);
        }
        state.ResumeTiming();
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

void BM_export_mp4(benchmark::State& state, bool cold) {
    const std::string mp4 = g_dir + "/out.mp4";
    zeb::exporting::clip_options options;
    options.durable = false;  // as cp: no flush to the medium
    for (auto _ : state) {
        state.PauseTiming();
        if (cold) {
            zeb::bench::drop_file_pages(g_recording);
        }
        state.ResumeTiming();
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
    if (const char* bytes = std::getenv("ZEB_BENCH_MP4_BYTES")) {
        g_bytes = std::max<int64_t>(std::atoll(bytes), 1 << 20);
    }
    const char* plain_env = std::getenv("ZEB_BENCH_MP4_PLAIN");
    const bool plain = plain_env != nullptr && std::string(plain_env) == "1";
    zeb::exporting::log_media_errors_only();
    g_recording = kept_recording(g_bytes, plain);
    // Warm the page cache; the first probe also gives the sound's length for the context.
    if (std::system(("cat " + shell_quoted(g_recording) + " > /dev/null").c_str()) != 0) {
        return 1;
    }
    const auto plan = zeb::exporting::plan_clip({g_recording}, {}, g_dir + "/probe.mp4");
    for (const bool cold : {false, true}) {
        const std::string suffix = cold ? "_cold" : "_warm";
        for (auto* b :
             {benchmark::RegisterBenchmark(("cp" + suffix).c_str(), BM_cp, cold),
              benchmark::RegisterBenchmark(("export_mp4" + suffix).c_str(), BM_export_mp4, cold)}) {
            b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
        }
    }
    const double seconds = double(plan.end_ms - plan.start_ms) / 1000;
    benchmark::AddCustomContext(
        "recording", std::to_string(fs::file_size(g_recording)) + " bytes, " +
                         (plain ? "640x480 plain" : "1280x1024 detailed") + ", " +
                         std::to_string(int(seconds)) + " s of pictures and sound, " +
                         std::to_string(zeb::exporting::usable_processors()) + " threads");
    bench::fastest_wall_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* cache : {"warm", "cold"}) {
        const double x = reporter.fastest[std::string("export_mp4_") + cache];
        const double y = reporter.fastest[std::string("cp_") + cache];
        std::printf(
            "ratio export_mp4 / cp, %s cache, fastest of the repetitions: %.3f (target <= "
            "1.5)\n",
            cache, x > 0 && y > 0 ? x / y : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
