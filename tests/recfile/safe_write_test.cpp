// The checked writer of output files: where the bytes end up for each kind of target, what is
// refused and left as it was, what a failed write or a signal leaves behind (nothing).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "common/temp_folder.h"
#include "recfile/safe_write.h"

namespace zeb {
namespace {

namespace fs = std::filesystem;

// Checks the writer from outside, by what a temporary folder holds afterwards. The folder is
// turned into a map from entry names to bytes or kinds; the first test compares it with an
// expected map, the others with a snapshot taken before the writer ran, so a leftover file shows
// up as an extra entry. Each write goes through open, write and commit in that order. Failures are
// injected by swapping system calls that share one countdown, and signals are raised in a forked
// child whose folder the parent then inspects.
class scratch {
  public:
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

    // Every entry: a regular file's bytes, or what else it is ("<link to x>", "<fifo>", ...).
    std::map<std::string, std::string> contents() const {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(m_path)) {
            // The status is that of the entry itself, not of what a link points to. It also keeps
            // FIFOs away from read(), where opening one would wait for a writer.
            const auto st = e.symlink_status();
            std::string& v = out[e.path().filename().string()];
            if (fs::is_symlink(st))
                v = "<link to " + fs::read_symlink(e.path()).string() + ">";
            else if (fs::is_fifo(st))
                v = "<fifo>";
            else if (fs::is_character_file(st))
                v = "<device>";
            else if (fs::is_directory(st))
                v = "<folder>";
            else
                v = read(e.path());
        }
        return out;
    }
    // A file that cannot be opened gives an empty string, just as an empty file does.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void put(const std::string& name, const std::string& bytes) const {
        // The stream is a temporary, so the bytes are flushed and the file closed by the end of
        // this statement, before a test goes on to use it.
        std::ofstream(m_path / name, std::ios::binary) << bytes;
    }

  private:
    test_support::temp_folder m_folder{"zeb_write_"};
    // Must stay declared after m_folder: members are initialised in declaration order, and this
    // one is bound through it.
    const fs::path& m_path = m_folder.path();
};

bool write_and_commit(const std::string& target, const write_options& options,
                      const std::string& bytes, safe_writer& w) {
    // Stops at the first step that fails; w belongs to the caller, who can still ask it for the
    // reason or the target.
    return w.open(target, options) && w.write(bytes.data(), bytes.size()) && w.commit();
}

TEST(SafeWriter, ReplaceWritesTheRealFileAndKeepsLinks) {
    using entries = std::map<std::string, std::string>;
    struct target_case {
        const char* what;
        std::function<void(const scratch&)> make;
        // Covers the top level only. A subfolder appears as "<folder>" whatever it holds, which is
        // why the written file is also read by name.
        entries after;
        const char* written;  // the file that holds the new bytes
    };
    const target_case cases[] = {
        {"no file yet", [](const scratch&) {}, {{"out", "new"}}, "out"},
        {"an older file",
         [](const scratch& d) { d.put("out", "older bytes"); },
         {{"out", "new"}},
         "out"},
        {"a link to a file",
         [](const scratch& d) {
             d.put("real", "old");
             fs::create_symlink("real", d / "out");
         },
         {{"out", "<link to real>"}, {"real", "new"}},
         "real"},
        {"a chain of links into a subfolder",
         [](const scratch& d) {
             fs::create_directory(d / "sub");
             d.put("sub/real", "old");
             fs::create_symlink("sub/mid", d / "out");
             // A relative link is resolved from the folder that holds it, so "real" here means
             // sub/real, not a file beside "out".
             fs::create_symlink("real", d / "sub/mid");
         },
         {{"out", "<link to sub/mid>"}, {"sub", "<folder>"}},
         "sub/real"},
        {"a dangling link",
         [](const scratch& d) { fs::create_symlink("later", d / "out"); },
         {{"out", "<link to later>"}, {"later", "new"}},
         "later"},
    };
    for (const target_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch dir;
        c.make(dir);
        safe_writer w;
        ASSERT_TRUE(write_and_commit(dir / "out", {}, "new", w)) << w.reason();
        EXPECT_EQ(dir.contents(), c.after);
        EXPECT_EQ(scratch::read(dir / c.written), "new");
        // The reported target is the file at the end of the links, not the link that was passed
        // in.
        EXPECT_EQ(w.target(), dir / c.written);
    }
}

// Nothing is written into or put in place of what is not a regular file, and nothing is made.
TEST(SafeWriter, RefusesTargetsThatAreNotRegularFiles) {
    struct refusal {
        const char* what;
        write_mode mode;
        std::function<bool(const scratch&)> make;  // false: cannot be made here
        int error;
    };
    const refusal cases[] = {
        {"a FIFO", write_mode::replace,
         [](const scratch& d) { return ::mkfifo((d / "out").c_str(), 0600) == 0; },
         safe_writer::not_regular_file},
        {"a link to a FIFO", write_mode::replace,
         [](const scratch& d) {
             fs::create_symlink("fifo", d / "out");
             return ::mkfifo((d / "fifo").c_str(), 0600) == 0;
         },
         safe_writer::not_regular_file},
        {"a character device (the null device's numbers)", write_mode::replace,
         [](const scratch& d) {
             // Making a device node usually needs privileges; without them the case is skipped,
             // not failed.
             return ::mknod((d / "out").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
         },
         safe_writer::not_regular_file},
        {"a folder", write_mode::replace,
         [](const scratch& d) { return fs::create_directory(d / "out"); }, EISDIR},
        {"a link to a folder", write_mode::replace,
         [](const scratch& d) {
             fs::create_symlink("sub", d / "out");
             return fs::create_directory(d / "sub");
         },
         EISDIR},
        {"an existing file, made new", write_mode::create_new,
         [](const scratch& d) {
             d.put("out", "kept");
             return true;
         },
         EEXIST},
        {"a dangling link, made new", write_mode::create_new,
         [](const scratch& d) {
             // The link itself counts as existing although its target does not. Had the writer
             // followed it, "elsewhere" would appear in the folder.
             fs::create_symlink("elsewhere", d / "out");
             return true;
         },
         EEXIST},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.what);
        scratch dir;
        if (!c.make(dir)) {
            std::cout << "[  SKIPPED ] " << c.what << ": cannot be made here\n";
            continue;
        }
        const auto before = dir.contents();
        safe_writer w;
        write_options options;
        options.mode = c.mode;
        EXPECT_FALSE(w.open(dir / "out", options));
        EXPECT_EQ(w.error(), c.error) << w.reason();
        // A commit after a refused open has to fail too, and the listing is compared only after
        // it.
        EXPECT_FALSE(w.commit());
        EXPECT_EQ(dir.contents(), before);
    }
}

// An injected failure of the n-th call of one kind (write, fsync) fails the file and leaves the
// target as it was, with no temporary or new file left behind.
int g_calls_left = 0;
// The countdown is lowered before the test: starting at 1, the first call passes (0) and the
// second fails (-1). It stays negative, so later calls fail as well.
ssize_t failing_write(int fd, const void* p, size_t n) {
    if (--g_calls_left < 0) {
        errno = EIO;
        return -1;
    }
    return ::write(fd, p, n);
}
// Shares the countdown with failing_write; a case installs only one of the two, so only calls of
// that kind are counted.
int failing_fsync(int fd) {
    if (--g_calls_left < 0) {
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}

TEST(SafeWriter, AFailedWriteOrSyncLeavesNothing) {
    struct failure_case {
        const char* what;
        write_mode mode;
        bool failing_sync;
    };
    const failure_case cases[] = {
        {"replace, write fails", write_mode::replace, false},
        {"replace, sync fails", write_mode::replace, true},
        {"create_new, write fails", write_mode::create_new, false},
        {"create_new, sync fails", write_mode::create_new, true},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch dir;
        // create_new starts from an empty folder, since an existing "out" would be refused at
        // open.
        if (c.mode == write_mode::replace)
            dir.put("out", "old");
        const auto before = dir.contents();
        write_calls calls = system_write_calls();
        if (c.failing_sync)
            calls.fsync = failing_fsync;
        else
            calls.write = failing_write;
        // 0 makes the very first fsync fail; 1 lets one write through, so the failure comes when a
        // file is already partly written.
        g_calls_left = c.failing_sync ? 0 : 1;
        safe_writer w;
        write_options options;
        options.mode = c.mode;
        // Asks for syncing, without which the injected fsync might not be reached.
        options.sync = sync_mode::all;
        {
            const scoped_write_calls injected(calls);
            ASSERT_TRUE(w.open(dir / "out", options));
            const bool first = w.write("abc", 3);
            const bool second = w.write("def", 3);
            // With a failing sync both writes succeed and only commit reports the error; with a
            // failing write one of the two must already return false.
            EXPECT_EQ(first && second, c.failing_sync);
            EXPECT_FALSE(w.commit());
        }
        EXPECT_EQ(w.error(), EIO);
        // w is still alive here, so the clean-up must have happened by the failed commit and
        // cannot be left to the destructor.
        EXPECT_EQ(dir.contents(), before);
    }
}

// A process ended by SIGINT or SIGTERM while writing leaves neither its temporary file nor its
// new file, and still ends by that signal.
TEST(SafeWriter, ASignalRemovesUnfinishedFiles) {
    for (const int sig : {SIGINT, SIGTERM}) {
        for (const write_mode mode : {write_mode::replace, write_mode::create_new}) {
            SCOPED_TRACE(testing::Message() << "signal " << sig << " mode " << int(mode));
            scratch dir;
            // Replace mode targets this file, create_new makes "new" beside it; in both cases it
            // must survive with its old bytes.
            dir.put("kept", "old");
            const auto before = dir.contents();
            const pid_t child = ::fork();
            if (child == 0) {
                ::signal(sig, SIG_DFL);
                // Comes after the reset to SIG_DFL, which would otherwise discard a handler
                // installed here.
                remove_unfinished_files_on_signals();
                safe_writer w;
                write_options options;
                options.mode = mode;
                // _exit skips destructors, so the child does not remove the folder it shares with
                // the parent. Status 3 means that open or write failed, 4 that the signal did not
                // end the process.
                if (!w.open(dir / (mode == write_mode::replace ? "kept" : "new"), options) ||
                    !w.write("partial", 7))
                    ::_exit(3);
                ::raise(sig);
                ::_exit(4);  // not reached: the signal ends the process
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            // A child that exits normally fails here, and its status, 3 or 4, tells how far it
            // came.
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
            EXPECT_EQ(WTERMSIG(status), sig);
            EXPECT_EQ(dir.contents(), before);
        }
    }
}

}  // namespace
}  // namespace zeb
