/*
 * Keeps one file per recording in a folder and holds the folder to a byte limit. The file name
 * comes from a hash of the path, and the key inside the entry decides whether it is served. Store
 * encodes, writes through a temporary file, renames, and then evicts by modification time; load
 * refreshes that time, which makes the eviction order follow use. Helpers report failure by return
 * value, and the public calls turn exceptions into a miss or false.
 */
#include "source/scan_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "recfile/posix_open.h"
#include "recfile/safe_write.h"
#include "source/scan_cache_entry.h"

namespace zeb {

namespace fs = std::filesystem;

namespace {

// These suffixes also decide which files apply_bound may delete; files under a former suffix would
// no longer be counted or removed.
constexpr std::string_view kEntrySuffix = ".zscan";
constexpr std::string_view kTempSuffix = ".part";
constexpr size_t kHashDigits = 16;

class owned_fd {
  public:
    explicit owned_fd(int fd) : m_fd(fd) {}
    owned_fd(const owned_fd&) = delete;
    owned_fd& operator=(const owned_fd&) = delete;
    ~owned_fd() { close(); }
    int get() const { return m_fd; }
    bool close() {
        const int fd = m_fd;
        // Cleared before the call, so the destructor cannot close the same number again after it
        // has been reused.
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

  private:
    int m_fd;
};

// Zero padding keeps the name at the 16 digits is_entry_name demands. Two paths with the same hash
// share one file: the stored key tells them apart, and the later store replaces the earlier entry.
std::string entry_name(const std::string& canonical_path) {
    char hex[kHashDigits + 1];
    std::snprintf(
        hex, sizeof hex, "%016llx",
        static_cast<unsigned long long>(fnv1a64(canonical_path.data(), canonical_path.size())));
    return std::string(hex) + std::string(kEntrySuffix);
}

bool all_of_class(std::string_view s, bool (*ok)(char)) {
    return !s.empty() && std::all_of(s.begin(), s.end(), ok);
}
// Lower case only, matching the %llx that entry_name prints with.
bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_entry_name(std::string_view name) {
    return name.size() == kHashDigits + kEntrySuffix.size() &&
           all_of_class(name.substr(0, kHashDigits), is_hex) && name.ends_with(kEntrySuffix);
}

// An entry ("<16 hex>.zscan") or a temporary one of the checked writer
// (".<16 hex>.zscan.<pid>-<n>-<m>.part").
bool is_own_file(std::string_view name) {
    if (is_entry_name(name))
        return true;
    if (!name.starts_with('.') || !name.ends_with(kTempSuffix))
        return false;
    name.remove_prefix(1);
    name.remove_suffix(kTempSuffix.size());
    const size_t head = kHashDigits + kEntrySuffix.size();
    if (name.size() <= head + 1 || !is_entry_name(name.substr(0, head)) || name[head] != '.')
        return false;
    // For .0123456789abcdef.zscan.42-1-0.part the serial is 42-1-0.
    const std::string_view serial = name.substr(head + 1);
    return std::all_of(serial.begin(), serial.end(),
                       [](char c) { return is_digit(c) || c == '-'; });
}

// Writes bytes to folder/name so that no reader, in this or another process, ever sees a part
// of them: the checked writer's temporary file beside it, then rename. Whatever stands at the
// name that is not a regular file (a link, a FIFO) is no entry of ours and goes first, so the
// writer neither refuses it nor follows a link out of the folder.
bool write_file_atomically(const fs::path& folder, const std::string& name,
                           std::span<const uint8_t> bytes) {
    const fs::path target = folder / name;
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        ::unlink(target.c_str());
    write_options options;
    options.permissions = 0600;
    safe_writer writer;
    // The chain stops at the first failure, so commit runs only after all bytes were written.
    return writer.open(target.string(), options) && writer.write(bytes.data(), bytes.size()) &&
           writer.commit();
}

// The folder, made (private to the user) with its parents when missing.
bool ensure_folder(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec))
        return true;
    // An error here is not tested, because mkdir then fails as well. Only the last folder gets
    // mode 0700; the parents get the default permissions.
    if (folder.has_parent_path())
        fs::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    // EEXIST may mean that another process made the folder just now, or that a plain file has the
    // name; this tells the two apart.
    return fs::is_directory(folder, ec);
}

// The scan of the entry file, or nothing when it cannot be read, is larger than max_size or
// is no sound entry for key.
std::optional<media_source_scan> read_entry(const fs::path& path, uint64_t max_size,
                                            const scan_cache_key& key) {
    owned_fd fd(open_regular_file(path.string()));
    struct stat st;
    // The size comes from the open descriptor, not the path, so it belongs to the file being read
    // even if a store renames a new entry into place meanwhile. max_size also bounds the buffer
    // made for it.
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || st.st_size < 0 ||
        uint64_t(st.st_size) > max_size)
        return std::nullopt;
    return read_scan_cache_entry(fd.get(), size_t(st.st_size), key);
}

struct own_file {
    fs::path path;
    int64_t mtime_ns = 0;
    uint64_t size = 0;
};

std::vector<own_file> list_own_files(const fs::path& folder) {
    std::vector<own_file> out;
    std::error_code ec;
    // An error ends the listing early, and the files found so far are still returned.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!is_own_file(it->path().filename().string()))
            continue;
        struct stat st;
        // Passes over links and files that another process removed since the listing.
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const int64_t mtime = int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
        out.push_back({it->path(), mtime, uint64_t(st.st_size)});
    }
    return out;
}

}  // namespace

scan_cache::scan_cache() : scan_cache(default_scan_cache_folder()) {}

scan_cache::scan_cache(fs::path folder, uint64_t limit_bytes)
    : m_folder(std::move(folder)), m_limit(limit_bytes) {}

fs::path scan_cache::entry_path(const std::string& canonical_path) const {
    return m_folder / entry_name(canonical_path);
}

std::optional<media_source_scan> scan_cache::load(const scan_cache_key& key) noexcept {
    try {
        if (m_folder.empty())
            return std::nullopt;
        const fs::path path = entry_path(key.canonical_path);
        std::optional<media_source_scan> scan = read_entry(path, m_limit, key);
        // Null times set both stamps to now. It is done only for an entry that decoded, and a
        // failed touch merely leaves it earlier in the eviction order.
        if (scan)
            ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);  // recently used: evicted last
        return scan;
    } catch (...) {
        return std::nullopt;
    }
}

bool scan_cache::store(const scan_cache_key& key, const media_source_scan& scan) noexcept {
    try {
        if (m_folder.empty() || !scan.complete)
            return false;
        const std::vector<uint8_t> bytes = encode_scan_cache_entry(key, scan);
        // An entry above the limit is refused up front, since apply_bound spares the new file and
        // could not bring the total down.
        if (bytes.size() > m_limit || !ensure_folder(m_folder))
            return false;
        const std::string name = entry_name(key.canonical_path);
        if (!write_file_atomically(m_folder, name, bytes))
            return false;
        // Runs after the rename, so the new entry is in the total. A failure in it does not change
        // the answer, as the entry is already in place.
        apply_bound(m_folder / name);
        return true;
    } catch (...) {
        return false;
    }
}

void scan_cache::apply_bound(const fs::path& keep) noexcept {
    try {
        std::vector<own_file> files = list_own_files(m_folder);
        uint64_t total = 0;
        for (const own_file& f : files)
            total += f.size;
        // Equal times fall back to the path, which gives a fixed order. With a limit of 200 MB and
        // files of 90, 80 and 60 MB from oldest to newest, the 230 MB total drops to 140 after the
        // first removal and the loop stops.
        std::sort(files.begin(), files.end(), [](const own_file& a, const own_file& b) {
            return a.mtime_ns != b.mtime_ns ? a.mtime_ns < b.mtime_ns : a.path < b.path;
        });
        for (const own_file& f : files) {
            if (total <= m_limit)
                break;
            // Skipped by name, because its time need not be the newest when clocks or stamps are
            // coarse.
            if (f.path == keep)
                continue;
            std::error_code ec;
            // Only a file removed here lowers the total; otherwise the next oldest is tried.
            if (fs::remove(f.path, ec))
                total -= f.size;
        }
    } catch (...) {
        // The bound is retried after the next store.
    }
}

fs::path resolve_scan_cache_folder(const char* xdg_cache_home, const char* home) {
    // A relative value is passed over: cache with a home of /home/u gives
    // /home/u/.cache/zeb-manager.
    if (xdg_cache_home && fs::path(xdg_cache_home).is_absolute())
        return fs::path(xdg_cache_home) / "zeb-manager";
    if (home && *home)
        return fs::path(home) / ".cache" / "zeb-manager";
    return {};
}

fs::path resolve_scan_cache_folder(const char* override_folder, const char* xdg_cache_home,
                                   const char* home) {
    // Tests for null only, so an empty override yields an empty path, which load and store take as
    // no cache.
    if (override_folder)
        return fs::path(override_folder);
    return resolve_scan_cache_folder(xdg_cache_home, home);
}

const fs::path& default_scan_cache_folder() {
    // A local static is initialised once even when threads race here, and the returned reference
    // stays valid while the program runs.
    static const fs::path folder = resolve_scan_cache_folder(
        std::getenv("ZEB_SCAN_CACHE_DIR"), std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
    return folder;
}

}  // namespace zeb
