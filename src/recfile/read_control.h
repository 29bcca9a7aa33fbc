#pragma once
// How a long read of a record file (an index search, the whole-file scan) is watched and
// abandoned from another thread. Both members may be empty.
//
// Threads: the reading thread calls progress and polls cancel; any thread may set *cancel. The
// flag must outlive the read it is given to; a read keeps no pointer to it afterwards.

#include <atomic>
#include <cstdint>
#include <functional>

namespace zeb {

struct read_control {
    // Set (by any thread) to abandon the read: it is polled after every read from the file and
    // inside long skips, so even a multi-gigabyte run without records ends at once.
    const std::atomic<bool>* cancel = nullptr;
    // Called on the reading thread after every read from the file with the bytes dealt with so
    // far and the total (the file size); a complete read reports done == total last. It may set
    // the cancel flag itself.
    std::function<void(int64_t done, int64_t total)> progress;

    bool cancelled() const { return cancel != nullptr && cancel->load(); }
    void report(int64_t done, int64_t total) const {
        if (progress)
            progress(done < total ? done : total, total);
    }
};

}  // namespace zeb
