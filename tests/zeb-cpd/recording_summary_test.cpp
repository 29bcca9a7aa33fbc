// zeb-cpd's summary walks stretches of the file on several threads; whatever the split, the
// summary must equal that of one walk from offset 0.

#include "recording_summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "cpd_generator.h"
#include "recfile/cpd_fixture.h"

namespace zeb {
namespace {

cpd::recording_summary summarise(const std::string& path, int threads) {
    cpd::recording_summary s;
    std::string error;
    cpd::summary_options options;
    options.threads = threads;
    options.min_stretch_bytes = kSectorSize;  // split even small files
    EXPECT_TRUE(cpd::summarise_recording(path, s, error, options)) << error;
    return s;
}

void expect_same_for_every_split(const std::string& path, const char* what) {
    cpd::recording_summary one = summarise(path, 1);
    for (int threads : {2, 3, 4, 7}) {
        cpd::recording_summary many = summarise(path, threads);
        EXPECT_EQ(many, one) << what << " with " << threads << " threads: groups " << many.groups
                             << "/" << one.groups << ", frames " << many.video_frames << "/"
                             << one.video_frames << ", duration " << many.duration_ms << "/"
                             << one.duration_ms << ", end offset " << many.end_offset << "/"
                             << one.end_offset;
    }
}

TEST(RecordingSummary, CountsAGeneratedRecording) {
    test::temp_file tmp;
    gen::recording_plan plan = gen::simple_plan(5, 6, 10);
    plan.groups[4].large = true;
    plan.groups[2].gps = gen::gps_kind::none;
    gen::recording_manifest m;
    std::string error;
    ASSERT_TRUE(gen::write_recording(tmp.path(), plan, &m, &error)) << error;
    cpd::recording_summary s = summarise(tmp.path(), 1);
    EXPECT_EQ(s.file_size, m.file_size);
    EXPECT_EQ(s.first.offset, m.first_index_offset);
    EXPECT_EQ(s.last.offset, m.last_index_offset);
    EXPECT_EQ(s.groups, 5);
    EXPECT_EQ(s.video_frames, 30);
    EXPECT_EQ(s.key_frames, 5);
    EXPECT_EQ(s.sound_seconds, 5);
    EXPECT_EQ(s.frame_rates, std::set<int>{10});
    EXPECT_EQ(s.picture_sizes, (std::set<std::string>{"1280x1024", "640x480"}));
    EXPECT_TRUE(s.has_gps);
    EXPECT_EQ(s.duration_ms, m.groups.back().frames.back().timestamp + 100 - m.groups[0].timestamp);
    EXPECT_EQ(s.end, walk_end::file_end);
}

TEST(RecordingSummary, SplitWalksAgreeOnGeneratedDamage) {
    const std::vector<std::pair<const char*, std::function<void(gen::recording_plan&)>>> cases = {
        {"plain", [](gen::recording_plan&) {}},
        {"cut", [](gen::recording_plan& s) { s.damage.cut_group = 3, s.damage.cut_frame = 2; }},
        {"garbage", [](gen::recording_plan& s) { s.damage.garbage_after_group = 2; }},
        {"rate0", [](gen::recording_plan& s) { s.groups[3].frame_rate = 0; }},
        {"oversized", [](gen::recording_plan& s) { s.damage.oversized_group = 2; }},
        {"trailing", [](gen::recording_plan& s) { s.damage.trailing_garbage_sectors = 9; }},
    };
    for (const auto& [name, apply] : cases) {
        test::temp_file tmp;
        gen::recording_plan plan = gen::simple_plan(8, 5, 15);
        apply(plan);
        std::string error;
        ASSERT_TRUE(gen::write_recording(tmp.path(), plan, nullptr, &error)) << error;
        expect_same_for_every_split(tmp.path(), name);
    }
}

TEST(RecordingSummary, SplitAtAnIndexLookalikeInsideAPayload) {
    test::cpd_bytes b;
    b.index(30, 0).frame(true, 9000).frame(false, 100).pad();
    b.index(30, 1000).frame(true, 10).pad().index(30, 2000).frame(true, 10);
    // Index markers on sector boundaries inside the first key frame's payload.
    for (size_t at : {2048u, 4096u, 6144u}) {
        const uint8_t fake[4] = {0x34, 0x12, 0xDC, 0xFE};
        std::copy(fake, fake + 4, b.bytes.begin() + at);
        b.bytes[at + 14] = 30;
    }
    test::temp_file tmp;
    ASSERT_TRUE(tmp.write(b.bytes));
    cpd::recording_summary one = summarise(tmp.path(), 1);
    EXPECT_EQ(one.groups, 3);
    EXPECT_EQ(one.video_frames, 4);
    expect_same_for_every_split(tmp.path(), "lookalike");
}

TEST(RecordingSummary, SplitAtAnIndexWithoutFrames) {
    // The duration ends with the last frame; an index record with no frame after it (here a
    // later timestamp at the end of the file) adds nothing, even where a stretch starts there.
    test::cpd_bytes b;
    b.index(30, 1000).frame(true, 10).frame(false, 10).pad();
    b.index(30, 2000).frame(true, 10).pad();
    b.index(30, 90000).pad();
    test::temp_file tmp;
    ASSERT_TRUE(tmp.write(b.bytes));
    cpd::recording_summary one = summarise(tmp.path(), 1);
    EXPECT_EQ(one.duration_ms, 2033 - 1000);
    EXPECT_EQ(one.groups, 3);
    expect_same_for_every_split(tmp.path(), "index without frames");
}

// Whatever the walk skips besides padding is damage, with its bytes: a recording most of which
// was skipped (bytes inserted off the sector grid move every later record off it) must not read
// as undamaged.
TEST(RecordingSummary, SkippedDataCountsAsDamageWithItsBytes) {
    struct skips {
        int64_t damaged, bytes, stretches;
    };
    struct row {
        const char* what;
        std::function<void(gen::recording_plan&)> plan;
        // Changes the written bytes; the manifest describes them as written.
        std::function<void(std::vector<uint8_t>&, const gen::recording_manifest&)> edit;
        std::function<skips(const std::vector<uint8_t>&, const gen::recording_manifest&)> want;
    };
    const auto end_of = [](const gen::frame_info& f) {
        return f.record_offset + kFrameHeaderSize + int64_t(f.stored_bytes);
    };
    const std::vector<row> rows = {
        {"plain", [](gen::recording_plan&) {}, nullptr,
         [](const auto&, const auto&) {
             return skips{0, 0, 0};
         }},
        {"a garbage sector after a group's padding",
         [](gen::recording_plan& s) { s.damage.garbage_after_group = 2; }, nullptr,
         [&](const auto&, const gen::recording_manifest& m) {
             // One skip from the end of the group's last frame to the end of the garbage.
             const int64_t from = end_of(m.groups[2].frames.back());
             return skips{1, m.garbage_sectors.at(0) + kSectorSize - from, 1};
         }},
        {"a group with frame rate 0", [](gen::recording_plan& s) { s.groups[3].frame_rate = 0; },
         nullptr,
         [](const auto&, const gen::recording_manifest& m) {
             // The damaged index record and the rest of its group up to the next sound record.
             const int64_t from = m.groups[3].index_offset;
             int64_t to = m.file_size;
             for (const auto& sound : m.sounds) {
                 if (sound.offset > from) {
                     to = std::min(to, sound.offset);
                 }
             }
             return skips{1, to - from, 1};
         }},
        {"bytes inserted inside a payload", [](gen::recording_plan&) {},
         [](std::vector<uint8_t>& bytes, const gen::recording_manifest& m) {
             const gen::frame_info& f = m.groups[1].frames[2];
             bytes.insert(bytes.begin() + f.record_offset + kFrameHeaderSize + 7, 777, 0x55);
         },
         [&](const std::vector<uint8_t>& bytes, const gen::recording_manifest& m) {
             // The walk finds the next record's place taken by shifted data and, with every
             // later record off the grid, skips to the end.
             const int64_t from = end_of(m.groups[1].frames[2]);
             return skips{1, int64_t(bytes.size()) - from, 1};
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        gen::recording_plan plan = gen::simple_plan(8, 5, 15);
        r.plan(plan);
        test::temp_file tmp;
        gen::recording_manifest m;
        std::string error;
        ASSERT_TRUE(gen::write_recording(tmp.path(), plan, &m, &error)) << error;
        std::vector<uint8_t> bytes(size_t(m.file_size));
        {
            FileIO file;
            ASSERT_TRUE(file.open(tmp.path()));
            ASSERT_EQ(file.read(bytes.data(), uint32_t(bytes.size())), bytes.size());
        }
        if (r.edit) {
            r.edit(bytes, m);
            ASSERT_TRUE(tmp.write(bytes));
        }
        const skips want = r.want(bytes, m);
        const cpd::recording_summary s = summarise(tmp.path(), 1);
        EXPECT_EQ(s.damaged_records, want.damaged);
        EXPECT_EQ(s.skipped_bytes, want.bytes);
        EXPECT_EQ(s.skipped_stretches, want.stretches);
        expect_same_for_every_split(tmp.path(), r.what);
    }
}

TEST(RecordingSummary, EmptyAndMissingFiles) {
    test::temp_file tmp;
    ASSERT_TRUE(tmp.write({}));
    cpd::recording_summary s = summarise(tmp.path(), 4);
    EXPECT_EQ(s.groups, 0);
    EXPECT_EQ(s.first.offset, -1);
    EXPECT_EQ(s.end, walk_end::file_end);
    std::string error;
    EXPECT_FALSE(cpd::summarise_recording(tmp.dir() + "/missing.cpd", s, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace zeb
