// Writing the settings and command files into a card folder: exactly the expected files and
// bytes, in place where a file exists, nothing on a card that was exchanged or changed, nothing
// through links, FIFOs or folders, and a reported failure with nothing partial on a full card.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "card_folder.h"
#include "common/file_size_limit.h"
#include "device/recorder_card.h"
#include "recfile/safe_write.h"

namespace zeb {
namespace {

using test::bytes;
using test::card_folder;
using test::Padded;
using files = std::map<std::string, bytes>;

const local_clock_time kSomeTime{2009, 3, 7, 14, 5, 9};
const bytes kSomeTimeFile = {0x01, 0x00, 0xFE, 0xFF, 0x05, 0,    0,    0,    0,    0,    0,
                             0,    0,    0,    0,    0,    0x09, 0x03, 0x07, 0x0E, 0x05, 0x09};

setup_settings OddSettings() {
    setup_settings s = FactorySettings(2);
    s.quality = 3;
    s.frameRate = 15;
    s.sensitivityZ = 11;
    s.videoStandard = 1;
    return s;
}

bytes OddSetupFile() {
    bytes b = test::FactorySetupFile(0x02);
    b[21] = 3;
    b[22] = 15;
    b[25] = 11;
    b[30] = 1;
    return b;
}

ino_t InodeOf(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(RecorderCard, EachCommandLeavesExactlyItsFile) {
    card_folder card;
    ASSERT_TRUE(card.ok());
    recorder_card rc(card.root());
    EXPECT_FALSE(rc.settings());

    EXPECT_EQ(rc.WriteClock(kSomeTime), card_write_result::written);
    EXPECT_EQ(card.Contents(), (files{{"CPD_TIME.CPD", kSomeTimeFile}}));

    EXPECT_EQ(rc.WriteFormat(), card_write_result::written);
    EXPECT_EQ(card.Contents(),
              (files{{"CPD_TIME.CPD", kSomeTimeFile}, {"CPD_FORMAT.CPD", test::FormatFile()}}));

    EXPECT_EQ(rc.WriteSettings(FactorySettings(3)), card_write_result::written);
    EXPECT_EQ(card.Contents(), (files{{"CPD_TIME.CPD", kSomeTimeFile},
                                      {"CPD_FORMAT.CPD", test::FormatFile()},
                                      {"SETUP.CPD", test::FactorySetupFile()}}));

    // The card now holds what this program wrote, so later writes go on to it.
    EXPECT_EQ(rc.WriteSettings(OddSettings()), card_write_result::written);
    EXPECT_EQ(card.Contents()["SETUP.CPD"], OddSetupFile());
    EXPECT_EQ(rc.WriteClock({2010, 1, 2, 3, 4, 5}), card_write_result::written);
    EXPECT_EQ(card.Contents()["CPD_TIME.CPD"][16], 10);
}

TEST(RecorderCard, ReadsTheSettingsFileOfTheCard) {
    card_folder card;
    ASSERT_TRUE(card.ok());
    card.Put("SETUP.CPD", OddSetupFile());
    recorder_card rc(card.root());
    ASSERT_TRUE(rc.settings());
    EXPECT_EQ(*rc.settings(), OddSettings());
    // The root may be given without its trailing separator too.
    EXPECT_EQ(recorder_card(card.path().string()).settings(), OddSettings());
}

TEST(RecorderCard, ExistingFilesAreOverwrittenInPlaceToTheirExactSize) {
    struct overwrite_case {
        const char* name;
        bytes old;
    };
    const overwrite_case cases[] = {
        {"SETUP.CPD", test::FactorySetupFile()},
        {"SETUP.CPD", Padded({1, 2, 3}, 9000)},  // longer: shortened to 2048
        {"SETUP.CPD", Padded({}, 25)},           // shorter: grown to 2048
        {"CPD_TIME.CPD", Padded({7, 7, 7}, 100)},
        {"CPD_FORMAT.CPD", Padded({}, 3)},
    };
    for (const overwrite_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " of " << c.old.size() << " bytes");
        card_folder card;
        ASSERT_TRUE(card.ok());
        card.Put(c.name, c.old);
        const ino_t before = InodeOf(card / c.name);
        recorder_card rc(card.root());
        const std::string name = c.name;
        const card_write_result result = name == "SETUP.CPD"      ? rc.WriteSettings(OddSettings())
                                         : name == "CPD_TIME.CPD" ? rc.WriteClock(kSomeTime)
                                                                  : rc.WriteFormat();
        EXPECT_EQ(result, card_write_result::written);
        const bytes expected = name == "SETUP.CPD"      ? OddSetupFile()
                               : name == "CPD_TIME.CPD" ? kSomeTimeFile
                                                        : test::FormatFile();
        EXPECT_EQ(card.Contents(), (files{{c.name, expected}}));
        EXPECT_EQ(InodeOf(card / c.name), before);
    }
}

// Ways the card can differ at the time of a write from the card that was read.
enum class exchange {
    swapped_for_empty,
    swapped_for_other,
    swapped_for_copy,
    file_changed,
    file_removed,
    file_added,
    card_removed
};

TEST(RecorderCard, AnExchangedOrChangedCardGetsNothing) {
    const exchange kinds[] = {exchange::swapped_for_empty, exchange::swapped_for_other,
                              exchange::swapped_for_copy,  exchange::file_changed,
                              exchange::file_removed,      exchange::file_added,
                              exchange::card_removed};
    for (const exchange kind : kinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        card_folder parent;
        ASSERT_TRUE(parent.ok());
        const auto root = parent / "ZEB K2";
        std::filesystem::create_directory(root);
        if (kind != exchange::file_added)
            card_folder::PutFile(root / "SETUP.CPD", test::FactorySetupFile());
        recorder_card rc(root.string() + "/");

        switch (kind) {
            case exchange::swapped_for_empty:
            case exchange::swapped_for_other:
            case exchange::swapped_for_copy:
                std::filesystem::rename(root, parent / "first card");
                std::filesystem::create_directory(root);
                if (kind == exchange::swapped_for_other)
                    card_folder::PutFile(root / "SETUP.CPD", OddSetupFile());
                if (kind == exchange::swapped_for_copy)
                    card_folder::PutFile(root / "SETUP.CPD", test::FactorySetupFile());
                break;
            case exchange::file_changed:
                card_folder::PutFile(root / "SETUP.CPD", OddSetupFile());
                break;
            case exchange::file_removed:
                std::filesystem::remove(root / "SETUP.CPD");
                break;
            case exchange::file_added:
                card_folder::PutFile(root / "SETUP.CPD", OddSetupFile());
                break;
            case exchange::card_removed:
                std::filesystem::rename(root, parent / "first card");
                break;
        }
        const files before = card_folder::ContentsOf(parent.path());
        const auto beforeRoot =
            std::filesystem::exists(root) ? card_folder::ContentsOf(root) : files{};
        EXPECT_EQ(rc.WriteSettings(OddSettings()), card_write_result::card_changed);
        EXPECT_EQ(rc.WriteClock(kSomeTime), card_write_result::card_changed);
        EXPECT_EQ(rc.WriteFormat(), card_write_result::card_changed);
        EXPECT_EQ(card_folder::ContentsOf(parent.path()), before);
        if (std::filesystem::exists(root)) {
            EXPECT_EQ(card_folder::ContentsOf(root), beforeRoot);
        }
        if (std::filesystem::exists(parent / "first card")) {
            EXPECT_EQ(card_folder::ContentsOf(parent / "first card"),
                      (files{{"SETUP.CPD", test::FactorySetupFile()}}));
        }
    }
}

// What stands at a file's name instead of a regular file.
enum class odd_entry { fifo, link_to_file, dangling_link, folder };

void MakeOddEntry(odd_entry kind, const std::filesystem::path& at,
                  const std::filesystem::path& outsideFile) {
    switch (kind) {
        case odd_entry::fifo:
            ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
            break;
        case odd_entry::link_to_file:
            std::filesystem::create_symlink(outsideFile, at);
            break;
        case odd_entry::dangling_link:
            std::filesystem::create_symlink(outsideFile.string() + ".none", at);
            break;
        case odd_entry::folder:
            std::filesystem::create_directory(at);
            break;
    }
}

TEST(RecorderCard, LinksFifosAndFoldersAreNeitherReadNorWrittenThrough) {
    const odd_entry kinds[] = {odd_entry::fifo, odd_entry::link_to_file, odd_entry::dangling_link,
                               odd_entry::folder};
    for (const char* name : {"SETUP.CPD", "CPD_TIME.CPD", "CPD_FORMAT.CPD"}) {
        for (const odd_entry kind : kinds) {
            SCOPED_TRACE(testing::Message() << name << " kind " << static_cast<int>(kind));
            card_folder outside;
            card_folder card;
            ASSERT_TRUE(outside.ok() && card.ok());
            outside.Put("target", test::FactorySetupFile());
            MakeOddEntry(kind, card / name, outside / "target");
            const files before = card.Contents();

            recorder_card rc(card.root());  // a FIFO here would block a careless open
            EXPECT_FALSE(rc.settings());
            const card_entry_kind seen[] = {card_entry_kind::fifo, card_entry_kind::link,
                                            card_entry_kind::link, card_entry_kind::folder};
            const card_entry_kind expected = seen[static_cast<int>(kind)];
            EXPECT_EQ(EntryKindAt(rc.PathOf(name)), expected);
            EXPECT_EQ(rc.settings_entry().kind,
                      std::string(name) == "SETUP.CPD" ? expected : card_entry_kind::absent);
            const std::string n = name;
            const card_write_result result = n == "SETUP.CPD"      ? rc.WriteSettings(OddSettings())
                                             : n == "CPD_TIME.CPD" ? rc.WriteClock(kSomeTime)
                                                                   : rc.WriteFormat();
            EXPECT_EQ(result, card_write_result::unusable_path);
            EXPECT_EQ(card.Contents(), before);
            EXPECT_EQ(outside.Contents(), (files{{"target", test::FactorySetupFile()}}));
        }
    }
}

TEST(RecorderCard, AnUnreadableSettingsFileCountsAsNoneAndIsNotReplaced) {
    card_folder card;
    ASSERT_TRUE(card.ok());
    ASSERT_EQ(::chmod(card.path().c_str(), 0777), 0);
    card.Put("SETUP.CPD", OddSetupFile());
    ASSERT_EQ(::chmod((card / "SETUP.CPD").c_str(), 0), 0);
    // Permissions do not stop root: the card is looked at by an ordinary user in a child.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 &&
            (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(100);
        recorder_card rc(card.root());
        setup_settings s;
        const bool read = ReadSetupFile((card / "SETUP.CPD").string(), s);
        const card_write_result written = rc.WriteSettings(FactorySettings(3));
        const card_entry told = rc.settings_entry();
        ::_exit((rc.settings() ? 1 : 0) | (read ? 2 : 0) |
                (written == card_write_result::unreadable ? 0 : 4) |
                (told == card_entry{card_entry_kind::unreadable, EACCES} ? 0 : 8));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(::chmod((card / "SETUP.CPD").c_str(), 0644), 0);
    EXPECT_EQ(card.Contents(), (files{{"SETUP.CPD", OddSetupFile()}}));
}

TEST(ReadSetupFile, ReadsOnlyRegularFiles) {
    card_folder outside;
    card_folder card;
    ASSERT_TRUE(outside.ok() && card.ok());
    outside.Put("target", OddSetupFile());
    const setup_settings untouched;  // all ones

    setup_settings s;
    EXPECT_FALSE(ReadSetupFile((card / "SETUP.CPD").string(), s));
    EXPECT_EQ(s, untouched);

    for (const odd_entry kind : {odd_entry::fifo, odd_entry::link_to_file, odd_entry::folder}) {
        SCOPED_TRACE(static_cast<int>(kind));
        card_folder odd;
        ASSERT_TRUE(odd.ok());
        MakeOddEntry(kind, odd / "SETUP.CPD", outside / "target");
        setup_settings t;
        EXPECT_FALSE(ReadSetupFile((odd / "SETUP.CPD").string(), t));
        EXPECT_EQ(t, untouched);
    }

    card.Put("SETUP.CPD", OddSetupFile());
    EXPECT_TRUE(ReadSetupFile((card / "SETUP.CPD").string(), s));
    EXPECT_EQ(s, OddSettings());
}

// A full card, two ways: a tiny tmpfs filled up (needs the right to mount), or a file-size limit
// in a child process, which makes every write past the limit fail as a full card's would.
enum class full_card { tmpfs, size_limit };

struct full_case {
    const char* what;
    full_card how;
    bool settingsExist;  // SETUP.CPD before the write
    std::size_t oldSize;
    const char* command;  // "settings", "clock" or "format"
    card_write_result expected;
};

// Runs the command on the card at `root` and answers its result; with a size limit, in a child
// process whose file writes end at `limit` bytes.
card_write_result RunCommand(const std::string& root, const char* command, full_card how,
                             rlim_t limit) {
    const auto run = [&] {
        recorder_card rc(root);
        const std::string c = command;
        return c == "settings" ? rc.WriteSettings(OddSettings())
               : c == "clock"  ? rc.WriteClock(kSomeTime)
                               : rc.WriteFormat();
    };
    if (how == full_card::tmpfs)
        return run();
    const int code = test_support::run_with_file_size_limit(limit, [&] {
                         return static_cast<int>(run());
                     }).exit_code;
    if (code < 0 || code >= 100)  // no result: the child did not start, exit or set the limit
        return static_cast<card_write_result>(-1);
    return static_cast<card_write_result>(code);
}

// Mounts a 16 KiB tmpfs on `at` and fills it; false when this process may not mount.
bool MountFullTmpfs(const std::filesystem::path& at, const bytes& settingsBefore) {
    if (::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k,mode=0755") != 0)
        return false;
    if (!settingsBefore.empty())
        card_folder::PutFile(at / "SETUP.CPD", settingsBefore);
    const int fd = ::open((at / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bytes block(4096, 0x55);
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

TEST(RecorderCard, AFullCardReportsFailureAndKeepsNoPartialFile) {
    const full_case cases[] = {
        {"new settings on a full tmpfs", full_card::tmpfs, false, 0, "settings",
         card_write_result::failed},
        {"clock request on a full tmpfs", full_card::tmpfs, false, 0, "clock",
         card_write_result::failed},
        {"format request on a full tmpfs", full_card::tmpfs, false, 0, "format",
         card_write_result::failed},
        // Overwriting in place needs no new room.
        {"settings over a whole old file on a full tmpfs", full_card::tmpfs, true, 2048, "settings",
         card_write_result::written},
        {"new settings past the size limit", full_card::size_limit, false, 0, "settings",
         card_write_result::failed},
        {"short old settings file that cannot grow", full_card::size_limit, true, 24, "settings",
         card_write_result::failed},
        {"clock request past the size limit", full_card::size_limit, false, 0, "clock",
         card_write_result::failed},
    };
    for (const full_case& c : cases) {
        SCOPED_TRACE(c.what);
        card_folder card;
        ASSERT_TRUE(card.ok());
        const bytes old =
            c.settingsExist ? Padded({0x01, 0x00, 0xFE, 0xFF, 0x04}, c.oldSize) : bytes{};
        if (c.how == full_card::tmpfs) {
            if (::geteuid() != 0 || !MountFullTmpfs(card.path(), old)) {
                ::umount(card.path().c_str());
                std::cout << "[  SKIPPED ] " << c.what << ": cannot mount a tmpfs here\n";
                continue;
            }
        } else if (c.settingsExist) {
            card.Put("SETUP.CPD", old);
        }
        files before = card.Contents();
        const card_write_result result =
            RunCommand(card.root(), c.command, c.how, /*limit=*/c.settingsExist ? 1000 : 12);
        files after = card.Contents();
        if (c.how == full_card::tmpfs) {
            EXPECT_EQ(::umount(card.path().c_str()), 0);
        }
        EXPECT_EQ(result, c.expected);
        if (result == card_write_result::written) {
            before["SETUP.CPD"] = OddSetupFile();
            EXPECT_EQ(after, before);
        } else {
            EXPECT_EQ(after, before);  // the old file as it was, no new file
        }
    }
}

// Failures the card reports on one call, injected through the writers' system calls: the n-th
// pwrite or fsync from now (counted from 1) fails with EIO, the others go through.
struct injected_failure {
    int pwriteCall = 0;
    int fsyncCall = 0;
};
injected_failure g_failure;
int g_pwrites = 0;
int g_fsyncs = 0;

ssize_t CountedPwrite(int fd, const void* data, std::size_t size, off_t at) {
    if (++g_pwrites == g_failure.pwriteCall) {
        errno = EIO;
        return -1;
    }
    return ::pwrite(fd, data, size, at);
}

int CountedFsync(int fd) {
    if (++g_fsyncs == g_failure.fsyncCall) {
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}

card_write_result RunWithFailure(recorder_card& rc, const char* command, injected_failure f) {
    g_failure = f;
    g_pwrites = g_fsyncs = 0;
    write_calls calls = system_write_calls();
    calls.pwrite = CountedPwrite;
    calls.fsync = CountedFsync;
    const scoped_write_calls injected(calls);
    const std::string c = command;
    return c == "settings" ? rc.WriteSettings(OddSettings())
           : c == "clock"  ? rc.WriteClock(kSomeTime)
                           : rc.WriteFormat();
}

// A short SETUP.CPD is grown by writing its new tail first, then its start. When the second write
// fails, the old length comes back: the card keeps the old file, not the old start with a new
// tail, so the dialog's next try is not refused as a changed card.
TEST(RecorderCard, AFailedOverwriteOfTheStartLeavesTheOldFile) {
    card_folder card;
    ASSERT_TRUE(card.ok());
    const bytes old = Padded({0x01, 0x00, 0xFE, 0xFF, 0x04}, 24);
    card.Put("SETUP.CPD", old);
    const files before = card.Contents();
    recorder_card rc(card.root());
    EXPECT_EQ(RunWithFailure(rc, "settings", {.pwriteCall = 2}), card_write_result::failed);
    EXPECT_EQ(card.Contents(), before);
    EXPECT_EQ(rc.WriteSettings(OddSettings()), card_write_result::written);
    EXPECT_EQ(card.Contents(), (files{{"SETUP.CPD", OddSetupFile()}}));
}

// A write is reported only once the card has it: a failed fsync of the file (or of the folder
// that holds a new one) is a failed write, and a file made new is not left behind.
TEST(RecorderCard, AFailedSyncIsAFailedWrite) {
    struct sync_case {
        const char* what;
        const char* command;
        bool exists;  // the file is there before (overwritten in place) or made new
        int fsyncCall;
    };
    const sync_case cases[] = {
        {"settings in place", "settings", true, 1},
        {"new settings, the file's sync", "settings", false, 1},
        {"new settings, the folder's sync", "settings", false, 2},
        {"clock request in place", "clock", true, 1},
        {"new clock request", "clock", false, 1},
        {"new format request", "format", false, 1},
    };
    for (const sync_case& c : cases) {
        SCOPED_TRACE(c.what);
        card_folder card;
        ASSERT_TRUE(card.ok());
        const std::string command = c.command;
        const char* name = command == "settings" ? "SETUP.CPD"
                           : command == "clock"  ? "CPD_TIME.CPD"
                                                 : "CPD_FORMAT.CPD";
        if (c.exists)
            card.Put(name, Padded({9, 9, 9}, 3000));
        recorder_card rc(card.root());
        EXPECT_EQ(RunWithFailure(rc, c.command, {.fsyncCall = c.fsyncCall}),
                  card_write_result::failed);
        EXPECT_GE(g_fsyncs, c.fsyncCall);
        if (!c.exists) {
            EXPECT_EQ(card.Contents(), files{});
        }
    }
}

}  // namespace
}  // namespace zeb
