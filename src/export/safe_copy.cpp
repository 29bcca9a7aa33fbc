#include "export/safe_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <cerrno>
#include <optional>
#include <vector>

#include "recfile/safe_write.h"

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

copy_result Failed(copy_status status, int error = errno) {
    return {status, error};
}

// A refused target is named as such; any other failure of the copy is a write failure.
copy_result WriteFailed(const safe_writer& file) {
    if (file.error() == safe_writer::not_regular_file)
        return {copy_status::unusable_target, 0};
    return {copy_status::write_failed, file.error()};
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

}  // namespace

copy_result CopyFileSafely(const QString& source, const QString& target, overwrite_policy policy,
                           bool executable, const copy_progress& progress) {
    const QByteArray sourcePath = QFile::encodeName(source);
    const QByteArray targetPath = QFile::encodeName(target);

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

    // A temporary file beside the target (beside the file a link there names), renamed over it
    // once it has been read back.
    safe_writer temp;
    if (!temp.open(targetPath.toStdString()))
        return WriteFailed(temp);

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
        if (!temp.write(buffer.data(), static_cast<size_t>(n)))
            return WriteFailed(temp);
        copied += n;
        if (progress)
            progress(static_cast<int64_t>(copied));
    }

    mode_t mode = sourceInfo.st_mode & 0777;
    if (executable)
        mode |= S_IXUSR | S_IXGRP | S_IXOTH;
    ::fchmod(temp.fd(), mode);  // file systems without permissions refuse; that is fine
    if (!temp.sync(sync_mode::all))
        return WriteFailed(temp);
    // Drop the cached pages, so the read-back below comes from the device where it can.
    ::posix_fadvise(temp.fd(), 0, 0, POSIX_FADV_DONTNEED);
    if (!temp.close())
        return WriteFailed(temp);

    struct stat copyInfo {};
    unique_fd back = OpenRegularForReading(QByteArray::fromStdString(temp.path()), copyInfo);
    if (!back.valid())
        return Failed(copy_status::verify_failed);
    const auto readBack = HashRest(back.get(), buffer);
    if (!readBack)
        return Failed(copy_status::verify_failed);
    if (readBack->size != copied || readBack->hash != sourceHash.result())
        return {copy_status::verify_failed, 0};
    back.Close();

    if (!temp.commit())
        return WriteFailed(temp);
    // Best effort: some file systems cannot sync a folder.
    (void)sync_folder_of(temp.target());
    return {copy_status::copied, 0};
}

}  // namespace zeb
