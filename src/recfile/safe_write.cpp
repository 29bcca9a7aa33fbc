#include "recfile/safe_write.h"

#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace zeb {

namespace {

const write_calls kSystemCalls{::write, ::pwrite, ::writev, ::fsync, ::fdatasync};
std::atomic<const write_calls*> g_calls{&kSystemCalls};

const write_calls& calls() {
    return *g_calls.load(std::memory_order_acquire);
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name no other writer of this process or another one uses at the same time.
std::string temp_name_for(const std::string& target, int attempt) {
    static std::atomic<unsigned> counter{0};
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    std::string folder = folder_of(target);
    if (folder != "/")
        folder += '/';
    return folder + "." + name_of(target) + "." + std::to_string(::getpid()) + "-" +
           std::to_string(counter++) + "-" + std::to_string((tick + attempt) & 0xFFFFFF) + ".part";
}

// Follows symbolic links at `path` to the entry that is not one (which need not exist). 0, or
// the errno that stopped it.
int follow_links(std::string& path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return errno == ENOENT ? 0 : errno;  // no entry: the file is made at this name
        if (!S_ISLNK(st.st_mode))
            return 0;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0)
            return errno;
        if (size_t(n) >= link.size())
            return ENAMETOOLONG;
        link.resize(size_t(n));
        path = link.front() == '/' ? link : folder_of(path) + "/" + link;
    }
    return ELOOP;
}

// 0 when an existing `path` may be replaced (or there is none), else why not.
int check_replaceable(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    return S_ISREG(st.st_mode) ? 0 : safe_writer::not_regular_file;
}

// ---- the files to remove on a signal ----

// Slot states: free, being filled by list_file, listed, taken by the signal handler.
enum : int { kFree, kFilling, kListed, kTaken };
constexpr int kSlots = 64;

struct listed_file {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free);

listed_file g_listed[kSlots];

int list_file(const std::string& path) {
    std::string absolute = path;
    if (path.empty() || path.front() != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) == nullptr)
            return -1;
        absolute = std::string(cwd) + "/" + path;
    }
    if (absolute.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (g_listed[i].state.compare_exchange_strong(expected, kFilling)) {
            std::memcpy(g_listed[i].path, absolute.c_str(), absolute.size() + 1);
            g_listed[i].state.store(kListed, std::memory_order_release);
            return i;
        }
    }
    return -1;  // more files open at once than listed: this one is not removed on a signal
}

void unlist_file(int slot) {
    int expected = kListed;
    // A slot the handler took stays taken: the process is ending.
    g_listed[slot].state.compare_exchange_strong(expected, kFree);
}

// Async-signal-safe: atomics, unlink, signal and raise only.
void remove_listed_files(int sig) {
    const int saved = errno;
    for (listed_file& f : g_listed) {
        int expected = kListed;
        if (f.state.compare_exchange_strong(expected, kTaken))
            ::unlink(f.path);
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);  // delivered with the default action once this handler returns
    errno = saved;
}

// Holds SIGINT and SIGTERM back on this thread while it lives, so that a file is never made
// without being listed: a signal between the open and list_file would leave it behind.
class signals_held {
  public:
    signals_held() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        ::pthread_sigmask(SIG_BLOCK, &set, &m_before);
    }
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;
    ~signals_held() { ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }

  private:
    sigset_t m_before;
};

enum class write_outcome { progress, retry, failed };

// What one write call's result means: bytes went out, an interruption to retry, or a failure
// (errno set; a write that makes no progress counts as ENOSPC).
write_outcome judge(ssize_t got) {
    if (got > 0)
        return write_outcome::progress;
    if (got < 0 && errno == EINTR)
        return write_outcome::retry;
    if (got == 0)
        errno = ENOSPC;
    return write_outcome::failed;
}

// Calls write_some(next byte, bytes left, bytes done) until all n bytes went out.
template <typename WriteSome>
bool write_in_pieces(const void* data, std::size_t n, WriteSome write_some) {
    const auto* p = static_cast<const uint8_t*>(data);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = write_some(p + done, n - done, done);
        const write_outcome outcome = judge(got);
        if (outcome == write_outcome::failed)
            return false;
        if (outcome == write_outcome::progress)
            done += std::size_t(got);
    }
    return true;
}

}  // namespace

bool write_all(int fd, const void* data, std::size_t n) {
    return write_in_pieces(data, n, [fd](const uint8_t* p, std::size_t left, std::size_t) {
        return calls().write(fd, p, left);
    });
}

bool write_all_at(int fd, const void* data, std::size_t n, off_t offset) {
    return write_in_pieces(data, n,
                           [fd, offset](const uint8_t* p, std::size_t left, std::size_t done) {
                               return calls().pwrite(fd, p, left, offset + off_t(done));
                           });
}

bool write_all_gathered(int fd, iovec* pieces, int count) {
    while (count > 0) {
        const ssize_t done = calls().writev(fd, pieces, count);
        const write_outcome outcome = judge(done);
        if (outcome == write_outcome::failed)
            return false;
        if (outcome == write_outcome::retry)
            continue;
        auto left = size_t(done);  // skip what went out, resume inside a piece cut short
        while (count > 0 && left >= pieces->iov_len) {
            left -= pieces->iov_len;
            ++pieces;
            --count;
        }
        if (count > 0) {
            pieces->iov_base = static_cast<uint8_t*>(pieces->iov_base) + left;
            pieces->iov_len -= left;
        }
    }
    return true;
}

bool sync_file(int fd, sync_mode how) {
    if (how == sync_mode::none)
        return true;
    for (;;) {
        const int rc = how == sync_mode::data ? calls().fdatasync(fd) : calls().fsync(fd);
        if (rc == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool sync_folder(int folder_fd) {
    while (calls().fsync(folder_fd) != 0) {
        if (errno == EINVAL)
            return true;
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool sync_folder_of(const std::string& path) {
    const int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = sync_folder(fd);
    ::close(fd);
    return ok;
}

// ---- safe_writer ----

safe_writer::~safe_writer() {
    discard();
}

std::string safe_writer::reason_text(int error) {
    return error == not_regular_file ? "not a regular file" : std::strerror(error);
}

bool safe_writer::fail(int error, step where) {
    if (m_error == 0) {
        m_error = error != 0 ? error : EIO;
        m_step = where;
    }
    return false;
}

bool safe_writer::open(const std::string& target, const write_options& options) {
    discard();
    m_options = options;
    m_target = target;
    m_path.clear();
    m_error = 0;
    m_step = step::none;
    if (options.mode == write_mode::replace) {
        if (options.folder_fd != AT_FDCWD)
            return fail(EINVAL, step::create);
        if (const int why = follow_links(m_target); why != 0)
            return fail(why, step::create);
        if (const int why = check_replaceable(m_target); why != 0)
            return fail(why, step::create);
        return open_temporary();
    }
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC |
                      (options.mode == write_mode::create_new ? O_EXCL | O_NOFOLLOW : O_TRUNC);
    const signals_held held;
    int fd;
    do {
        fd = ::openat(options.folder_fd, target.c_str(), flags, options.permissions);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fail(errno, step::create);
    m_fd = fd;
    m_path = target;
    m_state = state::open;
    if (options.mode == write_mode::create_new && options.folder_fd == AT_FDCWD)
        m_slot = list_file(m_path);
    return true;
}

bool safe_writer::open_temporary() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = temp_name_for(m_target, attempt);
        // Listed before it exists: a signal handled on another thread meanwhile removes a name
        // that is ours alone (process id and counter) or none yet.
        const signals_held held;
        const int slot = list_file(temp);
        const int fd =
            ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, m_options.permissions);
        if (fd >= 0) {
            m_fd = fd;
            m_path = temp;
            m_state = state::open;
            m_slot = slot;
            return true;
        }
        const int why = errno;
        if (slot >= 0)
            unlist_file(slot);
        if (why != EEXIST && why != EINTR)
            return fail(why, step::create);
    }
    return fail(EEXIST, step::create);
}

bool safe_writer::write(const void* data, std::size_t n) {
    if (!is_open() || failed())
        return false;
    return write_all(m_fd, data, n) || fail(errno);
}

bool safe_writer::write_at(int64_t offset, const void* data, std::size_t n) {
    if (!is_open() || failed())
        return false;
    return write_all_at(m_fd, data, n, off_t(offset)) || fail(errno);
}

bool safe_writer::write_gathered(iovec* pieces, int count) {
    if (!is_open() || failed())
        return false;
    return write_all_gathered(m_fd, pieces, count) || fail(errno);
}

bool safe_writer::sync(sync_mode how) {
    if (!is_open() || failed())
        return false;
    return sync_file(m_fd, how) || fail(errno);
}

bool safe_writer::close() {
    if (!is_open())
        return false;
    bool ok = !failed() && sync(m_options.sync);
    const int fd = m_fd;
    m_fd = -1;
    m_state = state::written;
    // The close can report a failed delayed write (for example on a network folder).
    if (::close(fd) != 0 && ok)
        ok = fail(errno, step::close);
    return ok && !failed();
}

bool safe_writer::commit() {
    if (m_state == state::open)
        close();
    if (m_state != state::written || failed()) {
        if (m_state == state::closed)
            fail(EBADF);
        discard();
        return false;
    }
    if (m_options.mode == write_mode::replace && ::rename(m_path.c_str(), m_target.c_str()) != 0) {
        fail(errno, step::rename);
        discard();
        return false;
    }
    const bool synced = !m_options.sync_folder ||
                        (m_options.folder_fd == AT_FDCWD ? sync_folder_of(m_target)
                                                         : sync_folder(m_options.folder_fd));
    if (!synced) {
        fail(errno, step::rename);
        // A new file goes again; a replaced one cannot be put back and stays, reported.
        if (m_options.mode != write_mode::replace) {
            discard();
            return false;
        }
    }
    m_state = state::committed;
    forget_registration();
    return synced;
}

void safe_writer::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    const bool made = m_state == state::open || m_state == state::written;
    if (made && m_options.mode != write_mode::truncate) {
        ::unlinkat(m_options.folder_fd, m_path.c_str(), 0);
        if (m_options.sync_folder && m_options.folder_fd != AT_FDCWD)
            (void)sync_folder(m_options.folder_fd);
        else if (m_options.sync_folder)
            (void)sync_folder_of(m_path);
    }
    forget_registration();
    if (m_state != state::committed)
        m_state = state::closed;
}

void safe_writer::forget_registration() {
    if (m_slot >= 0) {
        unlist_file(m_slot);
        m_slot = -1;
    }
}

void remove_unfinished_files_on_signals() {
    for (const int sig : {SIGINT, SIGTERM}) {
        struct sigaction before {};
        if (::sigaction(sig, nullptr, &before) != 0 || before.sa_handler != SIG_DFL)
            continue;
        struct sigaction now {};
        now.sa_handler = remove_listed_files;
        sigemptyset(&now.sa_mask);
        ::sigaction(sig, &now, nullptr);
    }
}

const write_calls& system_write_calls() {
    return kSystemCalls;
}

scoped_write_calls::scoped_write_calls(const write_calls& c)
    : m_before(g_calls.exchange(&c, std::memory_order_acq_rel)) {}

scoped_write_calls::~scoped_write_calls() {
    g_calls.store(m_before, std::memory_order_release);
}

}  // namespace zeb
