// One verified copy: what is refused, what is kept, and that a target is only replaced by a
// complete copy.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/sysmacros.h>

#include "backup_fixtures.h"
#include "export/safe_copy.h"
#include "recfile/safe_write.h"

namespace zeb {
namespace {

using namespace testing;

QString Q(const fs::path& p) {
    return QString::fromStdString(p.string());
}

// The source has no execute permission and the older target has other contents, so bytes and mode
// can only match if both come from the source.
TEST(SafeCopy, CopiesBytesAndPermissionsThroughATemporaryFile) {
    scratch_dir dir("copy");
    std::string bytes;
    // The 17 extra bytes make the last chunk a short one. The pattern repeats every 251 bytes (0,
    // 131, 11, ...), which does not line up with chunks sized in powers of two, so a chunk lost,
    // repeated or swapped changes the result.
    for (int i = 0; i < 3 * (1 << 20) + 17; ++i)  // over several read chunks
        bytes.push_back(char(i * 131 % 251));
    WriteBytes(dir.path() / "source", bytes);
    fs::permissions(dir.path() / "source", fs::perms(0640));
    WriteBytes(dir.path() / "target", "old");

    const copy_result result = CopyFileSafely(Q(dir.path() / "source"), Q(dir.path() / "target"),
                                              overwrite_policy::replace);
    EXPECT_EQ(result.status, copy_status::copied);
    EXPECT_EQ(ReadBytes(dir.path() / "target"), bytes);
    EXPECT_EQ(fs::status(dir.path() / "target").permissions(), fs::perms(0640));
    // A temporary file left behind would be a third name here.
    EXPECT_EQ(Names(FolderContents(dir.path())), (std::set<std::string>{"source", "target"}));

    // The last argument asks for an executable copy: the source is still 0640, so the execute
    // permission cannot come from it.
    EXPECT_TRUE(CopyFileSafely(Q(dir.path() / "source"), Q(dir.path() / "program"),
                               overwrite_policy::replace, true)
                    .ok());
    EXPECT_TRUE(IsExecutable(dir.path() / "program"));
}

// With no bytes to read there is nothing to write, yet the older target must still be replaced and
// not keep its contents.
TEST(SafeCopy, EmptySourceGivesAnEmptyCopy) {
    scratch_dir dir("empty");
    WriteBytes(dir.path() / "source", "");
    WriteBytes(dir.path() / "target", "old");
    EXPECT_TRUE(CopyFileSafely(Q(dir.path() / "source"), Q(dir.path() / "target"),
                               overwrite_policy::replace)
                    .ok());
    EXPECT_EQ(ReadBytes(dir.path() / "target"), "");
}

TEST(SafeCopy, RefusalsLeaveTheTargetAndNoTemporaryFile) {
    scratch_dir dir("refuse");
    const fs::path source = dir.path() / "source";
    WriteBytes(source, "the recording");
    // A hard link is the same file under another name, so comparing paths would not reveal it;
    // replacing it would mean copying a file onto itself.
    fs::create_hard_link(source, dir.path() / "hard link");
    fs::create_symlink(source, dir.path() / "symbolic link");
    ::mkfifo((dir.path() / "fifo").c_str(), 0600);
    fs::create_directory(dir.path() / "folder");
    WriteBytes(dir.path() / "existing", "kept");

    // error is the errno value expected with the status, and 0 where the refusal is a decision and
    // not a failed operation.
    struct refusal {
        const char* what;
        fs::path from;
        fs::path to;
        overwrite_policy policy;
        copy_status status;
        int error;
    };
    // The first three rows allow replacing and are still refused, since source and target are one
    // file. EINVAL marks a source that exists but is no regular file, ENOENT a missing source or
    // target folder, and EISDIR a target that is a folder.
    const refusal cases[] = {
        {"onto itself", source, source, overwrite_policy::replace, copy_status::same_file, 0},
        {"onto a hard link of itself", source, dir.path() / "hard link", overwrite_policy::replace,
         copy_status::same_file, 0},
        {"onto a link to itself", source, dir.path() / "symbolic link", overwrite_policy::replace,
         copy_status::same_file, 0},
        {"over a file to keep", source, dir.path() / "existing", overwrite_policy::keep_existing,
         copy_status::kept_existing, 0},
        {"a missing source", dir.path() / "missing", dir.path() / "new", overwrite_policy::replace,
         copy_status::read_failed, ENOENT},
        {"a FIFO (no writer: must not wait)", dir.path() / "fifo", dir.path() / "new",
         overwrite_policy::replace, copy_status::read_failed, EINVAL},
        {"a folder", dir.path() / "folder", dir.path() / "new", overwrite_policy::replace,
         copy_status::read_failed, EINVAL},
        {"into a missing folder", source, dir.path() / "missing" / "new", overwrite_policy::replace,
         copy_status::write_failed, ENOENT},
        {"over a folder", source, dir.path() / "folder", overwrite_policy::replace,
         copy_status::write_failed, EISDIR},
    };
    // One snapshot serves every row, because none of them may change the folder.
    const auto before = FolderContents(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Opening a FIFO for reading normally blocks until a writer appears, so a copy that did
        // this would hang the test instead of failing it.
        const copy_result result = CopyFileSafely(Q(c.from), Q(c.to), c.policy);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(FolderContents(dir.path()), before);
    }
}

// A link at the target's name: the file it leads to is replaced, the link stays. A FIFO or a
// device there is neither written into nor replaced.
TEST(SafeCopy, ALinkIsFollowedAndASpecialFileRefused) {
    scratch_dir dir("special");
    const fs::path source = dir.path() / "source";
    WriteBytes(source, "the recording");
    fs::create_directory(dir.path() / "real");
    WriteBytes(dir.path() / "real" / "old copy", "old");
    // The link's text is relative, so it is resolved from the folder that holds the link and not
    // from the working directory.
    fs::create_symlink("real/old copy", dir.path() / "link");
    ASSERT_TRUE(CopyFileSafely(Q(source), Q(dir.path() / "link"), overwrite_policy::replace).ok());
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
    EXPECT_EQ(ReadBytes(dir.path() / "real" / "old copy"), "the recording");
    // The real file's folder is checked as well, because a temporary file could have been left
    // there and not beside the link.
    EXPECT_EQ(Names(FolderContents(dir.path() / "real")), std::set<std::string>{"old copy"});

    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    // The kind of file has to be judged at the end of the link: the link itself would look like
    // the one followed above.
    fs::create_symlink("fifo", dir.path() / "link to fifo");
    // The outcome is kept and not asserted, so a run without the needed rights skips the device
    // and still checks the other two names.
    const bool device = ::mknod((dir.path() / "device").c_str(), S_IFCHR | 0600, makedev(1, 3)) ==
                        0;  // the null device's numbers
    // Taken after the special files are made, so that they belong to the state that must not
    // change.
    const auto before = FolderContents(dir.path());
    for (const char* name : {"fifo", "link to fifo", "device"}) {
        SCOPED_TRACE(name);
        if (std::string(name) == "device" && !device)
            continue;  // mknod needs root
        const copy_result result =
            CopyFileSafely(Q(source), Q(dir.path() / name), overwrite_policy::replace);
        EXPECT_EQ(result.status, copy_status::unusable_target);
        EXPECT_EQ(FolderContents(dir.path()), before);
    }
    EXPECT_TRUE(fs::is_fifo(dir.path() / "fifo"));
}

// The copy is read back before it replaces anything: bytes that reach the medium other than they
// were written (injected here by a write that changes one byte) make the copy fail as unverified,
// with the older target kept and no temporary file left.
ssize_t WriteOneByteWrong(int fd, const void* data, size_t size) {
    // One bit of the middle byte is flipped. If the 21 bytes of the source below come in one call,
    // byte 10 changes from 'i' to 'I'. The length stays the same and the real write's result is
    // returned, so the copier sees an ordinary successful write and can notice the change only by
    // reading back.
    std::string changed(static_cast<const char*>(data), size);
    changed[size / 2] = char(changed[size / 2] ^ 0x20);
    return ::write(fd, changed.data(), size);
}

TEST(SafeCopy, ACopyThatReadsBackWrongReplacesNothing) {
    scratch_dir dir("verify");
    WriteBytes(dir.path() / "source", "the recording's bytes");
    WriteBytes(dir.path() / "target", "older copy");
    const auto before = FolderContents(dir.path());
    // Starts from the real calls and swaps only the write, so every other step of the copy works
    // as usual.
    write_calls calls = system_write_calls();
    calls.write = WriteOneByteWrong;
    copy_result result;
    {
        // The block limits the changed write to the copy itself; the result is declared outside so
        // that it can be checked afterwards.
        const scoped_write_calls injected(calls);
        result = CopyFileSafely(Q(dir.path() / "source"), Q(dir.path() / "target"),
                                overwrite_policy::replace);
    }
    EXPECT_EQ(result.status, copy_status::verify_failed);
    // The snapshot must match in full: the older target is still there and no unverified temporary
    // file lies beside it.
    EXPECT_EQ(FolderContents(dir.path()), before);
}

}  // namespace
}  // namespace zeb
