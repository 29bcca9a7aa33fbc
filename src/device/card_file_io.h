#pragma once
// Checked POSIX file access inside one folder of the recorder's card. Every name is opened
// relative to a descriptor of the card's root, never followed through a symbolic link, and a
// FIFO or a folder of that name is refused before it is read or written. No temporary files are
// made: recorder cards are often full.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zeb {

// Owns one file descriptor; closes it on destruction (unchecked) or through Close (checked).
class unique_fd {
  public:
    unique_fd() = default;
    explicit unique_fd(int fd) : m_fd(fd) {}
    ~unique_fd();
    unique_fd(unique_fd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    unique_fd& operator=(unique_fd&& other) noexcept;
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes the descriptor; false when close reported an error (data may be lost).
    bool Close();

  private:
    int m_fd = -1;
};

// What a name in the folder turned out to be.
enum class open_status {
    opened,    // a regular file, open
    absent,    // no entry of that name
    unusable,  // a symbolic link, FIFO, folder, device or socket: never read or written through
    failed,    // it exists but could not be opened (no permission, I/O error)
};

struct opened_file {
    open_status status = open_status::failed;
    unique_fd fd;
    std::int64_t size = 0;  // of the regular file opened
    ino_t inode = 0;
    mode_t type = 0;  // the S_IFMT bits of what was found, when it exists
};

// Opens `name` in the folder `dirFd` for reading (`forWriting` false) or for reading and writing,
// without following a link and without waiting on a FIFO.
opened_file OpenInFolder(int dirFd, const char* name, bool forWriting);

// Reads at most `limit` bytes from the start of `fd`; false on a read error.
bool ReadHead(int fd, std::size_t limit, std::vector<std::uint8_t>& out);

// Makes the open regular file of `oldSize` bytes hold exactly `bytes`, in place: the part past the
// old end is written first, then the old part is overwritten, a longer file is shortened, and the
// file is synced. When a write fails the file is cut back to its old length (so a full card
// leaves the old file as it was, never the old start with a new tail). False when any step
// failed.
bool OverwriteInPlace(int fd, std::int64_t oldSize, std::span<const std::uint8_t> bytes);

// Creates `name` in `dirFd` (failing when it exists), writes `bytes`, syncs and closes it and
// syncs the folder. A file this call created and could not complete is removed again.
bool CreateExclusive(int dirFd, const char* name, std::span<const std::uint8_t> bytes);

}  // namespace zeb
