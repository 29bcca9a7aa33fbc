// Burn-in export (pictures decoded, the video window's overlay drawn on, encoded again with
// libx264; sound as AAC) of a detailed 1280 x 1024 recording against ffmpeg decoding the same
// H.264 (the recording's stream, copied into Matroska first) and encoding it with libx264 at the
// same preset, quality, B-picture setting and thread count, without an overlay, in the same run
// with the repetitions interleaved. Prints the ratio of the fastest repetitions (target: at
// most 1.15) and the export's speed against real time. ZEB_BENCH_BURN_IN_SECONDS sets the
// recording's length (default 10 s at 30 fps).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cpd_generator.h"
#include "display/burn_in_overlay.h"
#include "export/burn_in_video.h"
#include "export/clip_export.h"
#include "wall_clock_run.h"

namespace {

namespace fs = std::filesystem;
using namespace zeb::exporting;

std::string g_dir, g_recording, g_h264;
int g_seconds = 10;

std::string shell_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

void BM_ffmpeg(benchmark::State& state) {
    const std::string out = g_dir + "/ffmpeg.mp4";
    const std::string threads = std::to_string(burn_in_threads());
    const std::string cmd =
        "ffmpeg -nostdin -v error -y -threads " + threads + " -i " + shell_quoted(g_h264) +
        " -map 0:v -c:v libx264 -preset " + kBurnInPreset + " -crf " + std::to_string(kBurnInCrf) +
        " -bf " + std::to_string(kBurnInBFrames) + " -threads " + threads + " " + shell_quoted(out);
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        state.PauseTiming();
        fs::remove(out);
        state.ResumeTiming();
    }
}

void BM_burn_in(benchmark::State& state) {
    const std::string mp4 = g_dir + "/burnt.mp4";
    zeb::burn_in_overlay overlay;
    clip_options options;
    options.burn_in = true;
    options.overlay = &overlay;
    options.durable = false;  // as ffmpeg: no flush to the medium
    for (auto _ : state) {
        auto r = export_clip({g_recording}, {}, mp4, options);
        if (!r.ok()) {
            state.SkipWithError(r.message.c_str());
            break;
        }
        state.PauseTiming();
        fs::remove(mp4);
        state.ResumeTiming();
    }
}

bool set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

}  // namespace

int main(int argc, char** argv) {
    if (!set("QT_QPA_PLATFORM") && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    int qt_argc = 1;
    QGuiApplication app(qt_argc, argv);  // the overlay's fonts
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1, interleave.data());
    int arg_count = int(args.size());
    benchmark::Initialize(&arg_count, args.data());
    bench::temp_folder f("zeb_bench_burn_in");
    if (f.path.empty()) {
        std::fprintf(stderr, "bench_burn_in_export: cannot make a temporary folder\n");
        return 1;
    }
    g_dir = f.path;
    g_recording = g_dir + "/detail.cpd";
    g_h264 = g_dir + "/detail.mkv";
    if (const char* s = std::getenv("ZEB_BENCH_BURN_IN_SECONDS")) {
        g_seconds = std::clamp(std::atoi(s), 1, 600);
    }
    log_media_errors_only();
    std::fprintf(stderr, "bench_burn_in_export: writing a detailed %d s recording in %s\n",
                 g_seconds, g_dir.c_str());
    zeb::gen::recording_plan plan = zeb::gen::simple_plan(g_seconds, 30, 30, true);
    for (zeb::gen::group_plan& g : plan.groups) {
        g.detail = true;
    }
    std::string error;
    if (!zeb::gen::write_recording(g_recording, plan, nullptr, &error)) {
        std::fprintf(stderr, "bench_burn_in_export: %s\n", error.c_str());
        return 1;
    }
    // The anchor's input: the recording's own H.264, copied as it is.
    clip_options copy;
    copy.format = clip_format::matroska;
    if (auto r = export_clip({g_recording}, {}, g_h264, copy); !r.ok()) {
        std::fprintf(stderr, "bench_burn_in_export: %s\n", r.message.c_str());
        return 1;
    }
    for (auto* b : {benchmark::RegisterBenchmark("ffmpeg_x264", BM_ffmpeg),
                    benchmark::RegisterBenchmark("burn_in_export", BM_burn_in)}) {
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
    }
    benchmark::AddCustomContext(
        "recording", std::to_string(g_seconds) + " s, 1280x1024, 30 fps, detailed scene; " +
                         kBurnInPreset + ", crf " + std::to_string(kBurnInCrf) + ", " +
                         std::to_string(burn_in_threads()) + " threads");
    bench::fastest_wall_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double x = reporter.fastest["burn_in_export"], y = reporter.fastest["ffmpeg_x264"];
    std::printf(
        "ratio burn_in_export / ffmpeg_x264, fastest of the repetitions: %.3f "
        "(target <= 1.15)\n",
        x > 0 && y > 0 ? x / y : 0.0);
    if (x > 0) {
        std::printf("burn_in_export: %.2f x real time\n", g_seconds * 1000.0 / x);
    }
    benchmark::Shutdown();
    return 0;
}
