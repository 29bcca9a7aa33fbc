/*
 * Turns a recording's path and two index offsets into the value that decides whether a stored scan
 * still applies. The path is made canonical, one descriptor supplies both the file's status and
 * the two headers, and a failure at any step yields no key at all. A separate byte hash stands
 * beside it and shares no state with it.
 */
#include "source/scan_cache_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "recfile/posix_open.h"

namespace zeb {

namespace {

// Owns the descriptor, so each early return closes it; copying is deleted because two owners would
// close the same number twice.
class read_fd {
  public:
    explicit read_fd(int fd) : m_fd(fd) {}
    read_fd(const read_fd&) = delete;
    read_fd& operator=(const read_fd&) = delete;
    ~read_fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

  private:
    int m_fd;
};

// The header at offset, whole, or false; an offset of -1 leaves the zeros in place.
bool read_header(int fd, int64_t offset, std::array<uint8_t, kIndexHeaderSize>& out) {
    if (offset == -1)
        return true;
    if (offset < 0)
        return false;
    size_t done = 0;
    while (done < out.size()) {
        // pread may deliver less than asked: after 100 of 128 bytes the next call asks for 28 at
        // offset + 100. A result of 0 is end of file, so a cut header fails.
        const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, offset + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

uint64_t fnv1a64(const void* data, size_t n, uint64_t hash) noexcept {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
        hash = (hash ^ p[i]) * 0x100000001b3ull;
    }
    return hash;
}

std::optional<scan_cache_key> make_scan_cache_key(const std::string& path,
                                                  int64_t first_index_offset,
                                                  int64_t last_index_offset) noexcept {
    try {
        std::error_code ec;
        const std::filesystem::path canonical = std::filesystem::canonical(path, ec);
        if (ec)
            return std::nullopt;
        scan_cache_key key;
        key.canonical_path = canonical.string();
        const read_fd fd(open_regular_file(key.canonical_path));
        struct stat st;
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
            return std::nullopt;
        key.size = int64_t(st.st_size);
        // Seconds are widened to 64 bits before multiplying, since the product would overflow 32
        // bits.
        key.mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
        key.inode = uint64_t(st.st_ino);
        key.device = uint64_t(st.st_dev);
        key.first_index_offset = first_index_offset;
        key.last_index_offset = last_index_offset;
        if (!read_header(fd.get(), first_index_offset, key.first_index) ||
            !read_header(fd.get(), last_index_offset, key.last_index))
            return std::nullopt;
        return key;
    } catch (...) {
        // Allocation can still throw despite the error_code overload, and an exception leaving a
        // noexcept function would end the program.
        return std::nullopt;
    }
}

}  // namespace zeb
