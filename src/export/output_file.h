#pragma once
// A file written under a temporary name in its target folder and renamed over the target only
// when every write, seek and the close succeeded. Until then an existing file of the target's
// name is untouched; a failed or abandoned file is removed. Writes go through a buffer; the
// first failure is kept (with the errno text and the target's name) and every later call fails.
// Thread contract: one thread uses an output_file at a time; it has no lock.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zeb::exporting {

// True when both paths exist and name the same file (same device and inode).
bool names_same_file(const std::string& a, const std::string& b);

class output_file {
  public:
    output_file() = default;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file();  // removes the temporary file unless committed

    // Creates the temporary file beside target_path. With durable, commit() flushes the data to
    // the medium before the rename. Refuses a target that is an existing folder.
    bool create(const std::string& target_path, bool durable);
    // Appends n bytes at the current position.
    bool write(const void* data, size_t n);
    // Overwrites n bytes at offset (which must lie inside what was written); the position stays.
    bool write_at(int64_t offset, const void* data, size_t n);
    // Bytes written so far, i.e. the append position.
    int64_t position() const { return m_position; }
    // Flushes, closes and renames over the target. False (and the temporary file removed) on
    // any failure, now or earlier.
    bool commit();
    // Removes the temporary file; the target stays as it was.
    void abandon();

    bool failed() const { return !m_error.empty(); }
    // "cannot write /path/x.avi: No space left on device"; empty while nothing failed.
    const std::string& error() const { return m_error; }
    const std::string& target_path() const { return m_target; }
    const std::string& temp_path() const { return m_temp; }

  private:
    bool fail(const char* what, int err);
    bool flush_buffer();
    bool write_fully(const void* data, size_t n);

    int m_fd = -1;
    bool m_durable = false;
    std::string m_target;
    std::string m_temp;
    std::string m_error;
    std::vector<uint8_t> m_buffer;  // pending bytes, written at m_position - m_buffer.size()
    int64_t m_position = 0;
};

}  // namespace zeb::exporting
