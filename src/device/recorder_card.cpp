/*
 * Ties each write to the card seen at construction. The constructor notes the device and inode of
 * the root folder and takes a snapshot of the settings file with LookAt. Before writing,
 * OpenSameCard opens the root again and compares both, and the write then goes through the
 * descriptor it returns rather than through the path. After a successful settings write the
 * snapshot is taken anew, so the object's own change is not mistaken for another card.
 */
#include "device/recorder_card.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zeb {

namespace {

// How much of SETUP.CPD is kept to tell later whether it changed: the whole of a file of the
// usual size, and the start of a longer one together with its size.
constexpr std::size_t kCompareLimit = 64 * 1024;

// A symbolic link in the root path is followed here, unlike names inside the folder, which go
// through OpenInFolder. O_DIRECTORY makes anything but a folder fail, and the caller must test
// valid().
unique_fd OpenFolder(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return unique_fd(fd);
}

card_write_result FromOpenStatus(open_status status) {
    switch (status) {
        case open_status::unusable:
            return card_write_result::unusable_path;
        case open_status::absent:
            return card_write_result::card_changed;
        default:
            return card_write_result::failed;
    }
}

card_entry_kind KindOfType(mode_t type) {
    switch (type) {
        case S_IFREG:
            return card_entry_kind::file;
        case S_IFLNK:
            return card_entry_kind::link;
        case S_IFIFO:
            return card_entry_kind::fifo;
        case S_IFDIR:
            return card_entry_kind::folder;
        default:
            return card_entry_kind::other;
    }
}

}  // namespace

// lstat looks at the entry itself, so a link is reported as a link even when its target is
// missing.
card_entry_kind EntryKindAt(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return card_entry_kind::absent;
    return KindOfType(st.st_mode & S_IFMT);
}

std::string recorder_card::PathOf(const char* name) const {
    if (!m_root.empty() && m_root.back() == '/')
        return m_root + name;
    return m_root + "/" + name;
}

// Splits the path at its last slash: "/a/b" gives folder "/a/" and name "b", a bare "b" is looked
// for in ".", and a path ending in a slash has no name and is refused. `settings` is assigned only
// on success, so the caller's values survive a false return.
bool ReadSetupFile(const std::string& path, setup_settings& settings) {
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const unique_fd dir = OpenFolder(folder);
    if (!dir.valid() || name.empty())
        return false;
    opened_file file = OpenInFolder(dir.get(), name.c_str(), false);
    std::vector<std::uint8_t> bytes;
    if (file.status != open_status::opened || !ReadHead(file.fd.get(), kSetupFileSize, bytes))
        return false;
    settings = DecodeSetupFile(bytes);
    return true;
}

// Only the identity of the root is kept, not its descriptor, which closes when the constructor
// returns and so does not keep the card busy.
recorder_card::recorder_card(std::string root) : m_root(std::move(root)) {
    const unique_fd dir = OpenFolder(m_root);
    struct stat st {};
    if (!dir.valid() || ::fstat(dir.get(), &st) != 0)
        return;
    m_rootFound = true;
    m_rootDevice = st.st_dev;
    m_rootInode = st.st_ino;
    int error = 0;
    m_state = LookAt(dir.get(), nullptr, &error);
    using kind = settings_file_state::kind;
    switch (m_state.what) {
        case kind::absent:
            break;
        case kind::regular:
            m_entry.kind = card_entry_kind::file;
            m_settings = DecodeSetupFile(m_state.head);
            break;
        case kind::unusable:
            m_entry.kind = KindOfType(m_state.type);
            break;
        case kind::unreadable:
            // EIO fills in when no errno was left behind, so an unreadable entry carries a nonzero
            // cause.
            m_entry = {card_entry_kind::unreadable, error != 0 ? error : EIO};
            break;
    }
}

// `keep` also chooses the access: with it the file is opened for reading and writing, without it
// for reading only.
recorder_card::settings_file_state recorder_card::LookAt(int rootFd, opened_file* keep,
                                                         int* error) {
    using kind = settings_file_state::kind;
    settings_file_state state;
    errno = 0;
    opened_file file = OpenInFolder(rootFd, kSetupFileName, keep != nullptr);
    if (error && file.status == open_status::failed)
        *error = errno;  // as the failed call left it
    state.type = file.type;
    switch (file.status) {
        case open_status::absent:
            state.what = kind::absent;
            break;
        case open_status::unusable:
            state.what = kind::unusable;
            break;
        case open_status::failed:
            state.what = kind::unreadable;
            break;
        case open_status::opened:
            state.size = file.size;
            errno = 0;
            if (ReadHead(file.fd.get(), kCompareLimit, state.head)) {
                state.what = kind::regular;
            } else {
                state.what = kind::unreadable;
                if (error)
                    *error = errno;
            }
            break;
    }
    // Hands over the very descriptor whose bytes were compared, so a later overwrite cannot land
    // in a file put under the same name meanwhile.
    if (keep)
        *keep = std::move(file);
    return state;
}

// `why` is meaningful only when nothing is returned; on success it still holds card_changed.
std::optional<unique_fd> recorder_card::OpenSameCard(card_write_result& why,
                                                     opened_file* settingsFile) const {
    why = card_write_result::card_changed;
    if (!m_rootFound)
        return std::nullopt;
    unique_fd dir = OpenFolder(m_root);
    struct stat st {};
    // Both numbers are needed, as inode numbers are unique only within one device. After an
    // unmount the path may still open, but as the bare mount folder, which differs here.
    if (!dir.valid() || ::fstat(dir.get(), &st) != 0 || st.st_dev != m_rootDevice ||
        st.st_ino != m_rootInode)
        return std::nullopt;
    // Another card in the same reader can show the same device and inode numbers; the settings
    // file then tells the two apart.
    if (!(LookAt(dir.get(), settingsFile) == m_state))
        return std::nullopt;
    return dir;
}

card_write_result recorder_card::WriteSettings(const setup_settings& settings) {
    using kind = settings_file_state::kind;
    if (m_state.what == kind::unusable)
        return card_write_result::unusable_path;
    if (m_state.what == kind::unreadable)
        return card_write_result::unreadable;
    card_write_result why;
    opened_file file;
    // The file is kept only when there was one to overwrite; otherwise it is created below.
    const auto dir = OpenSameCard(why, m_state.what == kind::regular ? &file : nullptr);
    if (!dir)
        return why;
    const auto bytes = EncodeSetupFile(settings);
    if (m_state.what == kind::regular) {
        if (file.status != open_status::opened)
            return FromOpenStatus(file.status);
        // Close is called explicitly because the destructor ignores the error by which close may
        // report lost data.
        if (!OverwriteInPlace(file.fd.get(), file.size, bytes) || !file.fd.Close())
            return card_write_result::failed;
    } else if (!CreateExclusive(dir->get(), kSetupFileName, bytes)) {
        // Creation is exclusive, so a file that appeared after the comparison is not overwritten
        // but makes the write fail.
        return card_write_result::failed;
    }
    // The file now holds what was written: later writes compare against that.
    m_state = LookAt(dir->get(), nullptr);
    // Reached only after a complete write, so a failed one leaves the previous record in place.
    m_settings = settings;
    return card_write_result::written;
}

// The settings file is compared here too, though another file is written, because it is part of
// how the card is recognised.
card_write_result recorder_card::WriteCommandFile(const char* name, const std::uint8_t* bytes,
                                                  std::size_t size) {
    card_write_result why;
    const auto dir = OpenSameCard(why, nullptr);
    if (!dir)
        return why;
    const std::span<const std::uint8_t> content(bytes, size);
    opened_file file = OpenInFolder(dir->get(), name, true);
    switch (file.status) {
        case open_status::absent:
            return CreateExclusive(dir->get(), name, content) ? card_write_result::written
                                                              : card_write_result::failed;
        case open_status::opened:
            // An earlier request of the same kind that the recorder has not taken yet: replaced.
            return OverwriteInPlace(file.fd.get(), file.size, content) && file.fd.Close()
                       ? card_write_result::written
                       : card_write_result::failed;
        default:
            return FromOpenStatus(file.status);
    }
}

card_write_result recorder_card::WriteClock(const local_clock_time& time) {
    const auto bytes = EncodeClockFile(time);
    // A time that cannot be encoded is refused before the card is touched.
    if (!bytes)
        return card_write_result::bad_clock;
    return WriteCommandFile(kClockFileName, bytes->data(), bytes->size());
}

card_write_result recorder_card::WriteFormat() {
    const auto bytes = EncodeFormatFile();
    return WriteCommandFile(kFormatFileName, bytes.data(), bytes.size());
}

}  // namespace zeb
