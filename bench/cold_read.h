#pragma once
// Measuring reads from the device: drop a file's pages from the page cache (no root needed),
// count the bytes this process really read from storage (/proc/self/io read_bytes), and the
// recordings the cold-open benchmarks share, made once and kept for later runs.
//
// Note: a virtual machine's disk may be served from the host's cache, so dropped pages can come
// back faster than a real card would give them; read_bytes still counts them.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_engine_common.h"
#include "cpd_generator.h"

namespace zeb::bench {

// What a card reads per second, for the card-time column.
inline constexpr double kCardBytesPerSecond = 40e6;

// Writes back and drops every cached page of the file; false when it cannot be opened.
inline bool drop_file_pages(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::fdatasync(fd);
    const bool ok = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ::close(fd);
    return ok;
}

// Bytes this process has caused to be read from storage so far (read_bytes of /proc/self/io).
inline int64_t storage_bytes_read() {
    std::ifstream in("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (in >> key >> value) {
        if (key == "read_bytes:")
            return value;
    }
    return -1;
}

struct cold_read {
    int64_t bytes = 0;  // read from storage
    double seconds = 0;
    double card_seconds() const { return double(bytes) / kCardBytesPerSecond; }
};

// Runs job with the given files' pages dropped first; what it read from storage and its time.
inline cold_read measure_cold(const std::vector<std::string>& files,
                              const std::function<void()>& job) {
    for (const std::string& f : files)
        drop_file_pages(f);
    const int64_t before = storage_bytes_read();
    const double t0 = now_seconds();
    job();
    cold_read r;
    r.seconds = now_seconds() - t0;
    r.bytes = storage_bytes_read() - before;
    return r;
}

// `cat FILE > /dev/null` from a cold cache: its time and the bytes it read (from its rusage).
inline cold_read cat_cold(const std::string& path) {
    drop_file_pages(path);
    const double t0 = now_seconds();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execlp("cat", "cat", path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    cold_read r;
    r.seconds = now_seconds() - t0;
    r.bytes = int64_t(usage.ru_inblock) * 512;
    return r;
}

// The folder the cold-open recordings live in: ZEB_BENCH_DIR, else zeb_bench_cold in the
// temporary folder. They are kept between runs (remove the folder to make them again).
inline std::filesystem::path cold_fixture_folder() {
    const char* named = std::getenv("ZEB_BENCH_DIR");
    const std::filesystem::path dir =
        named && *named ? std::filesystem::path(named)
                        : std::filesystem::temp_directory_path() / "zeb_bench_cold";
    std::filesystem::create_directories(dir);
    return dir;
}

// A generator recording of at least bytes (640 x 480, or 1280 x 1024 when large) in the cold
// fixture folder, made on the first run and reused after.
inline std::string cold_recording(int64_t bytes, bool large) {
    const std::string name =
        "cold_" + std::to_string(bytes >> 20) + "mib_" + (large ? "1280x1024" : "640x480") + ".cpd";
    const std::string path = (cold_fixture_folder() / name).string();
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && int64_t(size) >= bytes)
        return path;
    std::fprintf(stderr, "writing %s\n", path.c_str());
    std::string error;
    const std::string partial = path + ".part";
    if (!gen::write_large_recording(partial, bytes, large, &error)) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.c_str());
        std::exit(1);
    }
    std::filesystem::rename(partial, path);
    return path;
}

}  // namespace zeb::bench
