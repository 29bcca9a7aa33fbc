#pragma once
// exclusive_file: a file made new for writing, never one that exists already (an existing name,
// a dangling link included, makes create fail), and removed again unless commit succeeded. Every
// write and the close are checked; after the first failure the file counts as failed.
//
// One owner, one thread; not copyable.

#include <QString>
#include <cstddef>

#include "recfile/safe_write.h"

namespace zeb {

class exclusive_file {
  public:
    enum class state { none, open, failed, committed };

    exclusive_file() = default;
    exclusive_file(const exclusive_file&) = delete;
    exclusive_file& operator=(const exclusive_file&) = delete;
    // Closes and removes a file that was not committed.
    ~exclusive_file();

    // false when the name is taken or the file cannot be made; nothing is created then.
    bool create(const QString& path);
    // Writes all `size` bytes (retrying short writes); false on any error.
    bool write(const void* data, size_t size);
    // Closes the file; true only when every write and the close succeeded. Otherwise the file is
    // removed.
    bool commit();
    // Closes and removes the file (after a failure elsewhere).
    void discard();

    state current_state() const { return m_state; }
    // errno of the last failure of create, write or commit (see safe_writer::reason_text).
    int error() const { return m_error; }

  private:
    safe_writer m_file;
    state m_state = state::none;
    int m_error = 0;
};

}  // namespace zeb
