/*
 * Walks small recordings and compares the exact sequence of records, the reason for the end and
 * the offset where it happened. The helper walk() writes the bytes, chooses one of three inputs,
 * calls next() until it returns false and turns each record into a step. On top of it walk_both()
 * repeats the walk in the other modes and demands equal results, so a test states its expectation
 * once. The last two tests drive a walker themselves, because they restart or stop it midway.
 */
#include "recfile/record_walker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "recfile/cpd_fixture.h"

namespace zeb {
namespace {

using test::cpd_bytes;

// One walked record in a comparable form: kind, offset, next offset, k and timestamp.
struct step {
    // The defaults for k, timestamp and damaged are those of a plain skip, so such steps can be
    // listed with kind and offsets alone. The defaulted comparison covers every field.
    record_kind kind;
    int64_t offset, next;
    int k = -1;
    int64_t timestamp = 0;
    bool damaged = false;
    bool operator==(const step&) const = default;
};

std::ostream& operator<<(std::ostream& os, const step& s) {
    // Indexed by the numeric value of the kind, so the names must stay in the order of the enum.
    static const char* kNames[] = {"index", "frame", "sound", "skipped"};
    return os << kNames[int(s.kind)] << "@" << s.offset << "->" << s.next << " k=" << s.k
              << " ts=" << s.timestamp << (s.damaged ? " damaged" : "");
}

struct walk_result {
    std::vector<step> steps;
    walk_end end = walk_end::none;
    int64_t end_offset = 0;
    // One entry for each frame or sound record when payloads are read; otherwise it stays empty.
    std::vector<std::vector<uint8_t>> payloads;
};

class RecordWalkerTest : public ::testing::Test {
  protected:
    enum class input { file, memory, window };
    walk_result walk(const cpd_bytes& b, bool read_payloads, input from = input::file) {
        EXPECT_TRUE(m_tmp.write(b.bytes));
        FileIO file;
        EXPECT_TRUE(file.open(m_tmp.path()));
        // All three walkers are set up on the same bytes, but only the one chosen below is
        // advanced.
        record_walker file_walker(file, file.size(), read_payloads);
        record_walker memory_walker(b.bytes.data(), b.size(), read_payloads);
        // A buffer that holds the largest payload, read ahead a sector at a time.
        std::vector<uint8_t> buffer(kReadBufferSize + kSectorSize);
        file_input window(file, buffer.data(), buffer.size(), kSectorSize, file.size());
        walk_options options;
        options.read_payloads = read_payloads;
        record_walker window_walker(window, file.size(), options);
        // All branches are objects of the same type, so the reference binds to the chosen walker
        // itself and no copy is made.
        record_walker& walker = from == input::memory   ? memory_walker
                                : from == input::window ? window_walker
                                                        : file_walker;
        walk_result r;
        walked_record rec;
        while (walker.next(rec)) {
            // Fields without meaning for a kind are set to fixed values, because rec is reused and
            // the comparison must not depend on what it holds there.
            int k = rec.kind == record_kind::frame ? rec.frame_in_group : -1;
            int64_t ts = rec.kind == record_kind::frame || rec.kind == record_kind::sound ||
                                 rec.kind == record_kind::index
                             ? rec.timestamp
                             : 0;
            r.steps.push_back({rec.kind, rec.offset, rec.next_offset, k, ts, rec.damaged});
            if (read_payloads && rec.kind != record_kind::index &&
                rec.kind != record_kind::skipped) {
                // Must be stored before the next call to next(), as payload() refers to the record
                // just delivered.
                r.payloads.push_back(walker.payload());
            }
        }
        r.end = walker.end();
        r.end_offset = walker.end_offset();
        EXPECT_FALSE(walker.next(rec));  // stays ended
        return r;
    }
    // Every walking mode (file, memory or a read-ahead window, payloads read or passed) must
    // visit the same records and end the same way; payloads read from memory or through the
    // window equal those read from the file.
    walk_result walk_both(const cpd_bytes& b) {
        // Reading payloads from the file is the reference; the list below holds the remaining five
        // of the six combinations of input and payload reading.
        walk_result reading = walk(b, true);
        for (auto [read_payloads, from] :
             {std::pair{false, input::file}, std::pair{false, input::memory},
              std::pair{true, input::memory}, std::pair{false, input::window},
              std::pair{true, input::window}}) {
            walk_result other = walk(b, read_payloads, from);
            const int mode = int(from);
            EXPECT_EQ(other.steps, reading.steps) << read_payloads << mode;
            EXPECT_EQ(other.end, reading.end) << read_payloads << mode;
            EXPECT_EQ(other.end_offset, reading.end_offset) << read_payloads << mode;
            // Walks that pass over payloads collect none, so there is nothing to compare for them.
            if (read_payloads) {
                EXPECT_EQ(other.payloads, reading.payloads);
            }
        }
        return reading;
    }
    test::temp_file m_tmp;
};

using K = record_kind;

TEST_F(RecordWalkerTest, WalksSoundIndexFramesAndPadding) {
    cpd_bytes b;
    b.sound(900).index(15, 1000).frame(true, 300).frame(false, 100).frame(false, 5).pad();
    b.index(30, 2000).frame(true, 20).pad();
    walk_result r = walk_both(b);
    // Headers take 32 bytes for sound, 128 for an index and 16 for a frame: 8192 + 128 = 8320,
    // then + 16 + 300 = 8636 and + 16 + 100 = 8752. At rate 15 the frames are 66 ms apart, giving
    // 1066 and 1132.
    const std::vector<step> expected = {
        {K::sound, 0, 8032, -1, 900},       {K::skipped, 8032, 8192},  // sound padding
        {K::index, 8192, 8320, -1, 1000},   {K::frame, 8320, 8636, 0, 1000},
        {K::frame, 8636, 8752, 1, 1066},    {K::frame, 8752, 8773, 2, 1132},
        {K::skipped, 8773, 10240},  // group padding
        {K::index, 10240, 10368, -1, 2000}, {K::frame, 10368, 10404, 0, 2000},
        {K::skipped, 10404, 12288},
    };
    EXPECT_EQ(r.steps, expected);
    EXPECT_EQ(r.end, walk_end::file_end);
    EXPECT_EQ(r.end_offset, 12288);
    // One sound payload comes first, followed by those of the four frames.
    ASSERT_EQ(r.payloads.size(), 5u);
    EXPECT_EQ(r.payloads[0], std::vector<uint8_t>(8000, 0x7F));
    ASSERT_EQ(r.payloads[1].size(), 300u);
    EXPECT_EQ(r.payloads[1][1], 0x41);
    EXPECT_EQ(r.payloads[3].size(), 5u);
}

TEST_F(RecordWalkerTest, RunsOfGarbageSectorsAreOneSkip) {
    cpd_bytes b;
    b.garbage(3 * 2048 + 100).pad().index(30, 0).frame(true, 1).pad().garbage(4096);
    walk_result r = walk_both(b);
    // The garbage of 6244 bytes is padded to 8192, four sectors reported as one skip. At the end
    // the group's padding from 8337 and the two garbage sectors behind it also merge into one.
    const std::vector<step> expected = {
        {K::skipped, 0, 8192},
        {K::index, 8192, 8320, -1, 0},
        {K::frame, 8320, 8337, 0, 0},
        {K::skipped, 8337, 14336},
    };
    EXPECT_EQ(r.steps, expected);
    EXPECT_EQ(r.end, walk_end::file_end);
}

TEST_F(RecordWalkerTest, FrameRateZeroGroupIsSkippedAsDamaged) {
    cpd_bytes b;
    b.index(0, 1000).frame(true, 3000).frame(false, 10).pad();
    b.index(10, 5000).frame(true, 10).frame(false, 10);
    walk_result r = walk_both(b);
    // The damaged index is skipped only as far as the next sector, 2048. That sector starts within
    // the key frame's 3000 bytes, so a second, ordinary skip follows and is not merged with the
    // damaged one.
    const std::vector<step> expected = {
        {K::skipped, 0, 2048, -1, 0, true},
        {K::skipped, 2048, 4096},  // inside the damaged group's key frame
        {K::index, 4096, 4224, -1, 5000},
        {K::frame, 4224, 4250, 0, 5000},
        {K::frame, 4250, 4276, 1, 5100},
    };
    EXPECT_EQ(r.steps, expected);
    EXPECT_EQ(r.end, walk_end::file_end);
}

TEST_F(RecordWalkerTest, OversizedPayloadIsSkippedAsDamaged) {
    cpd_bytes b;
    b.index(30, 0).frame(true, 50).frame_claiming(false, kReadBufferSize + 1, 40).pad();
    b.index(30, 1000).frame(true, 10);
    walk_result r = walk_both(b);
    // The frame at 128 + 66 = 194 claims more than the buffer holds. Its claimed size is not used
    // to move on; the walk resumes at the next sector, where the following group is found.
    const std::vector<step> expected = {
        {K::index, 0, 128, -1, 0},
        {K::frame, 128, 194, 0, 0},
        {K::skipped, 194, 2048, -1, 0, true},
        {K::index, 2048, 2176, -1, 1000},
        {K::frame, 2176, 2202, 0, 1000},
    };
    EXPECT_EQ(r.steps, expected);
}

TEST_F(RecordWalkerTest, CutPayloadEndsTheWalkWithoutTheFrame) {
    cpd_bytes b;
    // The last frame claims 400 bytes and 399 are present. The walk ends at the frame's header,
    // 128 + 16 + 50 = 194, so its offset tells where the complete data stops.
    b.index(30, 0).frame(true, 50).frame_claiming(false, 400, 399);
    walk_result r = walk_both(b);
    ASSERT_EQ(r.steps.size(), 2u);
    EXPECT_EQ(r.steps.back().kind, K::frame);
    EXPECT_EQ(r.end, walk_end::cut);
    EXPECT_EQ(r.end_offset, 194);
}

TEST_F(RecordWalkerTest, PayloadOfExactlyTheBufferSizeIsAccepted) {
    cpd_bytes b;
    // If the limit rejected this size, the result would be a damaged skip instead of a cut at 128.
    b.index(30, 0).frame_claiming(true, kReadBufferSize, 1000);  // cut, not damaged
    walk_result r = walk_both(b);
    ASSERT_EQ(r.steps.size(), 1u);
    EXPECT_EQ(r.end, walk_end::cut);
    EXPECT_EQ(r.end_offset, 128);
}

TEST_F(RecordWalkerTest, CutHeadersEndTheWalk) {
    struct row {
        cpd_bytes bytes;
        int64_t cut_at;
    };
    std::vector<row> rows;
    // Each row stops short of a complete record: 100 of 128 index bytes, 10 of 16 frame header
    // bytes, 31 of 32 sound header bytes, and a sound record lacking its last byte.
    rows.push_back({cpd_bytes().index(30, 0).cut(100), 0});
    rows.push_back({cpd_bytes().index(30, 0).frame(true, 10).cut(128 + 10), 128});
    rows.push_back({cpd_bytes().sound(0).cut(31), 0});
    rows.push_back({cpd_bytes().sound(0).cut(8031), 0});  // sound bytes cut
    for (const row& r : rows) {
        walk_result w = walk_both(r.bytes);
        EXPECT_EQ(w.end, walk_end::cut) << r.bytes.size();
        EXPECT_EQ(w.end_offset, r.cut_at) << r.bytes.size();
        // Only the complete index record before a cut may be delivered, never part of a frame or
        // sound record.
        for (const step& s : w.steps) {
            EXPECT_EQ(s.kind, K::index);
        }
    }
}

TEST_F(RecordWalkerTest, FramesWithoutAGroupHaveNoTimestampAndEmptyPayloadsWalk) {
    cpd_bytes b;
    b.frame(false, 10).index(30, 500).frame(true, 10).frame(false, 0);
    walk_result r = walk_both(b);
    // The index at 26 is not on a sector boundary but is found because it directly follows a
    // complete frame. A frame without payload is just its 16 bytes, from 180 to 196, and still
    // counts as frame 1 at 500 + 33.
    const std::vector<step> expected = {
        {K::frame, 0, 26, -1, 0},
        {K::index, 26, 154, -1, 500},
        {K::frame, 154, 180, 0, 500},
        {K::frame, 180, 196, 1, 533},
    };
    EXPECT_EQ(r.steps, expected);
}

TEST_F(RecordWalkerTest, RestartForgetsTheGroup) {
    cpd_bytes b;
    b.index(30, 0).frame(true, 10).frame(false, 10).pad();
    ASSERT_TRUE(m_tmp.write(b.bytes));
    FileIO file;
    ASSERT_TRUE(file.open(m_tmp.path()));
    record_walker walker(file, file.size(), false);
    walked_record rec;
    ASSERT_TRUE(walker.next(rec));
    // Offset 154 is 128 + 26, the start of the second frame. Without the restart it would be frame
    // 1 of its group; now no group is known and it reports -1.
    walker.restart_at(154);
    ASSERT_TRUE(walker.next(rec));
    EXPECT_EQ(rec.kind, K::frame);
    EXPECT_EQ(rec.offset, 154);
    EXPECT_EQ(rec.frame_in_group, -1);
    walker.restart_at(1 << 20);  // beyond the file
    EXPECT_FALSE(walker.next(rec));
    EXPECT_EQ(walker.end(), walk_end::file_end);
}

// The reader's walk: frames without a group are passed like a non-marker, and the stop flag ends
// the walk even inside a long run of garbage (the reader must stop at once on a restart).
TEST_F(RecordWalkerTest, ReaderOptionsSkipGrouplessFramesAndStopInsideARun) {
    cpd_bytes b;
    b.frame(true, 10).frame(false, 10).pad().index(30, 0).frame(true, 10).pad();
    b.garbage(1000 * kSectorSize).index(30, 1000).frame(true, 10);
    // Sets the stop flag once the walk has looked at `after` places.
    struct stopping_input final : walk_input {
        stopping_input(const cpd_bytes& b, std::atomic<bool>& flag)
            : bytes(b.bytes.data(), b.size()), stop(flag) {}
        // Counts down on each look and raises the flag at zero, but still returns the bytes, so
        // the walker can learn of the stop only from the flag in its options.
        const uint8_t* view(int64_t offset, uint32_t n) override {
            if (--after <= 0) {
                stop = true;
            }
            return bytes.view(offset, n);
        }
        memory_input bytes;
        std::atomic<bool>& stop;
        // Large enough not to run out during the first three records; the test lowers it later.
        int after = 1 << 30;
    };
    std::atomic<bool> stop{false};
    stopping_input in(b, stop);
    walk_options options;
    options.frames_need_group = true;
    options.stop = &stop;
    record_walker walker(in, b.size(), options);
    walked_record rec;
    std::vector<step> steps;
    // The count is tested before next() is called, so the fourth record is not consumed here and
    // the long skip is still ahead.
    for (int i = 0; i < 3 && walker.next(rec); ++i) {
        steps.push_back({rec.kind, rec.offset, rec.next_offset, rec.frame_in_group, rec.timestamp});
    }
    const std::vector<step> expected = {
        {K::skipped, 0, 2048},  // the groupless frames up to the sector boundary
        {K::index, 2048, 2176, -1, 0},
        {K::frame, 2176, 2202, 0, 0},
    };
    EXPECT_EQ(steps, expected);
    in.after = 10;  // a few sectors into the run
    ASSERT_TRUE(walker.next(rec));
    EXPECT_EQ(rec.kind, K::skipped);
    // The garbage runs from 4096 to 2052096, so an end below 45056 shows that the walk gave up
    // early. The part already passed is delivered as a skip first, and only the following call
    // reports the stop.
    EXPECT_LT(rec.next_offset, 4096 + 20 * kSectorSize);
    EXPECT_FALSE(walker.next(rec));
    EXPECT_EQ(walker.end(), walk_end::stopped);
}

}  // namespace
}  // namespace zeb
