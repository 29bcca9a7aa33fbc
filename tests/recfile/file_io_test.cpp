/*
 * Checks FileIO's reads, seeks, opening and closing against small temporary files. The fixture
 * tests share a 100-byte file in which each byte equals its own offset, so a value read back
 * proves where the read really took place, independently of position(). The remaining tests start
 * from an unopened FileIO and cover opens that must fail.
 */
#include "recfile/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <vector>

#include "recfile/cpd_fixture.h"

namespace zeb {
namespace {

class FileIOTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<uint8_t> data(100);
        for (size_t i = 0; i < data.size(); ++i) {
            data[i] = uint8_t(i);
        }
        // A failed assertion here ends the setup and keeps the test body from running on a missing
        // file.
        ASSERT_TRUE(m_tmp.write(data));
        ASSERT_TRUE(m_file.open(m_tmp.path()));
    }
    // Declared before m_file so that it is destroyed after it, and the folder outlives the reader.
    test::temp_file m_tmp;
    FileIO m_file;
};

TEST_F(FileIOTest, ReadsAndAdvances) {
    EXPECT_EQ(m_file.size(), 100);
    EXPECT_EQ(m_file.name(), m_tmp.path());
    uint8_t buf[8];
    ASSERT_EQ(m_file.read(buf, 8), 8u);
    EXPECT_EQ(buf[7], 7);
    EXPECT_EQ(m_file.position(), 8u);
}

TEST_F(FileIOTest, ReadsAtTheEndOfTheFile) {
    uint8_t buf[16];
    ASSERT_TRUE(m_file.seek(0, 90));
    EXPECT_EQ(m_file.read(buf, 16), 10u);  // only 10 remain
    EXPECT_EQ(buf[9], 99);
    EXPECT_EQ(m_file.position(), 100u);
    EXPECT_EQ(m_file.read(buf, 4), 0u);
    EXPECT_EQ(m_file.position(), 100u);
}

TEST_F(FileIOTest, SeeksFromEachOrigin) {
    ASSERT_TRUE(m_file.seek(2, 0));
    EXPECT_EQ(m_file.position(), 100u);
    ASSERT_TRUE(m_file.seek(2, -30));
    EXPECT_EQ(m_file.position(), 70u);
    // Origin 1 counts from the current position: 70 + 5 = 75, where the byte is also 75.
    ASSERT_TRUE(m_file.seek(1, 5));
    EXPECT_EQ(m_file.position(), 75u);
    uint8_t b = 0;
    ASSERT_EQ(m_file.read(&b, 1), 1u);
    EXPECT_EQ(b, 75);
    // The one-byte read moved the position to 76, so -76 lands exactly on the start.
    ASSERT_TRUE(m_file.seek(1, -76));
    EXPECT_EQ(m_file.position(), 0u);
}

TEST_F(FileIOTest, FailedSeekKeepsThePosition) {
    ASSERT_TRUE(m_file.seek(0, 40));
    // The first three seeks each aim at offset -1: directly, as 40 - 41, and as 100 - 101. The
    // next would overflow int64_t when added to 40, and 3 is not one of the origins 0, 1 and 2.
    EXPECT_FALSE(m_file.seek(0, -1));
    EXPECT_FALSE(m_file.seek(1, -41));
    EXPECT_FALSE(m_file.seek(2, -101));
    EXPECT_FALSE(m_file.seek(1, std::numeric_limits<int64_t>::max()));
    EXPECT_FALSE(m_file.seek(3, 0));
    EXPECT_EQ(m_file.position(), 40u);
    uint8_t b = 0;
    ASSERT_EQ(m_file.read(&b, 1), 1u);
    EXPECT_EQ(b, 40);  // the file pointer did not move either
}

TEST_F(FileIOTest, SeekPastTheEndThenReadGivesNothing) {
    // Seeking beyond the 100 bytes is allowed; only the read comes back empty, and it leaves the
    // position where it was.
    const int64_t far = int64_t(1) << 40;
    ASSERT_TRUE(m_file.seek(0, far));
    EXPECT_EQ(m_file.position(), uint64_t(far));
    uint8_t buf[4];
    EXPECT_EQ(m_file.read(buf, 4), 0u);
    EXPECT_EQ(m_file.position(), uint64_t(far));
}

TEST_F(FileIOTest, CloseAndReopenResetThePosition) {
    ASSERT_TRUE(m_file.seek(0, 50));
    // Opens again without a close in between, so open itself has to reset the position.
    ASSERT_TRUE(m_file.open(m_tmp.path()));
    EXPECT_EQ(m_file.position(), 0u);
    ASSERT_TRUE(m_file.seek(0, 50));
    m_file.close();
    EXPECT_FALSE(m_file.is_open());
    EXPECT_EQ(m_file.position(), 0u);
    uint8_t buf[4];
    EXPECT_EQ(m_file.read(buf, 4), 0u);
    EXPECT_EQ(m_file.size(), 0);
    // Even a seek to the start fails once no file is open.
    EXPECT_FALSE(m_file.seek(0, 0));
}

TEST(FileIO, WithoutAFileEveryOperationFails) {
    test::temp_file tmp;
    FileIO f;
    EXPECT_FALSE(f.open(tmp.dir() + "/missing.cpd"));
    EXPECT_FALSE(f.open(tmp.dir()));  // a folder is not a record file
    EXPECT_FALSE(f.is_open());
    uint8_t buf[4];
    EXPECT_EQ(f.read(buf, 4), 0u);
    EXPECT_FALSE(f.seek(0, 0));
    EXPECT_EQ(f.size(), 0);
    EXPECT_EQ(f.position(), 0u);
}

TEST(FileIO, AFifoIsRefusedWithoutWaitingForAWriter) {
    test::temp_file tmp;
    const std::string fifo = tmp.dir() + "/pipe.cpd";
    // The FIFO must exist before the open, or the refusal would only show a missing path.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO to read waits for a writer, for ever here; the alarm turns such a wait
    // into a failed child instead of a hung test.
    EXPECT_EXIT(
        {
            alarm(30);
            FileIO f;
            _exit(f.open(fifo) ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(FileIO, FailedOpenClosesTheEarlierFile) {
    test::temp_file tmp;
    ASSERT_TRUE(tmp.write({1, 2, 3}));
    FileIO f;
    ASSERT_TRUE(f.open(tmp.path()));
    // A failed open does not fall back to the file opened before: the object ends up closed and
    // reads give 0 bytes.
    EXPECT_FALSE(f.open(tmp.dir() + "/missing.cpd"));
    EXPECT_FALSE(f.is_open());
    uint8_t b;
    EXPECT_EQ(f.read(&b, 1), 0u);
}

}  // namespace
}  // namespace zeb
