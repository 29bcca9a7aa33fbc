#include "export/output_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <climits>
#include <system_error>

#include <cerrno>
#include <cstring>

namespace zeb::exporting {

namespace {

constexpr size_t kStagingSize = size_t(256) << 10;  // copied bytes between two writes
constexpr size_t kWriteBytes = size_t(1024) << 10;  // pending bytes that start a write
constexpr size_t kMaxPieces = 1024;                 // pieces of one gathered write
constexpr size_t kMinBorrowed = 64;                 // smaller borrowed pieces are copied
static_assert(kMaxPieces <= IOV_MAX);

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
        m_error = std::string(what) + " " + m_target + ": " + safe_writer::reason_text(err);
        m_errno = err;
    }
    return false;
}

bool output_file::fail_from_file() {
    using step = safe_writer::step;
    const step at = m_file.failed_step();
    return fail(at == step::create   ? "cannot create"
                : at == step::close  ? "cannot close"
                : at == step::rename ? "cannot rename into"
                                     : "cannot write",
                m_file.error());
}

bool output_file::create(const std::string& target_path, bool durable, int64_t expected_size) {
    abandon();
    m_error.clear();
    m_errno = 0;
    m_target = target_path;
    m_reserved = false;
    m_position = 0;
    write_options options;
    options.sync = durable ? sync_mode::data : sync_mode::none;
    // 0666 so that the umask decides, as for any file the user creates.
    if (!m_file.open(target_path, options)) {
        return fail_from_file();
    }
    for (batch& b : m_batches) {
        b.staging.resize(kStagingSize);
        b.pieces.reserve(kMaxPieces);
    }
    m_filling = 0;
    reserve(expected_size);
    return true;
}

void output_file::write_behind() {
    if (m_writer.joinable() || !m_file.is_open()) {
        return;
    }
    m_quit = false;
    m_jobs.clear();
    m_jobs_failed = false;
    try {
        m_writer = std::thread([this] { write_batches(); });
    } catch (const std::system_error&) {
        // written on the caller's thread
    }
}

void output_file::write_batches() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [&] { return !m_jobs.empty() || m_quit; });
        if (m_quit) {
            return;  // the caller drops what is left
        }
        batch& b = m_batches[size_t(m_jobs.front())];
        lock.unlock();
        const bool ok = m_file.write_gathered(b.pieces.data(), int(b.pieces.size()));
        b.clear();
        lock.lock();
        m_jobs.pop_front();
        if (!ok) {
            drop_jobs();  // what follows would land in the wrong place; the caller reports it
            m_jobs_failed = true;
        }
        m_changed.notify_all();
    }
}

void output_file::drop_jobs() {
    for (int j : m_jobs) {
        m_batches[size_t(j)].clear();
    }
    m_jobs.clear();
}

bool output_file::drain() {
    if (!m_writer.joinable()) {
        return true;
    }
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [&] { return m_jobs.empty(); });
    if (!m_jobs_failed) {
        return true;
    }
    m_jobs_failed = false;
    lock.unlock();
    return fail_from_file();
}

void output_file::stop_writing_thread() {
    if (!m_writer.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_quit = true;  // after the batch in hand, if any
        m_changed.notify_all();
    }
    m_writer.join();
    drop_jobs();
    m_jobs_failed = false;
}

void output_file::reserve(int64_t bytes) {
    struct statfs fs {};
    if (bytes <= 0 || ::fstatfs(m_file.fd(), &fs) != 0 || fs.f_type != EXT4_SUPER_MAGIC) {
        return;  // EXT4_SUPER_MAGIC is shared by ext2 and ext3
    }
    // The size stays 0; the writes land on the reserved blocks. A failed reservation (a full
    // disk) is given back at once and the writes find out on their own.
    if (::fallocate(m_file.fd(), FALLOC_FL_KEEP_SIZE, 0, off_t(bytes)) == 0) {
        m_reserved = true;
    } else {
        (void)::ftruncate(m_file.fd(), 0);
    }
}

void output_file::append_piece(const uint8_t* p, size_t n) {
    batch& b = filling();
    if (!b.pieces.empty()) {
        iovec& last = b.pieces.back();
        if (static_cast<const uint8_t*>(last.iov_base) + last.iov_len == p) {
            last.iov_len += n;
            b.pending += n;
            return;
        }
    }
    b.pieces.push_back({const_cast<uint8_t*>(p), n});
    b.pending += n;
}

bool output_file::send() {
    if (!m_writer.joinable()) {
        return flush();
    }
    if (!usable()) {
        return false;
    }
    if (filling().pieces.empty()) {
        return true;
    }
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // Handed over in ring order: the next batch is free unless every other one is queued.
        m_changed.wait(lock, [&] { return m_jobs_failed || m_jobs.size() < kBatches - 1; });
        if (!m_jobs_failed) {
            m_jobs.push_back(m_filling);
            m_changed.notify_all();
            m_filling = (m_filling + 1) % kBatches;
            return true;
        }
    }
    return drain();  // reports the failure
}

bool output_file::flush() {
    if (!usable() || !drain()) {
        return false;
    }
    batch& b = filling();
    const bool ok = b.pieces.empty() ||
                    m_file.write_gathered(b.pieces.data(), int(b.pieces.size())) ||
                    fail_from_file();
    b.clear();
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
        if (!flush() || !(m_file.write(data, n) || fail_from_file())) {
            return false;
        }
        m_position += int64_t(n);
        return true;
    }
    if ((filling().staged + n > kStagingSize || filling().pieces.size() >= kMaxPieces) && !send()) {
        return false;
    }
    batch& b = filling();
    uint8_t* at = b.staging.data() + b.staged;
    std::memcpy(at, data, n);
    b.staged += n;
    append_piece(at, n);
    m_position += int64_t(n);
    return b.pending < kWriteBytes || send();
}

bool output_file::write_borrowed(const void* data, size_t n) {
    if (n < kMinBorrowed) {
        return write(data, n);  // joins the staged bytes around it
    }
    return write_pointed(data, n);
}

bool output_file::write_pointed(const void* data, size_t n) {
    if (!usable()) {
        return false;
    }
    if (n == 0) {
        return true;
    }
    if (filling().pieces.size() >= kMaxPieces && !send()) {
        return false;
    }
    append_piece(static_cast<const uint8_t*>(data), n);
    m_position += int64_t(n);
    return filling().pending < kWriteBytes || send();
}

bool output_file::write_at(int64_t offset, const void* data, size_t n) {
    if (!usable()) {
        return false;
    }
    if (offset < 0 || offset + int64_t(n) > m_position) {
        return fail("cannot write", EINVAL);
    }
    return flush() && (m_file.write_at(offset, data, n) || fail_from_file());
}

bool output_file::commit() {
    if (!m_file.is_open()) {
        return fail("cannot write", EBADF);
    }
    bool ok = !failed() && flush();
    stop_writing_thread();
    // A truncate to the written size gives back the reserved room the file did not use.
    if (ok && m_reserved && ::ftruncate(m_file.fd(), off_t(m_position)) != 0) {
        ok = fail("cannot write", errno);
    }
    if (!ok) {
        abandon();
        return false;
    }
    return m_file.commit() || fail_from_file();
}

void output_file::abandon() {
    stop_writing_thread();
    m_file.discard();
    for (batch& b : m_batches) {
        b.clear();
    }
}

}  // namespace zeb::exporting
