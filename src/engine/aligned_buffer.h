#pragma once
// Owner of a zero-filled heap block aligned to 16 bytes, with `slack` spare bytes after the
// usable size (decoders may read a little past the end of their input).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace zeb {

class aligned_buffer {
  public:
    aligned_buffer() = default;
    explicit aligned_buffer(size_t size, size_t slack = 24) { allocate(size, slack); }
    aligned_buffer(const aligned_buffer&) = delete;
    aligned_buffer& operator=(const aligned_buffer&) = delete;
    aligned_buffer(aligned_buffer&& o) noexcept
        : m_data(std::exchange(o.m_data, nullptr)), m_size(std::exchange(o.m_size, 0)) {}
    aligned_buffer& operator=(aligned_buffer&& o) noexcept {
        if (this != &o) {
            release();
            m_data = std::exchange(o.m_data, nullptr);
            m_size = std::exchange(o.m_size, 0);
        }
        return *this;
    }
    ~aligned_buffer() { release(); }

    // Replaces any earlier block; false (and empty) when the allocation fails.
    bool allocate(size_t size, size_t slack = 24) {
        release();
        const size_t total = (size + slack + 15) & ~size_t(15);
        m_data = static_cast<uint8_t*>(std::aligned_alloc(16, total ? total : 16));
        if (!m_data)
            return false;
        std::memset(m_data, 0, total ? total : 16);
        m_size = size;
        return true;
    }
    void release() {
        std::free(m_data);
        m_data = nullptr;
        m_size = 0;
    }

    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    bool empty() const { return m_data == nullptr; }

  private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

}  // namespace zeb
