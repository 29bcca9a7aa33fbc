#pragma once
// Opening a record file for reading, shared by FileIO and the scan cache.

#include <string>

namespace zeb {

// Opens an existing regular file read-only (retrying on EINTR), never waiting on a FIFO.
// Returns the descriptor, or -1 with errno set (EISDIR for a folder, EINVAL for anything else
// that is not a regular file).
int open_regular_file(const std::string& path);

}  // namespace zeb
