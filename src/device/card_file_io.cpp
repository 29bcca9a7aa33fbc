#include "device/card_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zeb {

unique_fd::~unique_fd() {
    if (m_fd >= 0)
        ::close(m_fd);
}

unique_fd& unique_fd::operator=(unique_fd&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

bool unique_fd::Close() {
    if (m_fd < 0)
        return false;
    const int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0;
}

namespace {

bool WriteAllAt(int fd, const std::uint8_t* data, std::size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

bool SyncFile(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// A folder's entries reach the card once the folder is synced; file systems that cannot sync a
// folder (EINVAL) write its entries with the file.
bool SyncFolder(int dirFd) {
    while (::fsync(dirFd) != 0) {
        if (errno == EINVAL)
            return true;
        if (errno != EINTR)
            return false;
    }
    return true;
}

}  // namespace

opened_file OpenInFolder(int dirFd, const char* name, bool forWriting) {
    opened_file result;
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        result.status = errno == ENOENT ? open_status::absent : open_status::failed;
        return result;
    }
    result.type = st.st_mode & S_IFMT;
    result.inode = st.st_ino;
    if (!S_ISREG(st.st_mode)) {
        result.status = open_status::unusable;
        return result;
    }
    // The entry may change between the look and the open: O_NOFOLLOW and O_NONBLOCK keep a link or
    // FIFO put there meanwhile from being followed or waited on, and the check below refuses it.
    const int flags = (forWriting ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd;
    do {
        fd = ::openat(dirFd, name, flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        result.status = errno == ENOENT ? open_status::absent
                        : errno == ELOOP || errno == EISDIR || errno == ENXIO
                            ? open_status::unusable
                            : open_status::failed;
        return result;
    }
    unique_fd owned(fd);
    if (::fstat(fd, &st) != 0) {
        result.status = open_status::failed;
        return result;
    }
    result.type = st.st_mode & S_IFMT;
    result.inode = st.st_ino;
    if (!S_ISREG(st.st_mode)) {
        result.status = open_status::unusable;
        return result;
    }
    result.size = st.st_size;
    result.fd = std::move(owned);
    result.status = open_status::opened;
    return result;
}

bool ReadHead(int fd, std::size_t limit, std::vector<std::uint8_t>& out) {
    out.assign(limit, 0);
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::pread(fd, out.data() + got, limit - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return true;
}

bool OverwriteInPlace(int fd, std::int64_t oldSize, std::span<const std::uint8_t> bytes) {
    const std::int64_t newSize = static_cast<std::int64_t>(bytes.size());
    if (oldSize < 0)
        return false;
    if (oldSize < newSize) {
        const auto tail = static_cast<std::size_t>(oldSize);
        if (!WriteAllAt(fd, bytes.data() + tail, bytes.size() - tail, oldSize)) {
            // Give back what the card could not hold; the old bytes are untouched.
            (void)::ftruncate(fd, oldSize);
            (void)SyncFile(fd);
            return false;
        }
    }
    const auto head = static_cast<std::size_t>(std::min(oldSize, newSize));
    if (!WriteAllAt(fd, bytes.data(), head, 0))
        return false;
    if (oldSize > newSize && ::ftruncate(fd, newSize) != 0)
        return false;
    return SyncFile(fd);
}

bool CreateExclusive(int dirFd, const char* name, std::span<const std::uint8_t> bytes) {
    int raw;
    do {
        raw = ::openat(dirFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    } while (raw < 0 && errno == EINTR);
    if (raw < 0)
        return false;
    unique_fd fd(raw);
    const bool complete = WriteAllAt(fd.get(), bytes.data(), bytes.size(), 0) &&
                          SyncFile(fd.get()) && fd.Close() && SyncFolder(dirFd);
    if (!complete) {
        fd = unique_fd();
        (void)::unlinkat(dirFd, name, 0);
        (void)SyncFolder(dirFd);
    }
    return complete;
}

}  // namespace zeb
