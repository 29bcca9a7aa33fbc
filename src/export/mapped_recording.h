#pragma once
// A recording mapped read-only, so that an export can have the kernel copy its pictures into the
// output from the page cache (see muxer_output). The program itself never reads the mapping:
// the writes that take bytes from it fail with an error, not a signal, when the file has been
// cut short or its card pulled out since it was mapped.
//
// Thread contract: immutable once mapped; the mapping lives as long as the object.

#include <cstdint>
#include <string>

namespace zeb::exporting {

class mapped_recording {
  public:
    mapped_recording() = default;
    ~mapped_recording();
    mapped_recording(mapped_recording&& other) noexcept;
    mapped_recording& operator=(mapped_recording&&) = delete;
    mapped_recording(const mapped_recording&) = delete;
    mapped_recording& operator=(const mapped_recording&) = delete;

    // Maps the file's first `size` bytes; false when it cannot be opened or mapped, or is
    // shorter now.
    bool map(const std::string& path, int64_t size);
    const uint8_t* data() const { return m_data; }
    int64_t size() const { return m_size; }

  private:
    const uint8_t* m_data = nullptr;
    int64_t m_size = 0;
};

}  // namespace zeb::exporting
