#pragma once
// Opening a record file for reading, shared by FileIO and the scan cache.

#include <string>

namespace zeb {

// Opens an existing regular file read-only (retrying on EINTR), never waiting on a FIFO.
// Returns the descriptor, or -1 with errno set (EISDIR for a folder, EINVAL for anything else
// that is not a regular file).
int open_regular_file(const std::string& path);
// What a failed open_regular_file means for a reader: the system's text for err, and "not a
// regular file" for its EINVAL (EINVAL alone would read "Invalid argument"); "cannot open" for 0.
std::string open_failure_text(int err);

}  // namespace zeb
