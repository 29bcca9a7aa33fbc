/*
 * Maps a whole regular file read-only, so that its bytes can be read through a pointer. The
 * descriptor lives only inside open; the mapping outlasts it until close, a further open or the
 * destructor.
 */
#include "recfile/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace zeb {

mapped_file::~mapped_file() {
    close();
}

bool mapped_file::open(const std::string& path) {
    close();
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return false;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // mmap refuses a length of 0, so an empty file succeeds with m_data still null.
    if (ok && st.st_size > 0) {
        void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
        ok = p != MAP_FAILED;
        if (ok) {
            // Headers are visited in file order.
            ::madvise(p, size_t(st.st_size), MADV_SEQUENTIAL);
            m_data = static_cast<const uint8_t*>(p);
            m_size = int64_t(st.st_size);
        }
    }
    int why = ok ? 0 : (errno != 0 ? errno : EINVAL);
    ::close(fd);  // the mapping keeps the file
    errno = why;
    return ok;
}

void mapped_file::close() {
    if (m_data != nullptr) {
        ::munmap(const_cast<uint8_t*>(m_data), size_t(m_size));
    }
    m_data = nullptr;
    // Cleared only after munmap, which needs the mapped length.
    m_size = 0;
}

}  // namespace zeb
