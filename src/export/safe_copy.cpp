#include "export/safe_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <optional>
#include <vector>

namespace zeb {

namespace {

constexpr size_t kChunk = 1 << 20;

// One open descriptor, closed on scope exit unless Close() already reported how closing went.
class unique_fd {
  public:
    explicit unique_fd(int fd = -1) : m_fd(fd) {}
    unique_fd(unique_fd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    ~unique_fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    unique_fd& operator=(unique_fd&&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // False (errno set) when the close reports an error: written data may be lost.
    bool Close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

  private:
    int m_fd;
};

// The temporary file in the target's folder, made on construction; removed on scope exit
// unless Commit() says it has been renamed into place.
class temp_file {
  public:
    explicit temp_file(const QByteArray& folder)
        : m_path(folder + "/.zeb-backup-XXXXXX"), m_fd(::mkostemp(m_path.data(), O_CLOEXEC)) {
        m_exists = m_fd.valid();
    }
    ~temp_file() {
        if (m_fd.valid())
            m_fd.Close();
        if (m_exists)
            ::unlink(m_path.constData());
    }
    temp_file(const temp_file&) = delete;
    temp_file& operator=(const temp_file&) = delete;

    bool valid() const { return m_exists; }
    int fd() const { return m_fd.get(); }
    const char* path() const { return m_path.constData(); }
    bool Close() { return m_fd.Close(); }  // the file itself stays until Commit()
    void Commit() { m_exists = false; }

  private:
    QByteArray m_path;
    unique_fd m_fd;
    bool m_exists = false;
};

copy_result Failed(copy_status status, int error = errno) {
    return {status, error};
}

// Writes all of `size` bytes, across short writes and interruptions.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads up to `size` bytes; -1 on error (errno set), 0 at the end of the file.
ssize_t ReadSome(int fd, char* data, size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

// Opens a regular file for reading without ever waiting on a FIFO or a device.
unique_fd OpenRegularForReading(const QByteArray& path, struct stat& info) {
    unique_fd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        return fd;
    if (::fstat(fd.get(), &info) != 0)
        return unique_fd();
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return unique_fd();
    }
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

struct hashed_size {
    QByteArray hash;
    off_t size = 0;
};

// Hashes what `fd` holds from its current offset to the end; nothing on a read error.
std::optional<hashed_size> HashRest(int fd, std::vector<char>& buffer) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hashed_size result;
    for (;;) {
        const ssize_t n = ReadSome(fd, buffer.data(), buffer.size());
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer.data(), n));
        result.size += n;
    }
    result.hash = hash.result();
    return result;
}

void SyncFolder(const QByteArray& folder) {
    unique_fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        ::fsync(dir.get());  // best effort: some file systems cannot sync a folder
}

}  // namespace

copy_result CopyFileSafely(const QString& source, const QString& target, overwrite_policy policy,
                           bool executable) {
    const QByteArray sourcePath = QFile::encodeName(source);
    const QByteArray targetPath = QFile::encodeName(target);
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());

    struct stat sourceInfo {};
    unique_fd in = OpenRegularForReading(sourcePath, sourceInfo);
    if (!in.valid())
        return Failed(copy_status::read_failed);

    struct stat targetInfo {};
    if (::stat(targetPath.constData(), &targetInfo) == 0 &&
        targetInfo.st_dev == sourceInfo.st_dev && targetInfo.st_ino == sourceInfo.st_ino)
        return {copy_status::same_file, 0};
    if (policy == overwrite_policy::keep_existing &&
        ::lstat(targetPath.constData(), &targetInfo) == 0)
        return {copy_status::kept_existing, 0};

    temp_file temp(folder);
    if (!temp.valid())
        return Failed(copy_status::write_failed);

    std::vector<char> buffer(kChunk);
    QCryptographicHash sourceHash(QCryptographicHash::Sha256);
    off_t copied = 0;
    for (;;) {
        const ssize_t n = ReadSome(in.get(), buffer.data(), buffer.size());
        if (n < 0)
            return Failed(copy_status::read_failed);
        if (n == 0)
            break;
        sourceHash.addData(QByteArrayView(buffer.data(), n));
        if (!WriteAll(temp.fd(), buffer.data(), static_cast<size_t>(n)))
            return Failed(copy_status::write_failed);
        copied += n;
    }

    mode_t mode = sourceInfo.st_mode & 0777;
    if (executable)
        mode |= S_IXUSR | S_IXGRP | S_IXOTH;
    ::fchmod(temp.fd(), mode);  // file systems without permissions refuse; that is fine
    if (::fsync(temp.fd()) != 0)
        return Failed(copy_status::write_failed);
    // Drop the cached pages, so the read-back below comes from the device where it can.
    ::posix_fadvise(temp.fd(), 0, 0, POSIX_FADV_DONTNEED);
    if (!temp.Close())
        return Failed(copy_status::write_failed);

    struct stat copyInfo {};
    unique_fd back = OpenRegularForReading(temp.path(), copyInfo);
    if (!back.valid())
        return Failed(copy_status::verify_failed);
    const auto readBack = HashRest(back.get(), buffer);
    if (!readBack)
        return Failed(copy_status::verify_failed);
    if (readBack->size != copied || readBack->hash != sourceHash.result())
        return {copy_status::verify_failed, 0};
    back.Close();

    if (::rename(temp.path(), targetPath.constData()) != 0)
        return Failed(copy_status::write_failed);
    temp.Commit();
    SyncFolder(folder);
    return {copy_status::copied, 0};
}

}  // namespace zeb
