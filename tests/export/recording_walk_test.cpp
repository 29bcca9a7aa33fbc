// The walk that reads only the records' headers hands the sink what the reading walk does (the
// same records, groups, kept frames and where each payload lies) over whole and damaged files,
// while reading a small part of a file of large pictures. And the units of an MP4 copy's
// pictures, found on threads ahead of the copy, are those of the pictures themselves.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "export/clip_plan.h"
#include "export/export_test_support.h"
#include "export/h264_samples.h"
#include "export/recording_walk.h"
#include "export/unit_finder.h"
#include "recfile/cpd_fixture.h"
#include "recfile/file_io.h"

namespace zeb::exporting {
namespace {

using testing::temp_folder;

// What a sink was handed, one line per call, payload bytes left out.
class listing_sink : public walk_sink {
  public:
    std::vector<std::string> calls;
    bool on_group(const walk_group& g) override {
        calls.push_back("group " + std::to_string(g.number) + " rate " +
                        std::to_string(g.index.frame_rate) + " fix " + std::to_string(g.has_fix) +
                        " at " + std::to_string(g.index.timestamp));
        return true;
    }
    bool on_frame(const walk_frame& f) override {
        // The group is listed only as present or absent: its address could differ between two
        // walks that agree in all else.
        calls.push_back(
            "frame " + std::to_string(f.record->offset) + " size " +
            std::to_string(f.payload_size) + " key " + std::to_string(f.record->frame.key) +
            " kept " + std::to_string(f.kept) + " number " + std::to_string(f.number) + " group " +
            std::to_string(f.group != nullptr) + " time " + std::to_string(f.record->timestamp) +
            " g " + std::to_string(f.record->frame.g_x));
        return true;
    }
    bool on_sound(const walked_record& r, const uint8_t*) override {
        calls.push_back("sound " + std::to_string(r.offset) + " at " + std::to_string(r.timestamp));
        return true;
    }
};

// The mode is chosen after the file is opened and before the run, and the end is read once the run
// is over. The checks are EXPECT ones because ASSERT cannot be used in a function that returns a
// value.
std::vector<std::string> walked(const std::string& path, bool headers_only, walk_end* end) {
    recording_walk walk;
    EXPECT_TRUE(walk.open(path));
    if (headers_only) {
        walk.use_headers_only();
    }
    listing_sink sink;
    EXPECT_EQ(walk.run(sink), walk_outcome::done);
    *end = walk.end();
    return sink.calls;
}

struct damage_case {
    const char* name;
    test::cpd_bytes bytes;
};

std::vector<damage_case> damage_cases() {
    std::vector<damage_case> cases;
    // Builds a new recording at each call, so a case can append to its own or cut it without
    // touching the others. The first group has 40 frames of 3,000 to 23,163 bytes with keys at 0,
    // 15 and 30; the second has 20 frames of about 200,000 bytes, with only the first a key.
    auto whole = [] {
        test::cpd_bytes b;
        b.sound(0).pad().index(30, 1000,
                               "$GPRMC,083005,A,3723.2475,N,12158.3416,W,0.5,,140625,,*00");
        for (int i = 0; i < 40; ++i) {
            b.frame(i % 15 == 0, uint32_t(3000 + 517 * i), uint8_t(i));
        }
        b.pad().sound(1000).pad().index(30, 2400);
        for (int i = 0; i < 20; ++i) {
            b.frame(i == 0, 200000 + uint32_t(i));
        }
        return b;
    };
    cases.push_back({"whole", whole()});
    // The first two frames come before the only index, so they have no group to belong to; the
    // third follows it.
    cases.push_back({"frames before any group", [] {
                         test::cpd_bytes b;
                         b.frame(true, 900).frame(false, 800).pad().index(15, 0).frame(true, 700);
                         return b;
                     }()});
    // The garbage is 10,257 bytes long, 17 more than a multiple of 2048, and a readable group
    // follows it.
    cases.push_back({"garbage between groups", [&] {
                         test::cpd_bytes b = whole();
                         b.pad().garbage(2048 * 5 + 17).pad().index(30, 5000).frame(true, 1234);
                         return b;
                     }()});
    // The group of rate 0 stands between two of rate 30, so the walks must agree on what comes
    // after it as well.
    cases.push_back({"a group of rate 0", [] {
                         test::cpd_bytes b;
                         b.index(30, 0).frame(true, 500).pad().index(0, 100).frame(false, 600);
                         b.pad().index(30, 200).frame(true, 700);
                         return b;
                     }()});
    // One byte over the limit is the smallest payload that is too large. The group after it shows
    // whether both walks go on in the same way.
    cases.push_back({"a payload larger than the reader takes", [] {
                         test::cpd_bytes b;
                         b.index(30, 0).frame(true, 500).frame(false, kReadBufferSize + 1);
                         b.pad().index(30, 900).frame(true, 800);
                         return b;
                     }()});
    // The last frame's payload is 200,019 bytes, so taking 1,000 off the end cuts inside it and
    // leaves its header whole.
    cases.push_back({"cut in a payload", [&] {
                         test::cpd_bytes b = whole();
                         return b.cut(b.bytes.size() - 1000);
                     }()});
    // The cut takes the added frame's 100 payload bytes and the last 8 of its header.
    cases.push_back({"cut in a header", [&] {
                         test::cpd_bytes b = whole();
                         b.frame(false, 100);
                         return b.cut(b.bytes.size() - 100 - 8);
                     }()});
    // The header claims 90,000 bytes where 300 are given, and nothing follows to make up the rest.
    cases.push_back({"a frame claiming more than the file holds", [] {
                         test::cpd_bytes b;
                         b.index(30, 0).frame(true, 500).frame_claiming(false, 90000, 300);
                         return b;
                     }()});
    return cases;
}

TEST(RecordingWalk, readingOnlyTheHeadersHandsOnWhatTheReadingWalkDoes) {
    temp_folder dir;
    for (const damage_case& c : damage_cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "case.cpd";
        ASSERT_TRUE(testing::write_bytes(path, c.bytes.bytes));
        walk_end read_end{}, header_end{};
        const std::vector<std::string> read = walked(path, false, &read_end);
        const std::vector<std::string> headers = walked(path, true, &header_end);
        // Two empty lists would also be equal, so the comparison proves something only if the
        // reading walk listed calls.
        EXPECT_FALSE(read.empty());
        EXPECT_EQ(headers, read);
        EXPECT_EQ(header_end, read_end);
    }
}

TEST(RecordingWalk, readingOnlyTheHeadersReadsLittleOfLargePictures) {
    temp_folder dir;
    test::cpd_bytes b;
    b.index(30, 0);
    for (int i = 0; i < 60; ++i) {
        b.frame(i % 30 == 0, 100000);
    }
    const std::string path = dir / "large.cpd";
    ASSERT_TRUE(testing::write_bytes(path, b.bytes));
    recording_walk walk;
    ASSERT_TRUE(walk.open(path));
    walk.use_headers_only();
    listing_sink sink;
    // Taken after `open`, so only what the run itself reads is counted.
    const uint64_t before = TotalFileBytesRead();
    ASSERT_EQ(walk.run(sink), walk_outcome::done);
    // One group and 60 frames.
    EXPECT_EQ(sink.calls.size(), 61u);
    // The pictures come to 6,000,000 bytes, so the run may read about 600,000; reading even seven
    // payloads in full would exceed that.
    EXPECT_LT(TotalFileBytesRead() - before, uint64_t(b.size() / 10));
}

// Pictures of one, several and no units (the last given as none), and their plan.
struct picture_fixture {
    // Entry n here and frame n of the plan are the same picture; tests compare the two by index.
    std::vector<std::vector<uint8_t>> pictures;
    std::string path;
    clip_plan plan;
};

picture_fixture pictures_in_a_file(const temp_folder& dir, int count) {
    picture_fixture f;
    test::cpd_bytes b;
    b.index(30, 0);
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> p;
        // Pictures 0 to 5 get 1, 2, 3, 1, 0 and 3 units. Tests that expect units must ask for a
        // picture whose number does not leave 4 when divided by 5.
        const int units = i % 5 == 4 ? 0 : 1 + i % 3;
        for (int u = 0; u < units; ++u) {
            const std::vector<uint8_t> code =
                u % 2 == 0 ? std::vector<uint8_t>{0, 0, 0, 1} : std::vector<uint8_t>{0, 0, 1};
            p.insert(p.end(), code.begin(), code.end());
            for (int k = 0; k < 20 + i + 7 * u; ++k) {
                // Values stay between 0x21 and 0x7A, never 0 or 1, so the data cannot form a start
                // code and the units are just those laid out here. Picture 2 has units of 22, 29
                // and 36 bytes, 98 bytes with its codes.
                p.push_back(uint8_t(0x21 + (k + u) % 90));
            }
        }
        if (units == 0) {
            p.assign(size_t(30 + i), 0x55);
        }
        // Must be worked out before the frame is appended: the payload starts one frame header
        // past the current end.
        const int64_t at = b.size() + kFrameHeaderSize;
        b.frame(i == 0, uint32_t(p.size()));
        // Puts the picture over the payload that `frame` made, which has the same size, so the
        // offsets after it stay right.
        std::copy(p.begin(), p.end(), b.bytes.begin() + at);
        planned_frame pf;
        pf.payload_at = at;
        pf.payload_size = uint32_t(p.size());
        f.plan.frames.push_back(pf);
        f.pictures.push_back(std::move(p));
    }
    f.path = dir / "units.cpd";
    EXPECT_TRUE(testing::write_bytes(f.path, b.bytes));
    return f;
}

TEST(UnitFinder, givesEachPictureItsOwnUnitsWithAndWithoutWorkers) {
    temp_folder dir;
    const picture_fixture f = pictures_in_a_file(dir, 300);  // several batches
    for (int workers : {0, 1, 3}) {
        SCOPED_TRACE(workers);
        unit_finder finder(f.plan, f.path, 0, int64_t(f.pictures.size()), nullptr);
        finder.start(workers);
        for (size_t n = 0; n < f.pictures.size(); ++n) {
            std::vector<uint32_t> expected;
            // The expected bounds come from the picture in memory, while the finder has only the
            // plan and the file.
            length_prefixer p;
            p.unit_bounds(f.pictures[n].data(), f.pictures[n].size(), expected);
            const found_units u = finder.wait(int64_t(n));
            // Each unit has two bounds, a start and an end. A wrong count stops the test here,
            // before the loop could read past the finder's bounds.
            ASSERT_EQ(size_t(u.units) * 2, expected.size()) << n;
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(u.bounds[i], expected[i]) << n;
            }
        }
    }
}

TEST(UnitFinder, keepsABoundedLeadOverTheCopy) {
    temp_folder dir;
    const picture_fixture f = pictures_in_a_file(dir, 6000);
    uint64_t all = 0;
    for (const std::vector<uint8_t>& p : f.pictures) {
        all += p.size();
    }
    const uint64_t before = TotalFileBytesRead();
    unit_finder finder(f.plan, f.path, 0, 6000, nullptr);
    finder.start(2);
    ASSERT_GT(finder.wait(0).units, 0);
    // Until the workers rest: no read for a while.
    uint64_t read = 0;
    // Ends after five checks in a row, 10 ms apart, without a new read, or after 300 checks, about
    // 3 seconds, if the reading never pauses.
    for (int quiet = 0, i = 0; quiet < 5 && i < 300; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const uint64_t now = TotalFileBytesRead() - before;
        quiet = now == read ? quiet + 1 : 0;
        read = now;
    }
    EXPECT_GT(read, 0u);
    EXPECT_LT(read, all / 2);
    // Picture 5998 is the last one with units, as 5999 leaves 4 when divided by 5. Asking for it
    // straight after picture 0 also skips all those between.
    EXPECT_GT(finder.wait(5998).units, 0);  // and the rest comes as the copy moves on
}

TEST(UnitFinder, aPictureThatCannotBeReadOrAStopGivesNoneAndNeverHangs) {
    temp_folder dir;
    picture_fixture f = pictures_in_a_file(dir, 300);
    // Only the plan is changed, not the file. The 300 pictures take up less than 1 MiB, so the
    // moved offset lies past the end.
    f.plan.frames[7].payload_at += 1 << 20;  // beyond the end of the file
    {
        unit_finder finder(f.plan, f.path, 0, 300, nullptr);
        finder.start(2);
        EXPECT_GT(finder.wait(6).units, 0);
        // Picture 7 was made with two units, so none here comes from the failed read; its
        // neighbours 6 and 8 still have theirs.
        EXPECT_EQ(finder.wait(7).units, 0);
        EXPECT_GT(finder.wait(8).units, 0);
        EXPECT_EQ(finder.wait(300).units, 0);  // outside what it was given
    }
    {
        unit_finder missing(f.plan, dir / "gone.cpd", 0, 300, nullptr);
        missing.start(2);
        EXPECT_EQ(missing.wait(299).units, 0);
    }
    // Set before the finder starts, and declared before it so that the flag outlives the finder
    // that was given its address.
    std::atomic<bool> stop{true};
    unit_finder stopped(f.plan, f.path, 0, 300, &stop);
    stopped.start(2);
    EXPECT_EQ(stopped.wait(299).units, 0);
}

}  // namespace
}  // namespace zeb::exporting
