#include "export/mapped_recording.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "recfile/posix_open.h"

namespace zeb::exporting {

mapped_recording::~mapped_recording() {
    if (m_data != nullptr) {
        ::munmap(const_cast<uint8_t*>(m_data), size_t(m_size));
    }
}

mapped_recording::mapped_recording(mapped_recording&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}

bool mapped_recording::map(const std::string& path, int64_t size) {
    if (m_data != nullptr || size <= 0) {
        return false;
    }
    const int fd = open_regular_file(path);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    void* p = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= size) {
        p = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0);
    }
    ::close(fd);  // the mapping keeps the file
    if (p == MAP_FAILED) {
        return false;
    }
    // Read ahead as the copy goes: a page the plan's pass left in the cache costs nothing.
    (void)::madvise(p, size_t(size), MADV_SEQUENTIAL);
    m_data = static_cast<const uint8_t*>(p);
    m_size = size;
    return true;
}

}  // namespace zeb::exporting
