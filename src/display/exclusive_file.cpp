#include "display/exclusive_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <QFile>
#include <cerrno>

namespace zeb {

exclusive_file::~exclusive_file() {
    if (m_state == state::open || m_state == state::failed)
        discard();
}

bool exclusive_file::create(const QString& path) {
    if (m_state == state::open || m_state == state::failed)
        discard();
    m_state = state::none;
    if (path.isEmpty())
        return false;
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL with O_CREAT also refuses a symbolic link, dangling or not, so nothing the user did
    // not choose is ever overwritten.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    m_fd = fd;
    m_path = name;
    m_state = state::open;
    return true;
}

bool exclusive_file::write(const void* data, size_t size) {
    if (m_state != state::open)
        return false;
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = ::write(m_fd, bytes, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            m_state = state::failed;
            return false;
        }
        bytes += done;
        size -= size_t(done);
    }
    return true;
}

bool exclusive_file::commit() {
    if (m_state != state::open) {
        discard();
        return false;
    }
    const int fd = m_fd;
    m_fd = -1;
    // A failed close may mean data that never reached the disk: the file is not trusted then.
    if (::close(fd) != 0) {
        m_state = state::failed;
        discard();
        return false;
    }
    m_state = state::committed;
    return true;
}

void exclusive_file::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_state == state::open || m_state == state::failed)
        ::unlink(m_path.constData());
    m_state = state::none;
}

}  // namespace zeb
