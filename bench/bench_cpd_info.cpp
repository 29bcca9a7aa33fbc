// `zeb-cpd info` on a 1 GB recording against `cat FILE > /dev/null`, both with a warm page
// cache and both started the same way (through the shell). Prints the ratio of the fastest
// repetitions; target: below 1 (the walk reads headers and passes over payloads).
//
// The recording (640 x 480, the size with the most records per byte) is made once in a
// temporary folder and removed at the end. zeb-cpd is looked up in the build tree next to this
// program (BUILD/tools/zeb-cpd/zeb-cpd) unless ZEB_CPD names it.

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

namespace {

namespace fs = std::filesystem;

constexpr int64_t kRecordingBytes = int64_t(1) << 30;

std::string g_recording;
std::string g_zeb_cpd;

std::string shell_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

std::string find_zeb_cpd() {
    if (const char* named = std::getenv("ZEB_CPD")) {
        return named;
    }
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return {};
    }
    fs::path candidate = self.parent_path().parent_path() / "tools" / "zeb-cpd" / "zeb-cpd";
    return fs::exists(candidate, ec) ? candidate.string() : std::string();
}

bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

void BM_cat(benchmark::State& state) {
    const std::string cmd = "cat " + shell_quoted(g_recording) + " > /dev/null";
    for (auto _ : state) {
        if (!run(cmd)) {
            state.SkipWithError("cat failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRecordingBytes);
}

void BM_zeb_cpd_info(benchmark::State& state) {
    const std::string cmd =
        shell_quoted(g_zeb_cpd) + " info " + shell_quoted(g_recording) + " > /dev/null";
    for (auto _ : state) {
        if (!run(cmd)) {
            state.SkipWithError("zeb-cpd info failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRecordingBytes);
}

// Console output plus the real time per iteration of every repetition, by name.
class collecting_reporter : public benchmark::ConsoleReporter {
  public:
    collecting_reporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                m_times[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double fastest(const std::string& name) const {
        auto it = m_times.find(name);
        return it == m_times.end() || it->second.empty()
                   ? 0
                   : *std::min_element(it->second.begin(), it->second.end());
    }

  private:
    std::map<std::string, std::vector<double>> m_times;
};

// The temporary folder and the recording in it; removed when the program ends.
class recording_folder {
  public:
    recording_folder() {
        std::string pattern = (fs::temp_directory_path() / "zeb_bench_cpd_XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) != nullptr) {
            m_dir = buf.data();
        }
    }
    ~recording_folder() {
        std::error_code ec;
        if (!m_dir.empty()) {
            fs::remove_all(m_dir, ec);
        }
    }
    recording_folder(const recording_folder&) = delete;
    recording_folder& operator=(const recording_folder&) = delete;
    const std::string& dir() const { return m_dir; }

  private:
    std::string m_dir;
};

}  // namespace

int main(int argc, char** argv) {
    // Repetitions alternate, so that other load on the machine hits both alike.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1, interleave.data());
    int arg_count = int(args.size());
    benchmark::Initialize(&arg_count, args.data());
    g_zeb_cpd = find_zeb_cpd();
    if (g_zeb_cpd.empty()) {
        std::fprintf(stderr,
                     "bench_cpd_info: zeb-cpd not found (build the zeb-cpd target, "
                     "or name it in ZEB_CPD)\n");
        return 1;
    }
    recording_folder folder;
    if (folder.dir().empty()) {
        std::fprintf(stderr, "bench_cpd_info: cannot make a temporary folder\n");
        return 1;
    }
    g_recording = folder.dir() + "/large.cpd";
    std::string error;
    std::fprintf(stderr, "bench_cpd_info: writing a 1 GB recording in %s\n", folder.dir().c_str());
    if (!zeb::gen::write_large_recording(g_recording, kRecordingBytes, false, &error)) {
        std::fprintf(stderr, "bench_cpd_info: %s\n", error.c_str());
        return 1;
    }
    // Warm the page cache, and check that zeb-cpd reads the file.
    if (!run("cat " + shell_quoted(g_recording) + " > /dev/null") ||
        !run(shell_quoted(g_zeb_cpd) + " info " + shell_quoted(g_recording) + " > /dev/null")) {
        std::fprintf(stderr, "bench_cpd_info: warming the cache failed\n");
        return 1;
    }

    for (auto* b : {benchmark::RegisterBenchmark("cat", BM_cat),
                    benchmark::RegisterBenchmark("zeb_cpd_info", BM_zeb_cpd_info)}) {
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->MinTime(0.5);
    }
    benchmark::AddCustomContext("recording", "1 GB, 640x480, warm page cache");
    collecting_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    double cat = reporter.fastest("cat");
    double info = reporter.fastest("zeb_cpd_info");
    if (cat <= 0 || info <= 0) {
        std::fprintf(stderr, "bench_cpd_info: a benchmark did not run\n");
        return 1;
    }
    std::printf("ratio zeb-cpd info / cat, fastest of the repetitions: %.3f (target < 1)\n",
                info / cat);
    benchmark::Shutdown();
    return 0;
}
