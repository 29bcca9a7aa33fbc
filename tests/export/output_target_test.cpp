// Where zeb-cpd export puts its files: never into or in place of a device or FIFO, through a
// link onto the file it names, nothing left behind when interrupted, and the system's reason
// when it fails.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "export/export_test_support.h"

#ifdef ZEB_CPD_PATH

namespace zeb::exporting {
namespace {

namespace fs = std::filesystem;
using testing::shell_quoted;
using testing::temp_folder;

testing::command_result zeb_cpd(const std::string& args) {
    return testing::run_command(shell_quoted(ZEB_CPD_PATH) + " " + args);
}

const char* const kForms[] = {"--avi", "--mkv", "--gpx", "--csv"};

class ExportTargets : public ::testing::Test {
  protected:
    void SetUp() override {
        cpd = testing::make_recording(dir, "r.cpd", gen::simple_plan(2, 5, 5));
        fs::create_directory(dir / "out");
    }
    std::string export_to(const char* form, const std::string& target) const {
        return "export " + shell_quoted(cpd) + " " + form + " " + shell_quoted(target);
    }
    std::vector<std::string> out_names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / "out")) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    temp_folder dir;
    std::string cpd;
};

// A FIFO, a link to one, or a device node (made in the test's folder, with the null device's
// numbers, where mknod is allowed) stays what it was; the export fails and says why.
TEST_F(ExportTargets, aDeviceOrFifoIsNeitherWrittenNorReplaced) {
    ASSERT_EQ(::mkfifo((dir / "out/fifo").c_str(), 0600), 0);
    fs::create_symlink("fifo", dir / "out/link");
    const bool device = ::mknod((dir / "out/device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    const std::vector<std::string> before = out_names();
    for (const char* form : kForms) {
        for (const char* name : {"fifo", "link", "device"}) {
            if (std::string(name) == "device" && !device) {
                continue;  // mknod needs root
            }
            SCOPED_TRACE(std::string(form) + " onto " + name);
            const testing::command_result r =
                zeb_cpd(export_to(form, dir / ("out/" + std::string(name))));
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_NE(r.out.find("not a regular file"), std::string::npos) << r.out;
            EXPECT_EQ(out_names(), before);
        }
    }
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / "out/fifo")));
    EXPECT_TRUE(fs::is_symlink(dir / "out/link"));
    EXPECT_TRUE(!device || fs::is_character_file(fs::symlink_status(dir / "out/device")));
}

// An export onto a link replaces the file the link names, beside which its temporary file was
// made; the link stays.
TEST_F(ExportTargets, aLinkedTargetIsReplacedWhereItPoints) {
    fs::create_directory(dir / "real");
    for (const char* form : kForms) {
        SCOPED_TRACE(form);
        const std::string real = dir / ("real/" + std::string(form + 2));
        ASSERT_TRUE(testing::write_bytes(real, {'o', 'l', 'd'}));
        const std::string link = dir / ("out/" + std::string(form + 2));
        fs::create_symlink(real, link);
        const testing::command_result r = zeb_cpd(export_to(form, link));
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_GT(fs::file_size(real), 3u);
        EXPECT_NE(testing::file_bytes(real), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
    EXPECT_EQ(out_names(), (std::vector<std::string>{"avi", "csv", "gpx", "mkv"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 4);
}

// A failure names the file and gives the system's reason after it.
TEST_F(ExportTargets, failuresGiveTheSystemsReason) {
    ASSERT_EQ(::mkfifo((dir / "fifo.cpd").c_str(), 0600), 0);
    struct reason_case {
        std::string command;
        std::string says;
    };
    const std::string mkv = dir / "out/x.mkv";
    const reason_case cases[] = {
        {shell_quoted(ZEB_CPD_PATH) + " export " + shell_quoted(dir / "missing.cpd") + " --mkv " +
             shell_quoted(mkv),
         "cannot open '" + dir / "missing.cpd" + "': " + std::strerror(ENOENT)},
        {shell_quoted(ZEB_CPD_PATH) + " export " + shell_quoted(dir / "out") + " --csv " +
             shell_quoted(dir / "out/x.csv"),
         "cannot open '" + dir / "out" + "': " + std::strerror(EISDIR)},
        {shell_quoted(ZEB_CPD_PATH) + " export " + shell_quoted(dir / "fifo.cpd") + " --gpx " +
             shell_quoted(dir / "out/x.gpx"),
         "cannot open '" + dir / "fifo.cpd" + "': not a regular file"},
        // A file-size limit of 8 KiB makes the Matroska writes fail as a full disk's would.
        {"ulimit -f 16; exec " + shell_quoted(ZEB_CPD_PATH) + " " + export_to("--mkv", mkv),
         "cannot write " + mkv + ": " + std::strerror(EFBIG)},
    };
    for (const reason_case& c : cases) {
        SCOPED_TRACE(c.says);
        const testing::command_result r = testing::run_command("sh -c " + shell_quoted(c.command));
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_EQ(r.out, "zeb-cpd export: " + c.says + "\n");
        EXPECT_EQ(out_names(), std::vector<std::string>{});
    }
}

// Waits until a file whose name ends in ".part" is made in the folder `watch_fd` watches (from
// before the child started); false when the watch fails or the child ends first.
bool wait_for_temporary_file(int watch_fd, pid_t child) {
    alignas(inotify_event) char buf[4096];
    for (;;) {
        pollfd p{watch_fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            const ssize_t n = ::read(watch_fd, buf, sizeof buf);
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                if (e->len > 0 && std::string(e->name).ends_with(".part")) {
                    return true;
                }
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        siginfo_t info{};
        if (::waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid == child) {
            return false;  // ended (or gone) without a temporary file seen
        }
    }
}

// Ctrl-C or a kill in the middle of an export leaves neither the temporary file nor an output.
TEST(ExportInterrupted, leavesNoTemporaryFile) {
    temp_folder dir;
    std::string error;
    const std::string cpd = dir / "big.cpd";
    ASSERT_TRUE(gen::write_large_recording(cpd, int64_t(160) << 20, false, &error)) << error;
    fs::create_directory(dir / "out");
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, (dir / "out").c_str(), IN_CREATE), 0);
        const std::string avi = dir / "out/big.avi";
        const std::string mkv = dir / "out/big.mkv";
        const pid_t child = ::fork();
        if (child == 0) {
            ::signal(sig, SIG_DFL);
            ::execl(ZEB_CPD_PATH, "zeb-cpd", "export", cpd.c_str(), "--avi", avi.c_str(), "--mkv",
                    mkv.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(child, 0);
        const bool seen = wait_for_temporary_file(watch, child);
        ::close(watch);
        ::kill(child, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(seen) << "no temporary file was made";
        ASSERT_TRUE(WIFSIGNALED(status)) << "the export ended before it was interrupted";
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_TRUE(fs::is_empty(dir / "out"));
    }
}

}  // namespace
}  // namespace zeb::exporting

#endif
