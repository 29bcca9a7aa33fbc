#pragma once
// A file written under a temporary name in its target folder and renamed over the target only
// when every write, seek and the close succeeded. Until then an existing file of the target's
// name is untouched; a failed or abandoned file is removed. Writes are gathered: copied bytes
// go into a staging buffer, borrowed ones are only pointed at, and both leave in order in one
// gathered system call for many pieces. The first failure is kept (with the errno text and the
// target's name) and every later call fails.
//
// With write_behind(), the gathered writes run on a thread of the file's own, in the order the
// caller filled them, while the caller fills the next batch: the caller's thread then only copies
// and points, and waits only when every batch is handed over and unwritten. Every call that lets
// go of borrowed bytes (flush, write_at, commit, abandon) first waits for that thread.
// Thread contract: one thread uses an output_file at a time. m_lock guards the hand-over of
// batches to the writing thread (m_jobs, m_jobs_failed, m_quit): from the hand-over until the
// writing thread takes it off m_jobs a batch belongs to that thread, and so does the file
// (m_file) while m_jobs is not empty; everything else is the caller's.

#include <sys/uio.h>

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "recfile/safe_write.h"

namespace zeb::exporting {

// True when both paths exist and name the same file (same device and inode).
bool names_same_file(const std::string& a, const std::string& b);

class output_file {
  public:
    output_file() = default;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file();  // removes the temporary file unless committed

    // Creates the temporary file beside target_path (beside the file a link there names). With
    // durable, commit() flushes the data to the medium before the rename. Refuses an existing
    // target that is not a regular file (a folder, device or FIFO). expected_size
    // (a hint, 0 for none): where the file system returns unused room on a truncate (ext2/3/4),
    // that much disk room is reserved up front, which makes the writes cheaper; commit() gives
    // back what the file did not use.
    bool create(const std::string& target_path, bool durable, int64_t expected_size = 0);
    // Appends n bytes at the current position; they are copied.
    bool write(const void* data, size_t n);
    // Appends n bytes without copying them: the caller keeps them unchanged until the next
    // flush(), write_at(), commit() or abandon() (any call may write them out earlier).
    bool write_borrowed(const void* data, size_t n);
    // As write_borrowed, however few the bytes: the program never reads them itself, the kernel
    // does in the write (bytes of a mapping that can no longer be read then fail the write with
    // EFAULT instead of raising a signal).
    bool write_pointed(const void* data, size_t n);
    // Writes out whatever is pending; afterwards no borrowed bytes are referenced.
    bool flush();
    // Overwrites n bytes at offset (which must lie inside what was written), after writing out
    // what is pending; the position stays.
    bool write_at(int64_t offset, const void* data, size_t n);
    // Writes the gathered pieces on a thread of its own from now on (see above); stays with
    // writing on the caller's thread when no thread can be made. After create().
    void write_behind();
    // Bytes written so far, i.e. the append position.
    int64_t position() const { return m_position; }
    // Flushes, closes and renames over the target. False (and the temporary file removed) on
    // any failure, now or earlier.
    bool commit();
    // Removes the temporary file; the target stays as it was.
    void abandon();

    bool failed() const { return !m_error.empty(); }
    // errno of the first failure (EFAULT: borrowed bytes could not be read); 0 while none.
    int error_number() const { return m_errno; }
    // "cannot write /path/x.avi: No space left on device"; empty while nothing failed.
    const std::string& error() const { return m_error; }
    const std::string& target_path() const { return m_target; }
    const std::string& temp_path() const { return m_file.path(); }

  private:
    // Pending pieces, in file order. Copied bytes live in `staging`, whose storage is allocated
    // once and never moves while pieces point into it.
    struct batch {
        std::vector<iovec> pieces;
        std::vector<uint8_t> staging;
        size_t staged = 0;   // bytes of staging in use
        size_t pending = 0;  // bytes of all pieces
        void clear() {
            pieces.clear();
            staged = 0;
            pending = 0;
        }
    };

    bool fail(const char* what, int err);
    // The file's own failure, in the words of the step that failed.
    bool fail_from_file();
    bool usable() const { return m_file.is_open() && !failed(); }
    void reserve(int64_t bytes);
    batch& filling() { return m_batches[size_t(m_filling)]; }
    // Adds a piece to the pending list, joined to the last one when it continues it in memory.
    void append_piece(const uint8_t* p, size_t n);
    // The batch being filled, written (on the writing thread when there is one) to make room.
    bool send();
    // Waits until the writing thread has no batch; false (the failure kept) when one failed.
    bool drain();
    void stop_writing_thread();
    // Empties the batches handed over and not yet written; under m_lock, or with no writing
    // thread.
    void drop_jobs();
    void write_batches();  // the writing thread

    safe_writer m_file;       // the temporary file and its rename
    bool m_reserved = false;  // room reserved past what is written: commit() trims it
    std::string m_target;
    std::string m_error;
    int m_errno = 0;
    // The one being filled, and those handed to the writing thread, in a ring: the caller fills
    // the batch after the last one handed over.
    static constexpr int kBatches = 4;
    std::array<batch, kBatches> m_batches;
    int m_filling = 0;
    int64_t m_position = 0;  // pending pieces are written at m_position - their bytes

    std::thread m_writer;
    std::mutex m_lock;
    std::condition_variable m_changed;  // a batch handed over or written, or the end asked for
    std::deque<int> m_jobs;             // batches handed over and not yet written, in order
    bool m_jobs_failed = false;         // a write failed; the batches after it were dropped
    bool m_quit = false;
};

}  // namespace zeb::exporting
