/*
 * Checks the searches for the first, the last and the nearest index record on recordings assembled
 * in memory, written to a temporary file and opened through FileIO. Fixture tests call use()
 * before searching, because it sets the file and size that the searches are given. Results are
 * absolute file offsets with -1 for nothing found, and the expected numbers follow from sectors of
 * 2048 bytes. The tests at the end use large sparse files and FileIO's read counters to bound how
 * much a search reads and how soon a cancel takes effect.
 */
#include "recfile/index_locator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <limits>

#include "recfile/cpd_fixture.h"

namespace zeb {
namespace {

using test::cpd_bytes;

// The two dates differ only in the seconds, 5 against 7, so a matching stamp proves which group's
// header was read.
const uint8_t kDateA[6] = {25, 6, 14, 8, 30, 5};
const uint8_t kDateC[6] = {25, 6, 14, 8, 30, 7};

class IndexLocatorTest : public ::testing::Test {
  protected:
    // Writes the bytes and opens them.
    void use(const cpd_bytes& b) {
        ASSERT_TRUE(m_tmp.write(b.bytes));
        ASSERT_TRUE(m_file.open(m_tmp.path()));
        m_size = m_file.size();
    }
    // sound@0 | A@8192 | sound@10240 | B@18432 | garbage sector@20480 | C@22528 | 2 garbage sectors
    cpd_bytes recording() {
        // Sound takes 32 + 8000 bytes, padded to 8192. Group A is 128 + 316 + 116 = 560 bytes,
        // padded to one sector, so the next sound starts at 10240 and B at 18432. With the
        // trailing garbage the file is 28672 bytes long.
        cpd_bytes b;
        b.sound(1000).index(30, 1000, "", kDateA).frame(true, 300).frame(false, 100).pad();
        b.sound(2000).index(30, 2000).frame(true, 300).pad().garbage(2048);
        b.index(30, 3000, "", kDateC).frame(true, 200).pad().garbage(4096);
        return b;
    }
    test::temp_file m_tmp;
    FileIO m_file;
    int64_t m_size = 0;
};

TEST_F(IndexLocatorTest, FirstAndLastOfARecording) {
    use(recording());
    index_location first = locate_first_index(m_file, m_size);
    EXPECT_EQ(first.offset, 8192);  // the sound record at offset 0 is stepped over
    EXPECT_EQ(first.stamp, pack_stamp(kDateA));
    index_location last = locate_last_index(m_file, m_size);
    EXPECT_EQ(last.offset, 22528);  // trailing garbage skipped sector by sector
    EXPECT_EQ(last.stamp, pack_stamp(kDateC));
}

TEST_F(IndexLocatorTest, FirstIsFoundPastGarbageSectors) {
    cpd_bytes b;
    b.garbage(2048).garbage(2048).index(30, 0, "", kDateC).frame(true, 10).pad();
    use(b);
    index_location first = locate_first_index(m_file, m_size);
    EXPECT_EQ(first.offset, 4096);
    EXPECT_EQ(first.stamp, pack_stamp(kDateC));
}

TEST_F(IndexLocatorTest, NoIndexRecordGivesNothing) {
    cpd_bytes b;
    // The file holds 8192 bytes of sound and 5000 of garbage, so offset 6000 below lies inside the
    // sound record and the search has to run back to the start of the file.
    b.sound(0).garbage(5000);
    use(b);
    for (index_location loc :
         {locate_first_index(m_file, m_size), locate_last_index(m_file, m_size)}) {
        EXPECT_EQ(loc.offset, -1);
        EXPECT_EQ(loc.stamp, 0u);
    }
    EXPECT_EQ(find_index_at_or_before(m_file, m_size, 6000), -1);
}

TEST_F(IndexLocatorTest, EmptyAndTinyFilesGiveNothing) {
    cpd_bytes b;
    b.index(30, 0).cut(100);  // a marker, but not a whole header
    use(b);
    EXPECT_EQ(locate_first_index(m_file, m_size).offset, -1);
    EXPECT_EQ(locate_last_index(m_file, m_size).offset, -1);
    // The size passed in is the limit, not the real length: the file still holds 100 bytes here,
    // but a size of 0 means there is nothing to look at.
    EXPECT_EQ(locate_first_index(m_file, 0).offset, -1);
    EXPECT_EQ(find_index_at_or_before(m_file, 0, 0), -1);
    EXPECT_EQ(find_index_before(m_file, 0, 5000), -1);
}

TEST_F(IndexLocatorTest, LastSkipsAnIndexWithNoFrameAfterIt) {
    // The index records start at 0, 2048 and 4096. Searching from the end, the one at 4096 has no
    // bytes after it and the one at 2048 has only padding, so both are passed over.
    cpd_bytes b;
    b.index(30, 0, "", kDateA).frame(true, 10).pad();
    b.index(30, 1000, "", kDateC).pad();  // followed by padding, not a frame
    b.index(30, 2000, "", kDateC);        // at the very end of the file
    use(b);
    index_location last = locate_last_index(m_file, m_size);
    EXPECT_EQ(last.offset, 0);  // a recording of one group without sound starts at 0
    EXPECT_EQ(last.stamp, pack_stamp(kDateA));
}

TEST_F(IndexLocatorTest, FrameRateZeroIndexIsNotARecordingBoundary) {
    cpd_bytes b;
    b.index(0, 0, "", kDateC).frame(true, 10).pad();
    b.index(30, 1000, "", kDateA).frame(true, 10).pad();
    b.index(0, 2000, "", kDateC).frame(true, 10).pad();
    use(b);
    EXPECT_EQ(locate_first_index(m_file, m_size).offset, 2048);
    EXPECT_EQ(locate_last_index(m_file, m_size).offset, 2048);
    // Offset 4200 lies in the sector at 4096, whose index record has frame rate 0, so the search
    // goes on back to 2048. Offset 100 has only the record at 0 to offer, which is rejected too.
    EXPECT_EQ(find_index_at_or_before(m_file, m_size, 4200), 2048);
    EXPECT_EQ(find_index_at_or_before(m_file, m_size, 100), -1);
}

TEST_F(IndexLocatorTest, IndexAtOrBeforeAnOffset) {
    use(recording());
    struct row {
        int64_t offset, expected;
    };
    // The rows sit on both sides of each boundary: an index record counts from its own first byte
    // on, and the garbage from 20480 to 22527 still belongs to the group at 18432.
    for (row r :
         {row{0, -1}, row{8191, -1}, row{8192, 8192}, row{8300, 8192}, row{18431, 8192},
          row{18432, 18432}, row{22527, 18432}, row{22528, 22528}, row{m_size - 1, 22528}}) {
        EXPECT_EQ(find_index_at_or_before(m_file, m_size, r.offset), r.expected) << r.offset;
    }
}

TEST_F(IndexLocatorTest, OffsetsBeyondTheFileStartAtItsLastSector) {
    use(recording());
    // Negative offsets are treated like offsets beyond the end, not like the start of the file.
    // The extreme values show that rounding to a sector must not overflow.
    for (int64_t offset : {m_size, m_size + 1, int64_t(-1), std::numeric_limits<int64_t>::max(),
                           std::numeric_limits<int64_t>::min()}) {
        EXPECT_EQ(find_index_at_or_before(m_file, m_size, offset), 22528) << offset;
        EXPECT_EQ(find_index_before(m_file, m_size, offset), 22528) << offset;
    }
}

TEST_F(IndexLocatorTest, BeyondAFileEndingInsideASector) {
    cpd_bytes b;
    b.index(30, 0).frame(true, 10).pad().index(30, 1000).frame(true, 10).pad();
    b.index(30, 2000).frame(true, 100);  // the last sector, 4096, is partly written
    use(b);
    // The last group is 128 + 16 + 100 = 244 bytes at 4096, so the file ends at 4340 while its
    // sector runs to 6143.
    ASSERT_EQ(m_size % kSectorSize, 244);
    struct row {
        int64_t offset, at_or_before, before;
    };
    // Up to the end of its sector, the last sector is not before the offset; from the next
    // sector on (and for every offset beyond the file) it is.
    for (row r : {row{m_size, 4096, 2048}, row{6143, 4096, 2048}, row{6144, 4096, 4096},
                  row{20000, 4096, 4096}, row{int64_t(-1), 4096, 4096},
                  row{std::numeric_limits<int64_t>::max(), 4096, 4096},
                  row{std::numeric_limits<int64_t>::min(), 4096, 4096}}) {
        EXPECT_EQ(find_index_at_or_before(m_file, m_size, r.offset), r.at_or_before) << r.offset;
        EXPECT_EQ(find_index_before(m_file, m_size, r.offset), r.before) << r.offset;
    }
}

TEST_F(IndexLocatorTest, IndexBeforeAnOffset) {
    use(recording());
    struct row {
        int64_t offset, expected;
    };
    // The sector holding the offset is itself left out. Both 10239 and 8192 lie in the sector of
    // the first index and find nothing, while 10240 is one sector on and finds 8192.
    for (row r : {row{100, -1}, row{8192, -1}, row{10239, -1}, row{10240, 8192}, row{18432, 8192},
                  row{20480, 18432}, row{22528, 18432}, row{22600, 18432}, row{24576, 22528}}) {
        EXPECT_EQ(find_index_before(m_file, m_size, r.offset), r.expected) << r.offset;
    }
}

TEST_F(IndexLocatorTest, IndexAtOffsetZeroIsFound) {
    cpd_bytes b;
    b.index(30, 0).frame(true, 10).pad().index(30, 1000).frame(true, 10).pad();
    use(b);
    // Offset 0 is a valid result, so only -1 may be read as nothing found.
    EXPECT_EQ(find_index_at_or_before(m_file, m_size, 100), 0);
    EXPECT_EQ(find_index_before(m_file, m_size, 2048), 0);
    EXPECT_EQ(find_index_before(m_file, m_size, 2047), -1);
}

// A sparse file of size bytes of zeros holding the given bytes at offset (none when empty).
bool write_sparse(const std::string& path, int64_t size, int64_t offset,
                  const std::vector<uint8_t>& bytes) {
    // Growing the file with ftruncate leaves a hole that reads as zeros, so gigabytes need hardly
    // any disk space or time. A short pwrite counts as failure.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    bool ok = ::ftruncate(fd, size) == 0;
    if (ok && !bytes.empty())
        ok = ::pwrite(fd, bytes.data(), bytes.size(), offset) == ssize_t(bytes.size());
    // Close comes first in the expression so that the descriptor is released even when an earlier
    // step has failed.
    return ::close(fd) == 0 && ok;
}

using search = std::function<index_location(const FileIO&, int64_t, const read_control*)>;
const struct {
    const char* name;
    search run;
} kSearches[] = {
    {"first",
     [](const FileIO& f, int64_t n, const read_control* c) { return locate_first_index(f, n, c); }},
    {"last",
     [](const FileIO& f, int64_t n, const read_control* c) { return locate_last_index(f, n, c); }},
};

TEST(IndexLocatorReads, SearchesReadLongRunsWithoutRecordsOnceInLargeReads) {
    // 64 MiB of zeros, alone or with one group in the middle: each search passes the zeros
    // reading every byte at most once, in reads of megabytes rather than one per sector.
    constexpr int64_t kSize = int64_t(64) << 20;
    constexpr int64_t kMiddle = kSize / 2;
    cpd_bytes group;
    group.index(30, 1000, "", kDateA).frame(true, 300).pad();
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int64_t want;
    } files[] = {{"zeros", {}, -1}, {"group in the middle", group.bytes, kMiddle}};
    for (const auto& f : files) {
        test::temp_file tmp;
        ASSERT_TRUE(write_sparse(tmp.path(), kSize, kMiddle, f.bytes));
        for (const auto& s : kSearches) {
            SCOPED_TRACE(std::string(f.what) + ", " + s.name);
            // A new FileIO for each search starts the read counters at zero.
            FileIO file;
            ASSERT_TRUE(file.open(tmp.path()));
            EXPECT_EQ(s.run(file, kSize, nullptr).offset, f.want);
            EXPECT_LE(file.bytes_read(), uint64_t(kSize));
            // For 64 MiB this allows 64 + 8 = 72 calls; one read per sector would take 32768.
            EXPECT_LE(file.read_calls(), uint64_t(kSize >> 20) + 8);
        }
    }
}

TEST(IndexLocatorReads, CancelFromTheProgressCallbackEndsASearchOfFourGibibytesAtOnce) {
    constexpr int64_t kSize = int64_t(4) << 30;
    test::temp_file tmp;
    ASSERT_TRUE(write_sparse(tmp.path(), kSize, 0, {}));
    for (const auto& s : kSearches) {
        SCOPED_TRACE(s.name);
        FileIO file;
        ASSERT_TRUE(file.open(tmp.path()));
        std::atomic<bool> cancel{false};
        int64_t reported = -1, total = -1;
        read_control control;
        control.cancel = &cancel;
        // The flag is raised from inside the search's own callback, so the first report is also
        // the moment of cancelling, and any further read would show in the counters.
        control.progress = [&](int64_t done, int64_t all) {
            reported = done;
            total = all;
            cancel = true;
        };
        EXPECT_EQ(s.run(file, kSize, &control), index_location{});
        EXPECT_EQ(total, kSize);
        EXPECT_GT(reported, 0);
        // One stretch, the first and smallest, then nothing more.
        EXPECT_EQ(file.read_calls(), 1u);
        // The limit is 65536 + 4096 = 69632 bytes: a first stretch of 64 KiB with up to two
        // sectors of overlap.
        EXPECT_LE(file.bytes_read(), (uint64_t(64) << 10) + 2 * kSectorSize);
    }
}

}  // namespace
}  // namespace zeb
