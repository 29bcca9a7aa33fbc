#include "record_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "recfile/record_format.h"

namespace zeb::gen {
namespace {

constexpr size_t kBufferSize = size_t(4) << 20;

}  // namespace

record_sink::~record_sink() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool record_sink::open(const std::string& path, std::string* error) {
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        if (error != nullptr) {
            *error = "cannot create " + path + ": " + std::strerror(errno);
        }
        return false;
    }
    m_path = path;
    m_buffer.reserve(kBufferSize);
    return true;
}

bool record_sink::write(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0 && !m_failed) {
        const size_t n = std::min(size, kBufferSize - m_buffer.size());
        m_buffer.insert(m_buffer.end(), p, p + n);
        p += n;
        size -= n;
        m_position += int64_t(n);
        if (m_buffer.size() == kBufferSize) {
            flush();
        }
    }
    return !m_failed;
}

bool record_sink::pad_to_sector() {
    static const uint8_t zeros[kSectorSize] = {};
    const int64_t rest = (kSectorSize - m_position % kSectorSize) % kSectorSize;
    return write(zeros, size_t(rest));
}

bool record_sink::flush() {
    size_t done = 0;
    while (done < m_buffer.size() && !m_failed) {
        const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            m_failed = true;
        } else {
            done += size_t(n);
        }
    }
    m_buffer.clear();
    return !m_failed;
}

bool record_sink::close(std::string* error) {
    if (m_fd < 0) {
        return false;
    }
    flush();
    if (::close(m_fd) != 0) {
        m_failed = true;
    }
    m_fd = -1;
    if (m_failed && error != nullptr) {
        *error = "cannot write " + m_path;
    }
    return !m_failed;
}

}  // namespace zeb::gen
