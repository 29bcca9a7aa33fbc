#pragma once
// Helpers shared by the engine benchmarks: clocks, resident memory, fixtures, and a counting
// picture callback. Each benchmark prints its ratio to an anchor measured in the same run.

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "cpd_generator.h"
#include "engine/media_types.h"

namespace zeb::bench {

inline double process_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

inline double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Peak resident set of this process in kB (VmHWM).
inline long peak_rss_kb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

inline std::string fixture_path(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / "zeb_bench";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// Writes a large recording of about bytes, or reuses the one an earlier run left when
// ZEB_BENCH_KEEP is set (the 1 GB one takes a while); see remove_fixture.
inline std::string large_recording(const std::string& name, int64_t bytes, bool large) {
    const std::string path = fixture_path(name);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (std::getenv("ZEB_BENCH_KEEP") && !ec && int64_t(size) >= bytes * 9 / 10)
        return path;
    std::string error;
    if (!gen::write_large_recording(path, bytes, large, &error)) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.c_str());
        std::exit(1);
    }
    return path;
}

// Removes a fixture at the end of a run unless ZEB_BENCH_KEEP is set.
inline void remove_fixture(const std::string& path) {
    if (std::getenv("ZEB_BENCH_KEEP"))
        return;
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// Counts pictures and keeps their arrival times.
struct picture_counter {
    static void callback(const decoded_picture*, void* context) {
        auto* self = static_cast<picture_counter*>(context);
        const double t = now_seconds();
        std::lock_guard lock(self->mutex);
        self->times.push_back(t);
        self->count.store(self->times.size());
    }
    std::mutex mutex;  // guards times
    std::vector<double> times;
    std::atomic<size_t> count{0};
};

// Sleeps until pred is true or the limit passes.
template <typename Pred>
bool wait_for(Pred pred, double limit_seconds) {
    const double end = now_seconds() + limit_seconds;
    while (!pred()) {
        if (now_seconds() > end)
            return false;
        usleep(2000);
    }
    return true;
}

}  // namespace zeb::bench
