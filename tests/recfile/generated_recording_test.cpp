// Walks the generator's recordings, plain and with each kind of damage, and checks every record
// the reader finds against the generator's manifest.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cpd_generator.h"
#include "recfile/cpd_fixture.h"
#include "recfile/index_locator.h"
#include "recfile/record_walker.h"

namespace zeb {
namespace {

// Sorts the result of one walk by record kind. Entry i of gps belongs to entry i of indexes,
// because both are pushed together for the same index record.
struct walked {
    std::vector<walked_record> indexes, frames, sounds;
    std::vector<gps_values> gps;  // after each index record
    walk_end end = walk_end::none;
    int64_t end_offset = 0;
};

// Walks the file to its end and keeps index, frame and sound records; skipped stretches are
// dropped, so tests see damage only through what is absent and through end and end_offset.
walked walk_file(const std::string& path, bool read_payloads) {
    FileIO file;
    EXPECT_TRUE(file.open(path));
    record_walker walker(file, file.size(), read_payloads);
    walked w;
    gps_values gps;
    walked_record rec;
    while (walker.next(rec)) {
        switch (rec.kind) {
            case record_kind::index:
                // The same gps object goes into each call, so a text that changes nothing leaves
                // the values of the earlier index records standing, and the copy pushed below
                // records that carried-over state.
                parse_gps_text(rec.index.gps_text, gps);
                w.indexes.push_back(rec);
                w.gps.push_back(gps);
                break;
            case record_kind::frame:
                w.frames.push_back(rec);
                break;
            case record_kind::sound:
                w.sounds.push_back(rec);
                // A walk that passes over payloads must leave payload() empty, even right after a
                // sound record.
                EXPECT_EQ(walker.payload().size(), read_payloads ? size_t(kSoundBytes) : 0u);
                break;
            case record_kind::skipped:
                break;
        }
    }
    w.end = walker.end();
    w.end_offset = walker.end_offset();
    return w;
}

// The function edits the plan in place before the file is written; the name becomes the suffix of
// the test's name.
struct damage_case {
    const char* name;
    std::function<void(gen::recording_plan&)> apply;
};
// GoogleTest picks this overload up by argument-dependent lookup; without it a failing parameter
// would be printed as raw bytes.
void PrintTo(const damage_case& c, std::ostream* os) {
    *os << c.name;
}

class GeneratedRecordingTest : public ::testing::TestWithParam<damage_case> {};

// The frames a reader must deliver: those of usable groups, up to a cut payload; in a group with
// an oversized frame only those before it (the rest of the group lies behind the skip).
struct expectation {
    // These pointers lead into the manifest given to expected_from(), which must stay alive and
    // unchanged while the expectation is in use.
    std::vector<const gen::group_info*> groups;
    std::vector<const gen::frame_info*> frames;
    int64_t cut_at = -1;
};

// Derives the reader's result from the manifest alone. A damaged group adds neither its index nor
// its frames. A group with a cut frame is still listed, since it is pushed before its frames are
// looked at.
expectation expected_from(const gen::recording_manifest& m) {
    expectation e;
    for (size_t g = 0; g < m.groups.size() && e.cut_at < 0; ++g) {
        const gen::group_info& group = m.groups[g];
        if (group.damaged) {
            continue;
        }
        e.groups.push_back(&group);
        for (size_t k = 0; k < group.frames.size(); ++k) {
            const gen::frame_info& f = group.frames[k];
            // The break leaves only the frame loop; the outer loop then ends because cut_at is no
            // longer negative, so groups behind the cut are not expected either.
            if (f.cut) {
                e.cut_at = f.record_offset;
                break;
            }
            // A payload of exactly kReadBufferSize bytes is still expected; one byte more ends
            // this group, but the next group is examined as usual.
            if (f.payload_size > kReadBufferSize) {
                break;
            }
            e.frames.push_back(&f);
        }
    }
    return e;
}

TEST_P(GeneratedRecordingTest, ReaderFindsWhatWasWritten) {
    test::temp_file tmp;
    gen::recording_plan plan = gen::simple_plan(4, 8, 15);
    plan.groups[1].frame_rate = 5;
    plan.groups[2].gps = gen::gps_kind::void_status;
    plan.groups[3].gps = gen::gps_kind::none;
    plan.groups[3].extra = 77;
    // Applied after the edits above, so a case can override them: frame_rate_zero turns the rate
    // of 5 in group 1 into 0.
    GetParam().apply(plan);
    gen::recording_manifest manifest;
    std::string error;
    ASSERT_TRUE(gen::write_recording(tmp.path(), plan, &manifest, &error)) << error;
    const expectation e = expected_from(manifest);

    // The seeking walk is compared by record counts only; the detailed checks below all use the
    // walk that reads payloads.
    walked seeking = walk_file(tmp.path(), false);
    walked w = walk_file(tmp.path(), true);
    ASSERT_EQ(seeking.frames.size(), w.frames.size());
    ASSERT_EQ(seeking.indexes.size(), w.indexes.size());

    // Index records of the usable groups, with their telemetry.
    ASSERT_EQ(w.indexes.size(), e.groups.size());
    for (size_t i = 0; i < e.groups.size(); ++i) {
        const gen::group_info& g = *e.groups[i];
        const walked_record& r = w.indexes[i];
        EXPECT_EQ(r.offset, g.index_offset);
        EXPECT_EQ(r.index.frame_rate, g.frame_rate);
        EXPECT_EQ(r.index.timestamp, g.timestamp);
        EXPECT_EQ(r.index.date_time, g.date_time);
        EXPECT_EQ(std::string(r.index.gps_text), g.gps_text);
        EXPECT_EQ(r.index.extra, g.extra);
        EXPECT_EQ(r.index.picture_size_flag != 0, g.width == 1280);
        EXPECT_NEAR(w.gps[i].latitude, g.latitude, 1e-6) << i;
        EXPECT_NEAR(w.gps[i].longitude, g.longitude, 1e-6) << i;
        EXPECT_NEAR(w.gps[i].speed, g.speed, 1e-6) << i;
    }

    // Every frame the reader must deliver, in order, and nothing that was not written.
    std::map<int64_t, const walked_record*> by_offset;
    // Lookup by file offset keeps the comparison working when the walk delivers written frames
    // that the expectation leaves out.
    for (const walked_record& r : w.frames) {
        by_offset[r.offset] = &r;
    }
    std::map<int64_t, const gen::frame_info*> written;
    for (const gen::group_info& g : manifest.groups) {
        for (const gen::frame_info& f : g.frames) {
            written[f.record_offset] = &f;
        }
    }
    // Here every frame of the manifest is allowed, also those of damaged groups; the next loop
    // makes the stricter demand that the expected ones are present.
    for (const walked_record& r : w.frames) {
        EXPECT_TRUE(written.count(r.offset)) << "phantom frame at " << r.offset;
    }
    for (const gen::frame_info* f : e.frames) {
        auto it = by_offset.find(f->record_offset);
        ASSERT_NE(it, by_offset.end()) << "missing frame at " << f->record_offset;
        const walked_record& r = *it->second;
        EXPECT_EQ(r.frame.key, f->key);
        EXPECT_EQ(r.frame.payload_size, f->payload_size);
        EXPECT_EQ(r.frame.g_x, f->g_x);
        EXPECT_EQ(r.frame.g_y, f->g_y);
        EXPECT_EQ(r.frame.g_z, f->g_z);
        EXPECT_EQ(r.timestamp, f->timestamp) << f->record_offset;
    }

    // Sound records before the end of the data.
    size_t sounds = 0;
    for (const gen::sound_info& s : manifest.sounds) {
        // A sound record behind the cut frame is out of reach, because the walk ends at the cut.
        if (e.cut_at >= 0 && s.offset > e.cut_at) {
            continue;
        }
        // Must abort rather than merely report, since the next lines index w.sounds with this
        // counter.
        ASSERT_LT(sounds, w.sounds.size());
        EXPECT_EQ(w.sounds[sounds].offset, s.offset);
        EXPECT_EQ(w.sounds[sounds].timestamp, int64_t(s.timestamp));
        ++sounds;
    }
    EXPECT_EQ(w.sounds.size(), sounds);

    // The end offset is compared only for a cut, where it must be the start of the incomplete
    // record and not the end of the file.
    EXPECT_EQ(w.end, e.cut_at >= 0 ? walk_end::cut : walk_end::file_end);
    if (e.cut_at >= 0) {
        EXPECT_EQ(w.end_offset, e.cut_at);
    }

    // First and last index record: the first and last usable groups (the last one needs a frame
    // after it). They agree with the generator's own probe wherever no group is damaged.
    FileIO file;
    ASSERT_TRUE(file.open(tmp.path()));
    const int64_t first_expected = e.groups.empty() ? -1 : e.groups.front()->index_offset;
    int64_t last_expected = -1;
    // Each later group that has frames overwrites the result, so the last such group wins, and -1
    // remains if there is none.
    for (const gen::group_info* g : e.groups) {
        if (!g->frames.empty()) {
            last_expected = g->index_offset;
        }
    }
    index_location first = locate_first_index(file, file.size());
    index_location last = locate_last_index(file, file.size());
    EXPECT_EQ(first.offset, first_expected);
    EXPECT_EQ(last.offset, last_expected);
    bool any_damaged = false;
    for (const gen::group_info& g : manifest.groups) {
        any_damaged = any_damaged || g.damaged;
    }
    if (!any_damaged) {
        EXPECT_EQ(first.offset, manifest.first_index_offset);
        EXPECT_EQ(last.offset, manifest.last_index_offset);
    }

    // Seeking to any frame lands on its own group's index record.
    for (const gen::group_info* g : e.groups) {
        // Uses all frames of the group, including cut ones and those behind an oversized frame,
        // because the search depends on index records and not on whether the frame can be read.
        for (const gen::frame_info& f : g->frames) {
            EXPECT_EQ(find_index_at_or_before(file, file.size(), f.frame_offset), g->index_offset);
        }
    }
}

// Each case changes one aspect of the plan built in the test. Group numbers in groups[] count from
// 0, so groups[1] is the second group.
const damage_case kCases[] = {
    {"plain", [](gen::recording_plan&) {}},
    {"garbage_first_sector", [](gen::recording_plan& s) { s.damage.garbage_first_sector = true; }},
    {"garbage_after_group", [](gen::recording_plan& s) { s.damage.garbage_after_group = 1; }},
    {"trailing_garbage", [](gen::recording_plan& s) { s.damage.trailing_garbage_sectors = 3; }},
    {"cut_payload",
     [](gen::recording_plan& s) {
         s.damage.cut_group = 2;
         s.damage.cut_frame = 3;
     }},
    {"frame_rate_zero", [](gen::recording_plan& s) { s.groups[1].frame_rate = 0; }},
    {"first_group_frame_rate_zero", [](gen::recording_plan& s) { s.groups[0].frame_rate = 0; }},
    {"oversized_payload",
     [](gen::recording_plan& s) {
         s.damage.oversized_group = 1;
         s.damage.oversized_frame = 2;
     }},
    {"no_sound_at_start", [](gen::recording_plan& s) { s.groups[0].sound_before = false; }},
    {"dangling_index_at_end",
     [](gen::recording_plan& s) { s.damage.dangling_index_at_end = true; }},
};

// The case name becomes part of the test name, so it must be unique in the table and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Damage, GeneratedRecordingTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zeb
