#pragma once
// Copies one file so that the target is only ever replaced by a complete, verified copy: the
// bytes go into a temporary file in the target's folder (the folder of the file a symbolic link
// at the target's name leads to: that file is replaced, the link stays), which is flushed, closed,
// read back and compared (SHA-256) with what was read from the source, and only then renamed over
// the target. On any failure the temporary file is removed and the target is left as it was.
//
// Any thread; blocking file I/O. Paths are absolute; the current directory is never used.

#include <QString>
#include <cstdint>
#include <functional>

namespace zeb {

enum class copy_status {
    copied,           // the target now holds the source's bytes
    same_file,        // the target is the source itself (same device and inode): nothing done
    kept_existing,    // keep_existing asked for, and a file of that name was there: nothing done
    read_failed,      // the source could not be opened or read (or is not a regular file)
    write_failed,     // the temporary file could not be made, written, flushed, closed or renamed
    verify_failed,    // the copy read back differs from the source
    unusable_target,  // the target exists and is not a regular file (a device, FIFO, socket)
};

enum class overwrite_policy { replace, keep_existing };

struct copy_result {
    copy_status status = copy_status::copied;
    int error = 0;  // errno of the failing call, 0 when there is none (a mismatch)
    bool ok() const { return status == copy_status::copied; }
};

// Called on the copying thread after every piece written with the bytes copied so far.
using copy_progress = std::function<void(int64_t copied)>;

// Copies `source` to `target` (a path in an existing folder). `executable` adds the execute
// bits to the copy's permissions, which otherwise are the source's. `progress` (may be empty)
// follows the copy's bytes.
copy_result CopyFileSafely(const QString& source, const QString& target, overwrite_policy policy,
                           bool executable = false, const copy_progress& progress = {});

}  // namespace zeb
