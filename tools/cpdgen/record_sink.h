#pragma once
// A buffered, position-counting writer for one record file. Owns its file descriptor; the
// file is complete only after close() returned true. Not thread-safe.

#include <cstdint>
#include <string>
#include <vector>

#include "recfile/safe_write.h"

namespace zeb::gen {

class record_sink {
  public:
    record_sink() = default;
    record_sink(const record_sink&) = delete;
    record_sink& operator=(const record_sink&) = delete;

    bool open(const std::string& path, std::string* error);
    bool write(const void* data, size_t size);
    // Zero bytes up to the next sector boundary (none when already on one).
    bool pad_to_sector();
    bool close(std::string* error);

    int64_t position() const { return m_position; }

  private:
    bool flush();

    safe_writer m_file;  // in place: the file keeps what was written when a write fails
    std::string m_path;
    std::vector<uint8_t> m_buffer;
    int64_t m_position = 0;
    bool m_failed = false;
};

}  // namespace zeb::gen
