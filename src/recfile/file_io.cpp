/*
 * Reads one record file through a POSIX descriptor in two ways: read and seek move the kernel's
 * file pointer, which m_position mirrors, while read_at uses pread and leaves both alone. Each
 * reader runs the hook first, loops until the request is filled or the file gives no more, then
 * adds what it got to the per-file and process-wide counters. Opening a file resets the per-file
 * counters; closing it leaves them readable.
 */
#include "recfile/file_io.h"

#include "recfile/posix_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace zeb {

static_assert(sizeof(off_t) == 8, "FileIO needs 64-bit file offsets");

namespace {

std::atomic<file_read_hook> g_read_hook{nullptr};
std::atomic<uint64_t> g_total_bytes_read{0};

void CallReadHook() {
    // Loaded once into a local, so a reset to null between the test and the call cannot lead to a
    // null call.
    if (const file_read_hook hook = g_read_hook.load(std::memory_order_acquire))
        hook();
}

}  // namespace

void SetFileReadHook(file_read_hook hook) {
    g_read_hook.store(hook, std::memory_order_release);
}

uint64_t TotalFileBytesRead() {
    return g_total_bytes_read.load(std::memory_order_relaxed);
}

FileIO::~FileIO() {
    close();
}

bool FileIO::open(const std::string& path) {
    // Comes before the new open, so a path that fails leaves no file open rather than the earlier
    // one.
    close();
    const int fd = open_regular_file(path);
    if (fd < 0) {
        return false;
    }
    m_fd = fd;
    m_name = path;
    m_bytes_read.store(0, std::memory_order_relaxed);
    m_read_calls.store(0, std::memory_order_relaxed);
    return true;
}

void FileIO::advise(read_pattern pattern) const {
    if (m_fd >= 0) {
        ::posix_fadvise(m_fd, 0, 0,
                        pattern == read_pattern::scattered ? POSIX_FADV_RANDOM : POSIX_FADV_NORMAL);
    }
}

uint32_t FileIO::read(void* dst, uint32_t n) {
    if (m_fd < 0 || dst == nullptr) {
        return 0;
    }
    CallReadHook();
    auto* out = static_cast<unsigned char*>(dst);
    uint32_t total = 0;
    // One system call may return less than asked, so each pass asks for the rest: with n = 100 and
    // 60 bytes got, the next asks for 40 at out + 60.
    while (total < n) {
        ssize_t got = ::read(m_fd, out + total, n - total);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;  // end of file, or an error: what was read so far is a short read
        }
        total += uint32_t(got);
    }
    m_position += total;
    m_bytes_read.fetch_add(total, std::memory_order_relaxed);
    g_total_bytes_read.fetch_add(total, std::memory_order_relaxed);
    // Counts one per call however many passes the loop took, and also when nothing was read at the
    // end of the file.
    m_read_calls.fetch_add(1, std::memory_order_relaxed);
    return total;
}

uint32_t FileIO::read_at(int64_t offset, void* dst, uint32_t n) const {
    if (m_fd < 0 || dst == nullptr || offset < 0) {
        return 0;
    }
    CallReadHook();
    auto* out = static_cast<unsigned char*>(dst);
    uint32_t total = 0;
    while (total < n) {
        // Both terms are widened to 64 bits before the sum, so offsets beyond 4 GiB do not wrap.
        ssize_t got = ::pread(m_fd, out + total, n - total, off_t(offset) + off_t(total));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        total += uint32_t(got);
    }
    m_bytes_read.fetch_add(total, std::memory_order_relaxed);
    g_total_bytes_read.fetch_add(total, std::memory_order_relaxed);
    m_read_calls.fetch_add(1, std::memory_order_relaxed);
    return total;
}

bool FileIO::seek(int origin, int64_t distance) {
    if (m_fd < 0) {
        return false;
    }
    int whence;
    switch (origin) {
        case 0:
            whence = SEEK_SET;
            break;
        case 1:
            whence = SEEK_CUR;
            break;
        case 2:
            whence = SEEK_END;
            break;
        default:
            return false;
    }
    // lseek refuses negative results and overflow, leaving the file pointer where it was.
    off_t result = ::lseek(m_fd, off_t(distance), whence);
    if (result < 0) {
        return false;
    }
    // lseek returns the absolute offset, whatever the origin: distance -16 from the end of a
    // 100-byte file gives 84.
    m_position = uint64_t(result);
    return true;
}

int64_t FileIO::size() const {
    if (m_fd < 0) {
        return 0;
    }
    struct stat st;
    if (::fstat(m_fd, &st) != 0) {
        return 0;
    }
    return int64_t(st.st_size);
}

void FileIO::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        // Makes a second close, such as the destructor's, skip the descriptor, whose number may by
        // then belong to another file.
        m_fd = -1;
    }
    m_name.clear();
    m_position = 0;
}

}  // namespace zeb
