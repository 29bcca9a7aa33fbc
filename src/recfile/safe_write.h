#pragma once
// Checked writing of one output file, shared by every writer of the program (exports, backup
// copies, stills, the files on the recorder's card, the record-file generator). Every write goes
// out in full across short writes and interruptions; the first failure is kept with its errno;
// a file the writer made is removed again unless it was committed.
//
// Where the bytes go (write_mode):
//  - replace: into a temporary file ".NAME.PID-N-T.part" beside the target, renamed over the
//    target by commit(); until then an existing target is untouched. A symbolic link at the
//    target's name is followed to its end first, so the temporary file sits beside the real file,
//    the rename replaces that file and the link stays. An existing target that is not a regular
//    file (a device, FIFO, socket or folder) is refused: nothing is written into it, nothing is
//    put in its place.
//  - create_new: the target itself, made new; an existing name (a link too, dangling or not)
//    fails.
//  - truncate: the target itself, created or emptied; on failure it keeps what was written.
//
// Thread contract: one thread uses a safe_writer at a time; it has no lock. The list of files to
// remove on a signal (remove_unfinished_files_on_signals) is lock-free and shared by all.

#include <fcntl.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace zeb {

// Writes all n bytes at the descriptor's position, retrying short writes and EINTR. False with
// errno set; a write that makes no progress counts as ENOSPC.
bool write_all(int fd, const void* data, std::size_t n);
// The same at `offset`, leaving the descriptor's position alone.
bool write_all_at(int fd, const void* data, std::size_t n, off_t offset);
// Writes all pieces in order in as few calls as the system allows; the pieces are consumed
// (their bases and lengths are moved on as bytes leave).
bool write_all_gathered(int fd, iovec* pieces, int count);

enum class sync_mode { none, data, all };  // nothing, fdatasync, fsync

// Flushes the file to the medium; false with errno set.
bool sync_file(int fd, sync_mode how = sync_mode::all);
// Flushes a folder's entries; a file system that cannot sync a folder (EINVAL) counts as done.
bool sync_folder(int folder_fd);
// The same for the folder that holds `path`.
bool sync_folder_of(const std::string& path);

enum class write_mode { replace, create_new, truncate };

struct write_options {
    write_mode mode = write_mode::replace;
    sync_mode sync = sync_mode::none;  // the file's bytes, when it is closed
    bool sync_folder = false;          // the folder's entry, after the file is put in place
    mode_t permissions = 0666;         // of a file made new, before the umask
    // Relative names are taken in this folder; create_new and truncate only.
    int folder_fd = AT_FDCWD;
};

class safe_writer {
  public:
    enum class state { closed, open, written, committed };
    // Where the first failure happened, for the caller's message.
    enum class step { none, create, write, close, rename };
    // error() for an existing target that is not a regular file (a device, FIFO or socket).
    static constexpr int not_regular_file = -1;

    safe_writer() = default;
    safe_writer(const safe_writer&) = delete;
    safe_writer& operator=(const safe_writer&) = delete;
    ~safe_writer();  // discard() unless committed

    // Opens the file to write as `options` say. False, with nothing made, on any failure.
    bool open(const std::string& target, const write_options& options = {});
    bool is_open() const { return m_state == state::open; }
    int fd() const { return m_fd; }

    bool write(const void* data, std::size_t n);
    bool write_at(int64_t offset, const void* data, std::size_t n);
    bool write_gathered(iovec* pieces, int count);
    // Syncs now, whatever the options say (before a read-back, for instance).
    bool sync(sync_mode how);
    // Records a failure of the caller's own call on fd() (its errno) at `where`; returns false.
    bool fail(int error, step where = step::write);

    // Syncs as the options say and closes; the file stays where it is (state written).
    bool close();
    // close() when still open, then puts the file in place (the rename of replace) and syncs
    // the folder as asked. False, and the file removed, when anything failed now or before.
    bool commit();
    // Closes and removes a file this writer made (the temporary or the new one).
    void discard();

    bool failed() const { return m_error != 0; }
    int error() const { return m_error; }  // errno of the first failure; 0 while none
    step failed_step() const { return m_step; }
    std::string reason() const { return reason_text(m_error); }
    // strerror, or "not a regular file" for not_regular_file.
    static std::string reason_text(int error);

    // The file being written: the temporary one in replace mode.
    const std::string& path() const { return m_path; }
    // Where commit() puts it: the target, a link at its name followed.
    const std::string& target() const { return m_target; }

  private:
    bool open_temporary();
    void forget_registration();

    int m_fd = -1;
    state m_state = state::closed;
    write_options m_options;
    std::string m_path;
    std::string m_target;
    int m_error = 0;
    step m_step = step::none;
    int m_slot = -1;  // in the list of files to remove on a signal, -1 when not listed
};

// From now on SIGINT and SIGTERM remove the files that open safe_writers made and have not
// committed (the temporary files of replace, the new files of create_new), then end the process
// by that signal as it would have ended anyway. A signal that already has a handler is left
// alone. Call once, early, from the main thread. At most 64 files are listed at a time.
void remove_unfinished_files_on_signals();

// The system calls the writers make, for tests that inject failures. Install a table with
// scoped_write_calls around the writes under test, from one thread, while no other writer runs.
struct write_calls {
    ssize_t (*write)(int, const void*, std::size_t);
    ssize_t (*pwrite)(int, const void*, std::size_t, off_t);
    ssize_t (*writev)(int, const iovec*, int);
    int (*fsync)(int);
    int (*fdatasync)(int);
};

// The table of the real system calls.
const write_calls& system_write_calls();

class scoped_write_calls {
  public:
    explicit scoped_write_calls(const write_calls& calls);
    ~scoped_write_calls();
    scoped_write_calls(const scoped_write_calls&) = delete;
    scoped_write_calls& operator=(const scoped_write_calls&) = delete;

  private:
    const write_calls* m_before;
};

}  // namespace zeb
