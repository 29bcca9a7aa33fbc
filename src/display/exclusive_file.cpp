#include "display/exclusive_file.h"

#include <QFile>

namespace zeb {

exclusive_file::~exclusive_file() {
    if (m_state == state::open || m_state == state::failed)
        discard();
}

bool exclusive_file::create(const QString& path) {
    if (m_state == state::open || m_state == state::failed)
        discard();
    m_state = state::none;
    if (path.isEmpty()) {
        m_error = ENOENT;
        return false;
    }
    // create_new also refuses a symbolic link, dangling or not, so nothing the user did not
    // choose is ever overwritten.
    write_options options;
    options.mode = write_mode::create_new;
    if (!m_file.open(QFile::encodeName(path).toStdString(), options)) {
        m_error = m_file.error();
        return false;
    }
    m_error = 0;
    m_state = state::open;
    return true;
}

bool exclusive_file::write(const void* data, size_t size) {
    if (m_state != state::open)
        return false;
    if (m_file.write(data, size))
        return true;
    m_error = m_file.error();
    m_state = state::failed;
    return false;
}

bool exclusive_file::commit() {
    if (m_state != state::open) {
        discard();
        return false;
    }
    // A failed close may mean data that never reached the disk: the file is not trusted then.
    if (!m_file.commit()) {
        m_error = m_file.error();
        m_state = state::none;
        return false;
    }
    m_state = state::committed;
    return true;
}

void exclusive_file::discard() {
    m_file.discard();
    m_state = state::none;
}

}  // namespace zeb
