// One verified copy: what is refused, what is kept, and that a target is only replaced by a
// complete copy.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "backup_fixtures.h"
#include "export/safe_copy.h"

namespace zeb {
namespace {

using namespace testing;

QString Q(const fs::path& p) {
    return QString::fromStdString(p.string());
}

TEST(SafeCopy, CopiesBytesAndPermissionsThroughATemporaryFile) {
    scratch_dir dir("copy");
    std::string bytes;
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
    EXPECT_EQ(Names(FolderContents(dir.path())), (std::set<std::string>{"source", "target"}));

    EXPECT_TRUE(CopyFileSafely(Q(dir.path() / "source"), Q(dir.path() / "program"),
                               overwrite_policy::replace, true)
                    .ok());
    EXPECT_TRUE(IsExecutable(dir.path() / "program"));
}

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
    fs::create_hard_link(source, dir.path() / "hard link");
    fs::create_symlink(source, dir.path() / "symbolic link");
    ::mkfifo((dir.path() / "fifo").c_str(), 0600);
    fs::create_directory(dir.path() / "folder");
    WriteBytes(dir.path() / "existing", "kept");

    struct refusal {
        const char* what;
        fs::path from;
        fs::path to;
        overwrite_policy policy;
        copy_status status;
        int error;
    };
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
    const auto before = FolderContents(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const copy_result result = CopyFileSafely(Q(c.from), Q(c.to), c.policy);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(FolderContents(dir.path()), before);
    }
}

}  // namespace
}  // namespace zeb
