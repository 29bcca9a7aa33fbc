// The whole-file scan's read-ahead input: walks through it match walks over the bytes in memory
// whatever the piece size (headers straddling pieces included), every byte is read once in one
// read per piece, a short read ends the data, and the reader keeps within its ring, stops
// reading ahead on a cancel and is joined by the destructor.

#include "source/read_ahead_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "common/player_fixtures.h"
#include "engine/aligned_buffer.h"
#include "recfile/record_walker.h"
#include "source/media_source_scan.h"

namespace zeb {
namespace {

using testing::make_fixture;
using testing::wait_until;

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a walk delivered, record by record, and how it ended.
struct walk_log {
    std::vector<std::vector<int64_t>> records;
    walk_end end = walk_end::none;
    int64_t end_offset = 0;
    bool operator==(const walk_log&) const = default;
};

walk_log walk(walk_input& input, int64_t size) {
    walk_options options;
    options.frames_need_group = true;  // as the scan walks
    record_walker walker(input, size, options);
    walk_log log;
    walked_record r;
    while (walker.next(r)) {
        log.records.push_back({int64_t(r.kind), r.offset, r.next_offset, r.timestamp,
                               r.group_offset, r.frame.g_x, r.damaged, r.garbage});
    }
    log.end = walker.end();
    log.end_offset = walker.end_offset();
    return log;
}

// A piece size and the memory its ring needs.
struct ring {
    explicit ring(size_t piece) : piece(piece), memory(read_ahead_input::memory_for(piece)) {}
    size_t piece;
    aligned_buffer memory;
};

struct plan_case {
    const char* name;
    std::function<void(gen::recording_plan&)> apply;
};

TEST(ReadAheadInput, walksMatchTheBytesInMemoryForEveryPieceSizeAndDamage) {
    const std::vector<plan_case> plans = {
        {"clean", [](gen::recording_plan&) {}},
        {"large", [](gen::recording_plan& p) { p = gen::simple_plan(4, 8, 30, true); }},
        {"garbage_first_sector",
         [](gen::recording_plan& p) { p.damage.garbage_first_sector = true; }},
        {"garbage_after_group", [](gen::recording_plan& p) { p.damage.garbage_after_group = 1; }},
        {"trailing_garbage", [](gen::recording_plan& p) { p.damage.trailing_garbage_sectors = 3; }},
        {"frame_rate_zero", [](gen::recording_plan& p) { p.groups[1].frame_rate = 0; }},
        {"oversized_payload",
         [](gen::recording_plan& p) {
             p.damage.oversized_group = 2;
             p.damage.oversized_frame = 3;
         }},
        {"cut_in_payload",
         [](gen::recording_plan& p) {
             p.damage.cut_group = 3;
             p.damage.cut_frame = 4;
         }},
        {"dangling_index", [](gen::recording_plan& p) { p.damage.dangling_index_at_end = true; }},
    };
    // A sector (every header near a boundary straddles two pieces), an odd size (boundaries
    // inside records and markers), and the scan's own.
    const std::vector<size_t> pieces = {size_t(kSectorSize), 4096 + 100, kScanReadSize};
    for (const plan_case& c : plans) {
        gen::recording_plan plan = gen::simple_plan(4, 8, 30);
        c.apply(plan);
        const std::string path = make_fixture(std::string("ahead_") + c.name + ".cpd", plan).path;
        const std::vector<uint8_t> bytes = file_bytes(path);
        memory_input in_memory(bytes.data(), int64_t(bytes.size()));
        const walk_log want = walk(in_memory, int64_t(bytes.size()));
        ASSERT_GT(want.records.size(), 20u) << c.name;
        for (const size_t piece : pieces) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            FileIO file;
            ASSERT_TRUE(file.open(path));
            ring r(piece);
            walk_log got;
            {
                read_ahead_input input(file, r.memory.data(), piece, file.size(), nullptr);
                got = walk(input, file.size());
            }
            EXPECT_EQ(got, want);
            EXPECT_LE(file.bytes_read(), bytes.size());
        }
    }
}

// Views of every length up to kMaxView at rising offsets give the file's bytes; the file is
// read once, one read per piece; requests a forward header walk never makes answer null.
TEST(ReadAheadInput, servesEveryByteFromOneReadPerPieceAndRefusesOtherRequests) {
    const std::string path = make_fixture("ahead_bytes.cpd", gen::simple_plan(3, 10, 30)).path;
    const std::vector<uint8_t> bytes = file_bytes(path);
    const auto size = int64_t(bytes.size());
    const size_t piece = size_t(kSectorSize) + 5;
    FileIO file;
    ASSERT_TRUE(file.open(path));
    ring r(piece);
    read_ahead_input input(file, r.memory.data(), piece, size, nullptr);
    int64_t at = 0;
    uint32_t n = 1;
    size_t straddled = 0;
    while (at + int64_t(n) <= size) {
        const uint8_t* p = input.view(at, n);
        ASSERT_NE(p, nullptr) << at << " +" << n;
        ASSERT_TRUE(std::equal(p, p + n, bytes.begin() + at)) << at << " +" << n;
        // The same start again, longer: as the walker reads a marker, then its header.
        const uint32_t longer = std::min<uint32_t>(n + 100, read_ahead_input::kMaxView);
        if (at + int64_t(longer) <= size) {
            const uint8_t* q = input.view(at, longer);
            ASSERT_NE(q, nullptr) << at << " +" << longer;
            ASSERT_TRUE(std::equal(q, q + longer, bytes.begin() + at)) << at << " +" << longer;
        }
        if (at / int64_t(piece) != (at + int64_t(n) - 1) / int64_t(piece))
            ++straddled;
        at += int64_t(n) * 3 + 1;
        n = n * 7 % read_ahead_input::kMaxView + 1;
    }
    EXPECT_GT(straddled, 5u);
    const uint8_t* last = input.view(size - 1, 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(*last, bytes.back());
    EXPECT_EQ(input.view(size - 1, read_ahead_input::kMaxView + 1), nullptr);  // too long
    EXPECT_EQ(input.view(0, 4), nullptr);                                      // behind the walk
    EXPECT_EQ(input.view(size - 2, 4), nullptr);                               // past the end
    EXPECT_EQ(input.view(-1, 1), nullptr);
    EXPECT_EQ(file.bytes_read(), uint64_t(size));
    EXPECT_EQ(file.read_calls(), uint64_t((size + int64_t(piece) - 1) / int64_t(piece)));
}

// A file shorter than the size the input was given (cut after its size was taken): the data
// ends where the read came back short, and no later request reads again.
TEST(ReadAheadInput, aShortReadEndsTheDataThere) {
    const std::string path = make_fixture("ahead_short.cpd", gen::simple_plan(2, 6, 30)).path;
    const std::vector<uint8_t> bytes = file_bytes(path);
    const auto size = int64_t(bytes.size());
    const size_t piece = size_t(kSectorSize);
    FileIO file;
    ASSERT_TRUE(file.open(path));
    ring r(piece);
    read_ahead_input input(file, r.memory.data(), piece, size + 10 * int64_t(piece), nullptr);
    const uint8_t* last = input.view(size - 4, 4);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(std::equal(last, last + 4, bytes.end() - 4));
    EXPECT_EQ(input.view(size - 2, 4), nullptr);
    const uint64_t calls = file.read_calls();
    EXPECT_EQ(input.view(size + int64_t(piece), 4), nullptr);
    EXPECT_EQ(input.view(size + int64_t(piece), 4), nullptr);
    EXPECT_EQ(file.read_calls(), calls);
    EXPECT_EQ(file.bytes_read(), uint64_t(size));
}

// ---- the reader thread ----------------------------------------------------------------------

std::mutex g_threads_lock;
std::set<std::thread::id> g_reading_threads;
std::atomic<int> g_reads{0};
std::atomic<bool> g_hold_after_first{false};

void NoteRead() {
    {
        std::lock_guard lock(g_threads_lock);
        g_reading_threads.insert(std::this_thread::get_id());
    }
    if (g_reads.fetch_add(1) >= 1) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (g_hold_after_first && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class ReadAheadThread : public ::testing::Test {
  protected:
    void SetUp() override {
        m_path = make_fixture("ahead_thread.cpd", gen::simple_plan(6, 30, 30)).path;
        ASSERT_TRUE(m_file.open(m_path));
        ASSERT_GT(m_file.size(), int64_t(kPiece) * 12);
        g_reads = 0;
        g_reading_threads.clear();
        SetFileReadHook(&NoteRead);
    }
    void TearDown() override {
        g_hold_after_first = false;
        SetFileReadHook(nullptr);
    }
    static constexpr size_t kPiece = size_t(kSectorSize);
    std::string m_path;
    FileIO m_file;
    ring m_ring{kPiece};
};

// The reads run on a thread of their own, ahead of the walk but never more than the ring holds;
// progress is heard on the walk's thread, after each piece it takes, with that piece's end.
TEST_F(ReadAheadThread, readsAheadOnItsOwnThreadWithinTheRing) {
    std::vector<int64_t> progress;
    std::set<std::thread::id> progress_threads;
    read_control control;
    control.progress = [&](int64_t done, int64_t total) {
        progress.push_back(done);
        progress_threads.insert(std::this_thread::get_id());
        EXPECT_EQ(total, m_file.size());
    };
    {
        read_ahead_input input(m_file, m_ring.memory.data(), kPiece, m_file.size(), &control);
        ASSERT_NE(input.view(0, 4), nullptr);
        ASSERT_TRUE(wait_until([&] { return g_reads.load() >= read_ahead_input::kSlots; }));
        ASSERT_NE(input.view(int64_t(kPiece) + 10, 4), nullptr);
        ASSERT_TRUE(wait_until([&] { return g_reads.load() >= read_ahead_input::kSlots + 1; }));
        // The walk holds piece 1: pieces 1 to 4 fill the ring, piece 5 waits for room.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(g_reads.load(), read_ahead_input::kSlots + 1);
    }
    EXPECT_EQ(progress, (std::vector<int64_t>{int64_t(kPiece), 2 * int64_t(kPiece)}));
    EXPECT_EQ(progress_threads, std::set<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(g_reading_threads.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(g_reading_threads.size(), 1u);
}

// Once the cancel flag is set the reader reads only the pieces the walk asks for, so a walk
// that has not yet seen the flag still gets its bytes and nothing more is read.
TEST_F(ReadAheadThread, readsOnlyWhatTheWalkAsksForAfterACancel) {
    std::atomic<bool> cancel{true};
    read_control control;
    control.cancel = &cancel;
    {
        read_ahead_input input(m_file, m_ring.memory.data(), kPiece, m_file.size(), &control);
        for (int k = 0; k < 3; ++k)
            ASSERT_NE(input.view(int64_t(kPiece) * k + 100, 16), nullptr);
        // A header across the boundary of pieces 2 and 3.
        ASSERT_NE(input.view(3 * int64_t(kPiece) - 8, 16), nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(m_file.read_calls(), 4u);
}

// The destructor stops the reader in the middle of a slow read and joins it once that read is
// done; nothing is read after it.
TEST_F(ReadAheadThread, destructionWaitsForTheReadUnderWayOnly) {
    g_hold_after_first = true;
    auto input = std::make_unique<read_ahead_input>(m_file, m_ring.memory.data(), kPiece,
                                                    m_file.size(), nullptr);
    ASSERT_NE(input->view(0, 4), nullptr);
    ASSERT_TRUE(wait_until([&] { return g_reads.load() >= 2; }));  // held in the second read
    std::future<void> destroyed = std::async(std::launch::async, [&] { input.reset(); });
    EXPECT_EQ(destroyed.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    g_hold_after_first = false;
    destroyed.get();
    EXPECT_EQ(g_reads.load(), 2);
    EXPECT_EQ(m_file.read_calls(), 2u);
}

// ---- the scan through it --------------------------------------------------------------------

TEST(ReadAheadScan, windowsOfEverySizeScanAlikeAndATooSmallOneScansNothing) {
    const std::string path = make_fixture("ahead_scan.cpd", gen::simple_plan(5, 20, 30, true)).path;
    FileIO file;
    ASSERT_TRUE(file.open(path));
    aligned_buffer whole(kReadBufferSize);
    const media_source_scan want = scan_media_source(file, whole, nullptr);
    ASSERT_TRUE(want.complete);
    ASSERT_EQ(want.frame_offsets.size(), 100u);
    EXPECT_EQ(scan_piece_size(kReadBufferSize), kScanReadSize);
    for (const size_t window : {size_t(16) << 10, size_t(40000), size_t(256) << 10}) {
        SCOPED_TRACE(window);
        const size_t piece = scan_piece_size(window);
        EXPECT_GE(piece, size_t(kSectorSize));
        EXPECT_EQ(piece % kSectorSize, 0u);
        EXPECT_LE(read_ahead_input::memory_for(piece), window);
        aligned_buffer small(window);
        const media_source_scan got = scan_media_source(file, small, nullptr);
        EXPECT_TRUE(got.complete);
        EXPECT_EQ(got.frame_offsets, want.frame_offsets);
        EXPECT_EQ(got.index_offsets, want.index_offsets);
        EXPECT_EQ(got.frame_times_ms, want.frame_times_ms);
        EXPECT_EQ(got.g_z, want.g_z);
        EXPECT_EQ(got.route, want.route);
    }
    aligned_buffer tiny((size_t(16) << 10) - 1);
    EXPECT_EQ(scan_piece_size(tiny.size()), 0u);
    const uint64_t calls = file.read_calls();
    EXPECT_FALSE(scan_media_source(file, tiny, nullptr).complete);
    EXPECT_EQ(file.read_calls(), calls);
}

}  // namespace
}  // namespace zeb
