// AVI conversion of a 1 GB recording against `cp` of the same file into the same folder, warm
// page cache, measured in the same run with the repetitions interleaved. Prints the ratio of the
// fastest repetitions; target: at most 1.5. A second pair compares the conversion that flushes
// its file to the medium before putting it in place (the default) with `cp` followed by a
// flush of the copy (`sync FILE`).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cpd_generator.h"
#include "export/avi_convert.h"
#include "wall_clock_run.h"

namespace {

namespace fs = std::filesystem;

// 2^30 = 1,073,741,824 bytes. The same figure is the size asked of the generator and the bytes
// counted per iteration, so the reported throughput follows any change made here.
constexpr int64_t kRecordingBytes = int64_t(1) << 30;

// Benchmark functions receive only the State, so main passes them the paths through these globals
// and has to fill both before RunSpecifiedBenchmarks.
std::string g_dir;
std::string g_recording;

// Inside single quotes the shell takes every character literally except the quote itself, so each
// quote closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// The timed part includes starting the shell and cp. With flush, && lets a failure of either
// command give a non-zero status, which skips the benchmark.
void copy_with_cp(benchmark::State& state, bool flush) {
    const std::string copy = g_dir + "/copy.cpd";
    std::string cmd = "cp " + shell_quoted(g_recording) + " " + shell_quoted(copy);
    if (flush) {
        cmd += " && sync " + shell_quoted(copy);
    }
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("cp failed");
            break;
        }
        // Removal stays outside the timing, and it makes the next repetition create a new file
        // instead of overwriting an existing one.
        state.PauseTiming();
        fs::remove(copy);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRecordingBytes);
}

// Runs the conversion inside this process, with no shell start; durable selects which of the two
// cp variants it is compared with.
void convert(benchmark::State& state, bool durable) {
    const std::string avi = g_dir + "/large.avi";
    zeb::exporting::avi_convert_options options;
    options.writer.durable = durable;
    for (auto _ : state) {
        auto r = zeb::exporting::convert_recording_to_avi(g_recording, avi, options);
        if (!r.ok()) {
            state.SkipWithError(r.message.c_str());
            break;
        }
        state.PauseTiming();
        fs::remove(avi);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRecordingBytes);
}

void BM_cp(benchmark::State& state) {
    copy_with_cp(state, false);
}
void BM_convert(benchmark::State& state) {
    convert(state, false);
}
void BM_cp_sync(benchmark::State& state) {
    copy_with_cp(state, true);
}
void BM_convert_durable(benchmark::State& state) {
    convert(state, true);
}

}  // namespace

int main(int argc, char** argv) {
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    // Placed right after the program name, ahead of the user's own flags: the library parses in
    // order, so a later flag on the command line can still turn interleaving off.
    args.insert(args.begin() + 1, interleave.data());
    int arg_count = int(args.size());
    benchmark::Initialize(&arg_count, args.data());
    bench::temp_folder f("zeb_bench_avi");
    if (f.path.empty()) {
        std::fprintf(stderr, "bench_avi_convert: cannot make a temporary folder\n");
        return 1;
    }
    g_dir = f.path;
    g_recording = g_dir + "/large.cpd";
    std::string error;
    std::fprintf(stderr, "bench_avi_convert: writing a 1 GB recording in %s\n", g_dir.c_str());
    if (!zeb::gen::write_large_recording(g_recording, kRecordingBytes, false, &error)) {
        std::fprintf(stderr, "bench_avi_convert: %s\n", error.c_str());
        return 1;
    }
    // Warm the page cache.
    if (std::system(("cat " + shell_quoted(g_recording) + " > /dev/null").c_str()) != 0) {
        return 1;
    }
    for (auto* b : {benchmark::RegisterBenchmark("cp", BM_cp),
                    benchmark::RegisterBenchmark("convert", BM_convert),
                    benchmark::RegisterBenchmark("cp_sync", BM_cp_sync),
                    benchmark::RegisterBenchmark("convert_durable", BM_convert_durable)}) {
        // One iteration per repetition gives five separate samples of each benchmark to take the
        // fastest from. Real time is needed because cp works in a child process, whose CPU time is
        // not charged to this one.
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
    }
    benchmark::AddCustomContext("recording", "1 GB, 640x480, warm page cache");
    bench::fastest_wall_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Times of 1200 and 1000 give 1.200. If either time is not positive the result is 0.000, which
    // means there was no usable measurement, not a very fast run.
    auto ratio = [&](const char* a, const char* b) {
        double x = reporter.fastest[a], y = reporter.fastest[b];
        return x > 0 && y > 0 ? x / y : 0.0;
    };
    std::printf("ratio convert / cp, fastest of the repetitions: %.3f (target <= 1.5)\n",
                ratio("convert", "cp"));
    std::printf("ratio convert_durable / cp_sync, fastest of the repetitions: %.3f\n",
                ratio("convert_durable", "cp_sync"));
    benchmark::Shutdown();
    return 0;
}
