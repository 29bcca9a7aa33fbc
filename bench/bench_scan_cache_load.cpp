// The load of a cached scan, as the second open of a recording does it: scan_cache::load of the
// recording's entry (in the page cache), and the decode of each of the entry's lists alone.
// Each is timed in a child process of its own, so that every list lands in memory the process
// has never touched, as on the first load in a running program (a load repeated in one process
// gets the pages the one before freed and hides their first-touch cost). Anchor: reading the
// entry file into a fresh buffer, in the same rounds. Each figure is the median of
// ZEB_BENCH_ROUNDS rounds (default 5) with its spread. ZEB_BENCH_SIZES and ZEB_BENCH_DIR as for
// bench_open_cold (the same recordings, 640 x 480 only).

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cold_open_runs.h"
#include "recfile/index_locator.h"
#include "source/media_source_scan.h"
#include "source/scan_cache.h"
#include "source/scan_cache_entry.h"

namespace {

using namespace zeb;
using namespace zeb::bench;
namespace fs = std::filesystem;

// The whole file in a buffer of its size, not zeroed first, as a load reads its entry.
struct file_bytes {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
};

std::optional<file_bytes> read_whole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::error_code ec;
    file_bytes bytes;
    bytes.size = size_t(fs::file_size(path, ec));
    bytes.data = std::make_unique_for_overwrite<uint8_t[]>(ec ? 0 : bytes.size);
    size_t done = 0;
    while (!ec && done < bytes.size) {
        const ssize_t n = ::read(fd, bytes.data.get() + done, bytes.size - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::close(fd);
    if (ec || done != bytes.size)
        return std::nullopt;
    return bytes;
}

std::optional<scan_cache_key> key_of(const std::string& recording) {
    FileIO file;
    if (!file.open(recording))
        return std::nullopt;
    return make_scan_cache_key(recording, locate_first_index(file, file.size()).offset,
                               locate_last_index(file, file.size()).offset);
}

// One timed job in this fresh process: "read" the entry file, "load" it through the cache
// (the entry is the recording's own in its folder) or "decode" an entry file read first.
// Prints the seconds; false when the job failed.
bool child(const std::string& what, const std::string& recording, const std::string& entry) {
    const std::optional<scan_cache_key> key = key_of(recording);
    if (!key)
        return false;
    std::optional<file_bytes> bytes;
    if (what == "decode" && !(bytes = read_whole(entry)))
        return false;
    scan_cache cache(fs::path(entry).parent_path());
    // What was read stays until the time is taken: freeing it is no part of a load.
    std::optional<file_bytes> read;
    std::optional<media_source_scan> scan;
    const double start = now_seconds();
    if (what == "read")
        read = read_whole(entry);
    else if (what == "load")
        scan = cache.load(*key);
    else if (what == "decode")
        scan = decode_scan_cache_entry({bytes->data.get(), bytes->size}, *key);
    const double seconds = now_seconds() - start;
    const bool ok = read || scan;
    std::printf("%.9f\n", seconds);
    return ok;
}

// The seconds `self --child what recording entry` reports; negative when it failed.
double in_child(const std::string& self, const char* what, const std::string& recording,
                const std::string& entry) {
    const std::string command =
        "'" + self + "' --child " + what + " '" + recording + "' '" + entry + "'";
    FILE* out = ::popen(command.c_str(), "r");
    if (!out)
        return -1;
    double seconds = -1;
    if (std::fscanf(out, "%lf", &seconds) != 1)
        seconds = -1;
    return ::pclose(out) == 0 ? seconds : -1;
}

struct part {
    const char* what;
    void (*take)(media_source_scan& into, const media_source_scan& from);
};

constexpr part kParts[] = {
    {"index_offsets", [](auto& s, const auto& all) { s.index_offsets = all.index_offsets; }},
    {"frame_offsets", [](auto& s, const auto& all) { s.frame_offsets = all.frame_offsets; }},
    {"g_x, g_y, g_z",
     [](auto& s, const auto& all) {
         s.g_x = all.g_x;
         s.g_y = all.g_y;
         s.g_z = all.g_z;
     }},
    {"route", [](auto& s, const auto& all) { s.route = all.route; }},
    {"frame_times_ms", [](auto& s, const auto& all) { s.frame_times_ms = all.frame_times_ms; }},
    {"group_numbers", [](auto& s, const auto& all) { s.group_numbers = all.group_numbers; }},
    {"fixes", [](auto& s, const auto& all) { s.fixes = all.fixes; }},
};

bool write_whole(const fs::path& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return f && std::fclose(f) == 0 && ok;
}

bool run_one(const std::string& self, const std::string& recording, int rounds) {
    FileIO file;
    const std::optional<scan_cache_key> key = key_of(recording);
    const std::string cache = make_cache_folder();
    if (!file.open(recording) || !key || cache.empty()) {
        std::printf("%s: cannot open\n", recording.c_str());
        return false;
    }
    aligned_buffer window(kScanReadSize);
    const media_source_scan scan = scan_media_source(file, window, nullptr);
    if (!scan_cache(cache).store(*key, scan)) {
        std::printf("%s: cannot scan or store\n", recording.c_str());
        return false;
    }
    struct timed {
        std::string what;
        const char* mode;
        std::string entry;
        std::vector<double> seconds;
    };
    const std::string entry = scan_cache(cache).entry_path(key->canonical_path).string();
    std::vector<timed> jobs = {{"read the entry file (anchor)", "read", entry, {}},
                               {"scan_cache::load", "load", entry, {}}};
    for (const part& p : kParts) {
        media_source_scan s;
        s.complete = true;
        p.take(s, scan);
        const fs::path alone = fs::path(cache) / ("alone_" + std::to_string(jobs.size()));
        if (!write_whole(alone, encode_scan_cache_entry(*key, s)))
            return false;
        jobs.push_back({std::string("decode ") + p.what + " alone", "decode", alone.string(), {}});
    }
    std::printf("%s  (%zu frames, entry %.2f MB, median of %d rounds [min-max], ms)\n",
                fs::path(recording).filename().c_str(), scan.frame_offsets.size(),
                double(fs::file_size(entry)) / 1e6, rounds);
    bool ok = true;
    for (int round = 0; round < rounds; ++round) {
        for (timed& t : jobs) {
            const double s = in_child(self, t.mode, recording, t.entry);
            ok = s >= 0 && ok;
            t.seconds.push_back(s);
        }
    }
    const double anchor = spread_of(jobs[0].seconds).median;
    for (const timed& t : jobs) {
        const spread s = spread_of(t.seconds);
        std::printf("  %-34s %7.2f [%.2f-%.2f]  %5.2f x the anchor\n", t.what.c_str(),
                    s.median * 1000, s.low * 1000, s.high * 1000, s.median / anchor);
    }
    if (!ok)
        std::printf("  FAIL: a run did not load\n");
    std::fflush(stdout);
    fs::remove_all(cache);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--child")
        return child(argv[2], argv[3], argv[4]) ? 0 : 1;
    const std::string self = fs::canonical("/proc/self/exe").string();
    const int rounds = rounds_wanted();
    bool ok = true;
    for (const int64_t bytes : sizes_wanted())
        ok = run_one(self, cold_recording(bytes, false), rounds) && ok;
    return ok ? 0 : 1;
}
