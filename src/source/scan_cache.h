#pragma once
// The on-disk cache of whole-file scans: re-opening a recording seen before serves its index
// lists, G-sensor series, route and trip inputs (fixes, frame times) without reading the file
// again.
//
// One entry file per recording, named after a hash of its canonical path, holding the full
// scan_cache_key it was made for (scan_cache_entry.h gives the layout). An entry is served only
// for an equal key, so a changed or replaced recording is scanned again; a damaged, foreign,
// truncated or unreadable entry counts as absent and the next store replaces it.
//
// Bound: after every store the cache's own files in the folder (entries and temporary files;
// nothing else there is counted or touched) are cut, oldest modification time first, until
// their total is within the limit; the entry just stored stays. A load touches its entry, so
// recently used entries stay longest.
//
// Failure: nothing here throws. A folder that is missing and cannot be made, read-only or full
// makes store answer false and load answer nothing; the caller then simply scans.
//
// Threads: one scan_cache object is used by one thread at a time (it has no lock). Any number
// of objects and processes may share a folder: entries are written by the checked writer
// (recfile/safe_write.h) to a temporary file named with the process id and renamed into place,
// so a reader sees a whole old or a whole new entry.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "source/media_source_scan.h"
#include "source/scan_cache_key.h"

namespace zeb {

class scan_cache {
  public:
    static constexpr uint64_t kDefaultLimitBytes = 200ull * 1000 * 1000;

    // The user's cache folder (default_scan_cache_folder), default limit.
    scan_cache();
    // An explicit folder (made on the first store when missing) and limit in bytes. An empty
    // folder disables the cache.
    explicit scan_cache(std::filesystem::path folder, uint64_t limit_bytes = kDefaultLimitBytes);

    // The scan stored for exactly this key (complete = true), or nothing.
    std::optional<media_source_scan> load(const scan_cache_key& key) noexcept;
    // Stores a complete scan for key, replacing the recording's earlier entry, then applies the
    // bound. False, and nothing stored, for an incomplete scan, an entry larger than the whole
    // limit, or when the folder cannot be made or written.
    bool store(const scan_cache_key& key, const media_source_scan& scan) noexcept;

    const std::filesystem::path& folder() const { return m_folder; }
    // Where the entry for a recording at this canonical path lives.
    std::filesystem::path entry_path(const std::string& canonical_path) const;

  private:
    void apply_bound(const std::filesystem::path& keep) noexcept;

    std::filesystem::path m_folder;
    uint64_t m_limit;
};

// The cache folder for these environment values: $XDG_CACHE_HOME/zeb-manager when that is an
// absolute path, else $HOME/.cache/zeb-manager, else empty (no cache). Null means unset.
std::filesystem::path resolve_scan_cache_folder(const char* xdg_cache_home, const char* home);
// As above, but a set override (ZEB_SCAN_CACHE_DIR) names the folder itself, and an empty one
// turns the cache off.
std::filesystem::path resolve_scan_cache_folder(const char* override_folder,
                                                const char* xdg_cache_home, const char* home);
// resolve_scan_cache_folder of this process's environment (ZEB_SCAN_CACHE_DIR, XDG_CACHE_HOME,
// HOME), read once on the first call.
const std::filesystem::path& default_scan_cache_folder();

}  // namespace zeb
