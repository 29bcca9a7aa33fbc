#include "device/card_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "recfile/safe_write.h"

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
    const auto head = static_cast<std::size_t>(std::min(oldSize, newSize));
    if (oldSize < newSize &&
        !write_all_at(fd, bytes.data() + head, bytes.size() - head, off_t(oldSize))) {
        // Give back what the card could not hold; the old bytes are untouched.
        (void)::ftruncate(fd, oldSize);
        (void)sync_file(fd);
        return false;
    }
    if (!write_all_at(fd, bytes.data(), head, 0)) {
        // The new tail must not stay behind the old start: the old length comes back.
        if (oldSize < newSize)
            (void)::ftruncate(fd, oldSize);
        (void)sync_file(fd);
        return false;
    }
    if (oldSize > newSize && ::ftruncate(fd, newSize) != 0)
        return false;
    return sync_file(fd);
}

bool CreateExclusive(int dirFd, const char* name, std::span<const std::uint8_t> bytes) {
    // A file this call made and could not complete is removed again, and the folder synced.
    write_options options;
    options.mode = write_mode::create_new;
    options.sync = sync_mode::all;
    options.sync_folder = true;
    options.permissions = 0644;
    options.folder_fd = dirFd;
    safe_writer file;
    return file.open(name, options) && file.write_at(0, bytes.data(), bytes.size()) &&
           file.commit();
}

}  // namespace zeb
