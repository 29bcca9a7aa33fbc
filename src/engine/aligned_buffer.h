#pragma once
// Owner of a zero-filled block aligned to 16 bytes, with `slack` spare bytes after the usable
// size (decoders may read a little past the end of their input).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <sys/mman.h>

namespace zeb {

class aligned_buffer {
  public:
    aligned_buffer() = default;
    explicit aligned_buffer(size_t size, size_t slack = 24) { allocate(size, slack); }
    aligned_buffer(const aligned_buffer&) = delete;
    aligned_buffer& operator=(const aligned_buffer&) = delete;
    aligned_buffer(aligned_buffer&& o) noexcept
        : m_data(std::exchange(o.m_data, nullptr)),
          m_size(std::exchange(o.m_size, 0)),
          m_mapped(std::exchange(o.m_mapped, 0)) {}
    aligned_buffer& operator=(aligned_buffer&& o) noexcept {
        if (this != &o) {
            release();
            m_data = std::exchange(o.m_data, nullptr);
            m_size = std::exchange(o.m_size, 0);
            m_mapped = std::exchange(o.m_mapped, 0);
        }
        return *this;
    }
    ~aligned_buffer() { release(); }

    // Replaces any earlier block; false (and empty) when the allocation fails.
    bool allocate(size_t size, size_t slack = 24) {
        release();
        const size_t total = std::max<size_t>((size + slack + 15) & ~size_t(15), 16);
        if (total >= kMapFrom) {
            // Fresh zero pages of their own, touched only where they are used: a reader's 5 MB
            // buffer costs nothing until it is read into (the heap would hand back a used block
            // that has to be cleared first).
            void* p =
                mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED)
                return false;
            m_data = static_cast<uint8_t*>(p);
            m_mapped = total;
        } else {
            m_data = static_cast<uint8_t*>(std::aligned_alloc(16, total));
            if (!m_data)
                return false;
            std::memset(m_data, 0, total);
        }
        m_size = size;
        return true;
    }
    void release() {
        if (m_mapped)
            munmap(m_data, m_mapped);
        else
            std::free(m_data);
        m_data = nullptr;
        m_size = 0;
        m_mapped = 0;
    }

    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    bool empty() const { return m_data == nullptr; }

  private:
    static constexpr size_t kMapFrom = size_t(1) << 20;  // blocks this large are mapped
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_mapped = 0;  // length of the mapping, 0 for a heap block
};

}  // namespace zeb
