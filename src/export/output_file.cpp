#include "export/output_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <climits>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace zeb::exporting {

namespace {

constexpr size_t kStagingSize = size_t(256) << 10;  // copied bytes between two writes
constexpr size_t kWriteBytes = size_t(1024) << 10;  // pending bytes that start a write
constexpr size_t kMaxPieces = 1024;                 // pieces of one gathered write
constexpr size_t kMinBorrowed = 64;                 // smaller borrowed pieces are copied
static_assert(kMaxPieces <= IOV_MAX);

std::string folder_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name no other writer of this process or another one uses at the same time.
std::string temp_name_for(const std::string& target, int attempt) {
    static std::atomic<unsigned> counter{0};
    auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    std::string folder = folder_of(target);
    if (folder != "/") {
        folder += '/';
    }
    return folder + "." + name_of(target) + "." + std::to_string(::getpid()) + "-" +
           std::to_string(counter++) + "-" + std::to_string((tick + attempt) & 0xFFFFFF) + ".part";
}

}  // namespace

bool names_same_file(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

output_file::~output_file() {
    abandon();
}

bool output_file::fail(const char* what, int err) {
    if (m_error.empty()) {
        m_error = std::string(what) + " " + m_target + ": " + std::strerror(err);
    }
    return false;
}

bool output_file::create(const std::string& target_path, bool durable, int64_t expected_size) {
    abandon();
    m_error.clear();
    m_target = target_path;
    m_durable = durable;
    m_reserved = false;
    m_position = 0;
    struct stat st {};
    if (::stat(target_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return fail("cannot create", EISDIR);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = temp_name_for(target_path, attempt);
        // 0666 so that the umask decides, as for any file the user creates.
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_temp = temp;
            m_staging.resize(kStagingSize);
            m_pieces.reserve(kMaxPieces);
            reserve(expected_size);
            return true;
        }
        if (errno != EEXIST && errno != EINTR) {
            return fail("cannot create", errno);
        }
    }
    return fail("cannot create", EEXIST);
}

bool output_file::write_fully(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        ssize_t done = ::write(m_fd, p, n);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return fail("cannot write", done < 0 ? errno : ENOSPC);
        }
        p += done;
        n -= size_t(done);
    }
    return true;
}

void output_file::reserve(int64_t bytes) {
    struct statfs fs {};
    if (bytes <= 0 || ::fstatfs(m_fd, &fs) != 0 || fs.f_type != EXT4_SUPER_MAGIC) {
        return;  // EXT4_SUPER_MAGIC is shared by ext2 and ext3
    }
    // The size stays 0; the writes land on the reserved blocks. A failed reservation (a full
    // disk) is given back at once and the writes find out on their own.
    if (::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes)) == 0) {
        m_reserved = true;
    } else {
        (void)::ftruncate(m_fd, 0);
    }
}

void output_file::append_piece(const uint8_t* p, size_t n) {
    if (!m_pieces.empty()) {
        iovec& last = m_pieces.back();
        if (static_cast<const uint8_t*>(last.iov_base) + last.iov_len == p) {
            last.iov_len += n;
            m_pending += n;
            return;
        }
    }
    m_pieces.push_back({const_cast<uint8_t*>(p), n});
    m_pending += n;
}

bool output_file::write_pieces() {
    iovec* v = m_pieces.data();
    int count = int(m_pieces.size());
    while (count > 0) {
        ssize_t done = ::writev(m_fd, v, count);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return fail("cannot write", done < 0 ? errno : ENOSPC);
        }
        auto left = size_t(done);  // skip what went out, resume inside a piece cut short
        while (count > 0 && left >= v->iov_len) {
            left -= v->iov_len;
            ++v;
            --count;
        }
        if (count > 0) {
            v->iov_base = static_cast<uint8_t*>(v->iov_base) + left;
            v->iov_len -= left;
        }
    }
    return true;
}

bool output_file::flush() {
    if (!usable()) {
        return false;
    }
    bool ok = m_pieces.empty() || write_pieces();
    m_pieces.clear();
    m_staged = 0;
    m_pending = 0;
    return ok;
}

bool output_file::write(const void* data, size_t n) {
    if (!usable()) {
        return false;
    }
    if (n == 0) {
        return true;
    }
    if (n > kStagingSize) {  // large blocks go straight to the file
        if (!flush() || !write_fully(data, n)) {
            return false;
        }
        m_position += int64_t(n);
        return true;
    }
    if ((m_staged + n > kStagingSize || m_pieces.size() >= kMaxPieces) && !flush()) {
        return false;
    }
    uint8_t* at = m_staging.data() + m_staged;
    std::memcpy(at, data, n);
    m_staged += n;
    append_piece(at, n);
    m_position += int64_t(n);
    return m_pending < kWriteBytes || flush();
}

bool output_file::write_borrowed(const void* data, size_t n) {
    if (!usable()) {
        return false;
    }
    if (n < kMinBorrowed) {
        return write(data, n);  // joins the staged bytes around it
    }
    if (m_pieces.size() >= kMaxPieces && !flush()) {
        return false;
    }
    append_piece(static_cast<const uint8_t*>(data), n);
    m_position += int64_t(n);
    return m_pending < kWriteBytes || flush();
}

bool output_file::write_at(int64_t offset, const void* data, size_t n) {
    if (m_fd < 0 || failed()) {
        return false;
    }
    if (offset < 0 || offset + int64_t(n) > m_position) {
        return fail("cannot write", EINVAL);
    }
    if (!flush()) {
        return false;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        ssize_t done = ::pwrite(m_fd, p, n, off_t(offset));
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return fail("cannot write", done < 0 ? errno : ENOSPC);
        }
        p += done;
        n -= size_t(done);
        offset += done;
    }
    return true;
}

bool output_file::commit() {
    if (m_fd < 0) {
        return fail("cannot write", EBADF);
    }
    bool ok = !failed() && flush();
    // A truncate to the written size gives back the reserved room the file did not use.
    if (ok && m_reserved && ::ftruncate(m_fd, off_t(m_position)) != 0) {
        ok = fail("cannot write", errno);
    }
    if (ok && m_durable && ::fdatasync(m_fd) != 0) {
        ok = fail("cannot write", errno);
    }
    // The close can report a failed delayed write (for example on a network folder).
    if (::close(m_fd) != 0 && ok) {
        ok = fail("cannot close", errno);
    }
    m_fd = -1;
    if (ok && ::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        ok = fail("cannot rename into", errno);
    }
    if (!ok) {
        ::unlink(m_temp.c_str());
    }
    m_temp.clear();
    return ok;
}

void output_file::abandon() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
    m_pieces.clear();
    m_staged = 0;
    m_pending = 0;
}

}  // namespace zeb::exporting
