// zeb-cpd's summary walks stretches of a mapped file on several threads; whatever the split, the
// summary must equal that of one walk from offset 0.

#include "recording_summary.h"

#include <gtest/gtest.h>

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
