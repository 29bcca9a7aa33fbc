#pragma once
// The NAL units (length_prefixer::unit_bounds) of the pictures of one recording that an MP4 copy
// writes from its mapping, found ahead of the copy on threads of the object's own: each reads
// the pictures of a batch (FileIO::read_at) and searches them, so that the copy's thread only
// hands the pictures on. They keep at most kAhead batches ahead of the copy, so that the pictures
// they read are still in the page cache when the copy writes them. A picture that cannot be read
// or holds no unit is given as none; the copy reads it again itself and says why it failed.
//
// Threads: wait() and the destructor on the owner's thread; the workers are the object's own.
// m_lock guards m_next, m_asked, every batch's state and m_ended; a batch's bounds belong to its
// worker until its state says done, and are read-only from then until the object is destroyed (the
// muxer borrows them until the output is written).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "export/clip_plan.h"
#include "recfile/file_io.h"

namespace zeb::exporting {

struct found_units {
    const uint32_t* bounds = nullptr;  // 2 * units offsets into the picture's payload
    uint16_t units = 0;                // 0: none found (or not read)
};

class unit_finder {
  public:
    // Pictures [from, to) of plan.frames, all in the recording at path; plan outlives the
    // object. stop: the export's stop flag (may be null): the workers end early once it is set.
    unit_finder(const clip_plan& plan, const std::string& path, int64_t from, int64_t to,
                const std::atomic<bool>* stop);
    ~unit_finder();
    unit_finder(const unit_finder&) = delete;
    unit_finder& operator=(const unit_finder&) = delete;

    // Starts up to `workers` threads; without any, wait() finds each batch on its own thread.
    void start(int workers);
    // Picture n's units, once its batch is searched; valid while the object lives.
    found_units wait(int64_t n);

  private:
    static constexpr int64_t kBatchFrames = 128;
    static constexpr int64_t kAhead = 16;  // about a minute of pictures
    enum class batch_state { queued, searching, done };
    struct batch {
        std::vector<uint32_t> bounds;
        std::vector<uint32_t> first;  // per picture: its first offset in bounds
        std::vector<uint16_t> units;  // per picture
        batch_state state = batch_state::queued;
    };

    void work();
    // Searches batch b (its state is searching and it is the caller's), reading from file.
    void search(int64_t b, const FileIO& file, std::vector<uint8_t>& bytes);
    bool stopping() const;

    const clip_plan& m_plan;
    std::string m_path;
    FileIO m_file;  // the owner's, when there are no workers
    int64_t m_from, m_to;
    const std::atomic<bool>* m_stop;
    std::vector<batch> m_batches;  // sized once: workers keep references into it
    int64_t m_known = -1;          // owner's: a batch known to be done

    std::mutex m_lock;
    std::condition_variable m_changed;  // a batch done, or a worker ended early
    std::condition_variable m_moved;    // the copy asked for a later batch, or the end
    int64_t m_next = 0;                 // the next batch to take
    int64_t m_asked = 0;                // the batch the copy waits for or works in
    bool m_ended = false;               // a worker ended early: no batch will be finished by it
    std::atomic<bool> m_cancel{false};  // the destructor ends the work
    std::vector<std::thread> m_workers;
};

}  // namespace zeb::exporting
