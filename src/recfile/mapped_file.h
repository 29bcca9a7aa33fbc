#pragma once
// A record file mapped read-only into memory, for scans that look at headers only: walking the
// mapping touches just the pages that hold headers and copies no payload bytes.
// Contract: the file must not shrink while it is mapped; if it does (or the medium fails), the
// next access to a vanished page raises SIGBUS, which the owner of the process must handle.

#include <cstdint>
#include <string>

namespace zeb {

class mapped_file {
  public:
    mapped_file() = default;
    mapped_file(const mapped_file&) = delete;
    mapped_file& operator=(const mapped_file&) = delete;
    ~mapped_file();

    // Maps the whole file as it is now; closes an earlier mapping first. An empty file opens
    // with no data.
    bool open(const std::string& path);
    void close();

    const uint8_t* data() const { return m_data; }
    int64_t size() const { return m_size; }

  private:
    const uint8_t* m_data = nullptr;
    int64_t m_size = 0;
};

}  // namespace zeb
