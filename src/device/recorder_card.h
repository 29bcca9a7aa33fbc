#pragma once
// One recorder card as the setup dialog found it: the folder it is mounted at, what its
// SETUP.CPD held then, and the writes of the settings and of the two command files.
//
// Writes go only to the card that was looked at: the root folder must still be the same folder
// (device and inode) and its SETUP.CPD must still hold what was read (or still be absent),
// otherwise nothing is written. Every write is checked to the last byte, synced, and reported.
// Not thread-safe; the dialog uses it from the user-interface thread.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/card_file_io.h"
#include "device/setup_settings.h"

namespace zeb {

enum class card_write_result {
    written,
    card_changed,   // the card is gone, exchanged, or its SETUP.CPD changed since it was read
    unusable_path,  // the file's name is taken by a link, FIFO or folder
    failed,         // the card refused the write (full, write-protected, I/O error)
    bad_clock,      // the computer's time cannot be sent (before 2000 or past 2255)
    unreadable,     // SETUP.CPD could not be read when the card was looked at: not replaced
};

// What a name in the card's root turned out to be, as a user is told of it.
enum class card_entry_kind { absent, file, link, fifo, folder, other, unreadable };

struct card_entry {
    card_entry_kind kind = card_entry_kind::absent;
    int error = 0;  // errno of the failed read, for unreadable
    bool operator==(const card_entry&) const = default;
};

// What is at `path` now, without following a link or opening anything (unreadable is not
// detected here).
card_entry_kind EntryKindAt(const std::string& path);

// Reads `path` as a settings file into `settings`. False, leaving `settings` as it was, when the
// path is absent, cannot be read, or is a link, FIFO or folder (those count as no file).
bool ReadSetupFile(const std::string& path, setup_settings& settings);

class recorder_card {
  public:
    // Looks at the card mounted at the folder `root` and reads its SETUP.CPD.
    explicit recorder_card(std::string root);

    const std::string& root() const { return m_root; }
    // The root's path + name: the file as the user is told of it.
    std::string PathOf(const char* name) const;
    // The settings read from the card, or nothing when it had no usable SETUP.CPD.
    const std::optional<setup_settings>& settings() const { return m_settings; }
    // What SETUP.CPD was when the card was looked at (absent also when the root was not found).
    card_entry settings_entry() const { return m_entry; }

    // SETUP.CPD := `settings` (2048 bytes, overwritten in place or created anew).
    card_write_result WriteSettings(const setup_settings& settings);
    // CPD_TIME.CPD := `time`.
    card_write_result WriteClock(const local_clock_time& time);
    // CPD_FORMAT.CPD.
    card_write_result WriteFormat();

  private:
    // What SETUP.CPD was when last looked at.
    struct settings_file_state {
        enum class kind { absent, regular, unusable, unreadable };
        kind what = kind::absent;
        std::int64_t size = 0;
        std::vector<std::uint8_t> head;  // the first bytes of a regular file (kCompareLimit)
        // No inode: FAT file systems number a file anew whenever it is loaded again.
        mode_t type = 0;
        bool operator==(const settings_file_state&) const = default;
    };

    // The state of SETUP.CPD in the folder `rootFd`; with `keep`, the file opened for writing
    // stays open there; with `error`, the errno of a failed open or read.
    static settings_file_state LookAt(int rootFd, opened_file* keep, int* error = nullptr);
    // The open root folder when it is still the one looked at and its settings file is unchanged
    // (kept open for writing in `settingsFile` when given); otherwise nothing, with the reason.
    std::optional<unique_fd> OpenSameCard(card_write_result& why, opened_file* settingsFile) const;
    card_write_result WriteCommandFile(const char* name, const std::uint8_t* bytes,
                                       std::size_t size);

    std::string m_root;
    bool m_rootFound = false;
    dev_t m_rootDevice = 0;
    ino_t m_rootInode = 0;
    settings_file_state m_state;
    card_entry m_entry;
    std::optional<setup_settings> m_settings;
};

}  // namespace zeb
