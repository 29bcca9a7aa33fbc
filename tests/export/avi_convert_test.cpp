// The conversion walk on hand-made record files, read back with the RIFF checker.

#include <gtest/gtest.h>

#include <atomic>

#include "export/avi_convert.h"
#include "export/avi_file_view.h"
#include "export/export_test_support.h"
#include "recfile/cpd_fixture.h"

namespace zeb::exporting {
namespace {

using testing::avi_file_view;
using testing::read_avi;
using testing::temp_folder;

// Index record with the given group length and picture size flag at the end of b.
test::cpd_bytes& index_with(test::cpd_bytes& b, uint8_t group_length, uint8_t rate = 15,
                            uint8_t large = 0) {
    // The start is taken before index() appends, so that offsets 12 and 13 below fall inside the
    // new record. b is returned so that frames can be chained on to it.
    size_t at = b.bytes.size();
    b.index(rate, 1000);
    b.bytes[at + 12] = large;
    b.bytes[at + 13] = group_length;
    return b;
}

// Writes b as r.cpd in dir, converts it to r.avi and parses the result. The checks are EXPECT, so
// after a failure the caller still gets a view, perhaps with few streams or samples; callers that
// index into it assert the counts first where that matters.
avi_file_view convert(const temp_folder& dir, const test::cpd_bytes& b,
                      avi_convert_result* result = nullptr) {
    EXPECT_TRUE(testing::write_bytes(dir / "r.cpd", b.bytes));
    avi_convert_result r = convert_recording_to_avi(dir / "r.cpd", dir / "r.avi");
    EXPECT_TRUE(r.ok()) << r.message;
    if (result != nullptr) {
        *result = r;
    }
    avi_file_view v = read_avi(dir / "r.avi");
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(v.problems.empty()) << v.problems.front();
    return v;
}

// Stream numbers follow the order in which streams first appear in the recording. Video is stream
// 0 in recordings without sound and stream 1 where a sound record comes first.
std::vector<uint32_t> video_sizes(const avi_file_view& v, int stream) {
    std::vector<uint32_t> out;
    for (const auto* c : v.stream_samples(stream)) {
        out.push_back(c->size);
    }
    return out;
}

// Since each frame in a case has its own size, the list of written sizes tells exactly which
// frames were kept and in what order.
struct group_case {
    const char* name;
    uint8_t group_length;
    std::vector<bool> keys;            // the frame records after the index record
    std::vector<uint32_t> kept_sizes;  // payload sizes written (frame k has size 10 + k)
};

// A group length of n keeps n + 1 frames from each start of the count. With length 1 and keys at
// frames 0 and 3, frames 0 and 1 are kept, 2 is dropped, 3 and 4 are kept and 5 is dropped, which
// gives sizes 10, 11, 13, 14. Without a key frame the index record alone starts the count, so 10
// and 11 remain.
TEST(AviConvert, groupLengthKeepsTheFirstFramesAfterEachIndexOrKeyFrame) {
    const group_case cases[] = {
        {"length 2, key then five", 2, {true, false, false, false, false, false}, {10, 11, 12}},
        {"length 0", 0, {true, false, false}, {10}},
        {"key frame restarts the count",
         1,
         {true, false, false, true, false, false},
         {10, 11, 13, 14}},
        {"no key frame in the group", 1, {false, false, false}, {10, 11}},
        {"length 255 keeps all", 255, {true, false, false, false}, {10, 11, 12, 13}},
    };
    for (const group_case& c : cases) {
        SCOPED_TRACE(c.name);
        temp_folder dir;
        test::cpd_bytes b;
        index_with(b, c.group_length);
        for (size_t k = 0; k < c.keys.size(); ++k) {
            b.frame(c.keys[k], uint32_t(10 + k));
        }
        b.pad();
        index_with(b, c.group_length).frame(true, 40).pad();  // a second group: count restarts
        avi_file_view v = convert(dir, b);
        std::vector<uint32_t> want = c.kept_sizes;
        // The second group's only frame has size 40, outside the range the first group uses, so it
        // cannot be mistaken for a frame of that group.
        want.push_back(40);
        EXPECT_EQ(video_sizes(v, 0), want);
        ASSERT_EQ(v.streams.size(), 2u);
        // There is no sound here, so the streams are video and text. The text stream has one
        // sample for each video frame, and therefore the same length; dropped frames count in
        // neither.
        EXPECT_EQ(v.streams[0].length, want.size());
        EXPECT_EQ(v.streams[1].length, want.size());
        EXPECT_EQ(v.total_frames, want.size());
    }
}

TEST(AviConvert, everyVideoSampleIsFollowedByAnEmptyTextSample) {
    temp_folder dir;
    test::cpd_bytes b;
    index_with(b, 29).frame(true, 7).frame(false, 8).frame(false, 9).pad();
    avi_file_view v = convert(dir, b);
    // Three frames give six samples, strictly in pairs of video and text, which is why the loop
    // steps by two.
    ASSERT_EQ(v.samples.size(), 6u);
    for (size_t i = 0; i < v.samples.size(); i += 2) {
        EXPECT_EQ(v.samples[i].id, "00dc");
        EXPECT_EQ(v.samples[i + 1].id, "01tx");
        // An empty text is still a sample with one byte, a terminating zero, and not a chunk of
        // size 0.
        EXPECT_EQ(v.bytes_of(v.samples[i + 1]), std::vector<uint8_t>{0});
    }
    // idx1 flags: key frames on the key video sample and on every text sample only.
    std::vector<bool> keys;
    for (const auto& e : v.idx1) {
        keys.push_back(e.key);
    }
    // Read in pairs: key frame and text, then two plain frames, each with its text. The text
    // entries are flagged as keys whatever their video frame is.
    EXPECT_EQ(keys, (std::vector<bool>{true, true, false, true, false, true}));
}

TEST(AviConvert, streamHeadersAndFormats) {
    // Runs once for each picture size flag: 0 stands for 640 x 480 and 1 for 1280 x 1024. The size
    // must appear alike in the stream header, the main header and the bitmap header.
    for (uint8_t large : {uint8_t(0), uint8_t(1)}) {
        temp_folder dir;
        test::cpd_bytes b;
        b.sound(900).pad();  // sound first: the audio stream is stream 0
        index_with(b, 29, 10, large).frame(true, 5).pad();
        b.sound(1900).pad().sound(2900).pad();
        avi_file_view v = convert(dir, b);
        const int w = large ? 1280 : 640, h = large ? 1024 : 480;
        ASSERT_EQ(v.streams.size(), 3u);
        const auto& a = v.streams[0];
        const auto& vid = v.streams[1];
        const auto& t = v.streams[2];
        // Type and handler are four characters each, so the joined string checks three fields at
        // once: "auds", "G711" and "AudioStream".
        EXPECT_EQ(a.type + a.handler + a.name, "audsG711AudioStream");
        EXPECT_EQ(vid.type + vid.handler + vid.name, "vidsH264VideoStream");
        EXPECT_EQ(t.type + t.handler + t.name, "txtsGAB2TextStream");
        EXPECT_EQ(a.rate, 8000u);
        EXPECT_EQ(a.sample_size, 1u);
        // The length counts samples of one byte: three sound records of 8000 bytes make 24000.
        EXPECT_EQ(a.length, 24000u);
        EXPECT_EQ(vid.rate, 10u);
        EXPECT_EQ(t.rate, 10u);
        EXPECT_EQ(vid.quality, 0xFFFFFFFFu);
        // The frame rectangle is left, top, right, bottom. With the corner at 0, 0 its last two
        // values are the width and the height.
        EXPECT_EQ(vid.frame[2], w);
        EXPECT_EQ(vid.frame[3], h);
        EXPECT_EQ(v.width, uint32_t(w));
        // The standard 40-byte bitmap header, 24 bits, "H264".
        ASSERT_EQ(vid.format.size(), 40u);
        EXPECT_EQ(vid.format[0], 40);
        // Little-endian, low byte first: 1280 is 0x0500, so byte 4 is 0 and byte 5 is 5.
        EXPECT_EQ(vid.format[4] | vid.format[5] << 8, w);
        EXPECT_EQ(vid.format[8] | vid.format[9] << 8, h);
        EXPECT_EQ(std::string(vid.format.begin() + 16, vid.format.begin() + 20), "H264");
        // A WAVEFORMATEX for G.711 mu-law: format tag 7, one channel, 8000 samples per second
        // (0x1F40, stored as 0x40, 0x1F), 8000 bytes per second, block size 1, 8 bits, and no
        // extra bytes.
        EXPECT_EQ(a.format, (std::vector<uint8_t>{7, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1,
                                                  0, 8, 0, 0, 0}));
        EXPECT_EQ(t.format, std::vector<uint8_t>(4, 0));
        // Three sound writes of 8000 samples each, in order.
        auto sound = v.stream_samples(0);
        ASSERT_EQ(sound.size(), 3u);
        for (const auto* c : sound) {
            EXPECT_EQ(c->id, "00wb");
            EXPECT_EQ(c->size, 8000u);
        }
    }
}

// One file holds every kind of damage in turn, with a differently sized frame in each place, so
// the sizes that come out show which records the walk passed over and where it found its way
// again.
TEST(AviConvert, damagedRecordsFollowTheReadersRules) {
    temp_folder dir;
    test::cpd_bytes b;
    b.frame(true, 30).pad();                     // before any index record: not written
    index_with(b, 29, 0).frame(true, 31).pad();  // frame rate 0: its group is skipped
    // The group ends 3 bytes below a sector boundary: the bad marker read there moves the walk
    // to the boundary, so the index record on it is not lost.
    index_with(b, 29, 15).frame(true, 2048 - 128 - 16 - 3).pad();
    // A good frame stands before the oversized record and another group follows it, which shows
    // that only the oversized record is lost and the walk goes on behind it.
    index_with(b, 29, 15).frame(true, 11);
    b.frame_claiming(false, kReadBufferSize + 1, 4).pad();  // oversized: skipped
    index_with(b, 29, 30).frame(true, 12).frame(false, 13);
    // The header claims 500 bytes but only 100 follow, so the frame is incomplete and must not be
    // written even in part.
    b.frame_claiming(false, 500, 100);  // cut by the end of the file: dropped
    avi_convert_result r;
    avi_file_view v = convert(dir, b, &r);
    // 1901 is 2048 - 128 - 16 - 3, the frame that ends just below the sector boundary. Sizes 30
    // and 31 are missing because no usable index record stood before them.
    EXPECT_EQ(video_sizes(v, 0), (std::vector<uint32_t>{1901, 11, 12, 13}));
    // The rates in file order are 0, 15, 15, 30. Zero is passed over, and the later 30 does not
    // change the rate of a stream that has already taken 15.
    EXPECT_EQ(r.frame_rate, 15);  // the first usable rate
    EXPECT_EQ(v.streams[0].rate, 15u);
}

// The frame record has no index record before it and is not written, so neither a video stream nor
// its text stream comes into being.
TEST(AviConvert, aFileWithoutIndexRecordsHasOnlySound) {
    temp_folder dir;
    test::cpd_bytes b;
    b.sound(1).pad().frame(true, 9).pad();
    avi_file_view v = convert(dir, b);
    ASSERT_EQ(v.streams.size(), 1u);
    EXPECT_EQ(v.streams[0].type, "auds");
}

TEST(AviConvert, anEmptyFileGivesAnAviWithoutStreams) {
    temp_folder dir;
    // The conversion must report success, and the file it writes must still parse as RIFF without
    // problems; convert() checks both.
    avi_file_view v = convert(dir, test::cpd_bytes{});
    EXPECT_TRUE(v.streams.empty());
    EXPECT_TRUE(v.samples.empty());
}

TEST(AviConvert, progressIsReportedInOrderUpToTheFileSize) {
    temp_folder dir;
    test::cpd_bytes b;
    for (int g = 0; g < 200; ++g) {
        b.sound(uint32_t(g * 1000)).pad();
        index_with(b, 29).frame(true, 3000).frame(false, 2000).pad();
    }
    ASSERT_TRUE(testing::write_bytes(dir / "r.cpd", b.bytes));
    std::vector<std::pair<int64_t, int64_t>> seen;
    avi_convert_options o;
    // The total is the size of the record file, not of the AVI, and done may repeat but not fall.
    // More than two reports are asked for, so a mere start and end would not pass.
    o.progress = [&](int64_t done, int64_t total) { seen.emplace_back(done, total); };
    ASSERT_TRUE(convert_recording_to_avi(dir / "r.cpd", dir / "r.avi", o).ok());
    ASSERT_GT(seen.size(), 2u);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].second, b.size());
        if (i > 0) {
            EXPECT_GE(seen[i].first, seen[i - 1].first);
        }
    }
    EXPECT_EQ(seen.back().first, b.size());
}

TEST(AviConvert, stopEndsTheConversionAndKeepsAnEarlierFile) {
    temp_folder dir;
    test::cpd_bytes b;
    // Fifty groups of 100000 bytes make about 5 MB, so the stop after the first 1000000 bytes
    // comes well before the end.
    for (int g = 0; g < 50; ++g) {
        index_with(b, 29).frame(true, 100000).pad();
    }
    ASSERT_TRUE(testing::write_bytes(dir / "r.cpd", b.bytes));
    ASSERT_TRUE(testing::write_bytes(dir / "r.avi", {'o', 'l', 'd'}));
    std::atomic<bool> stop{false};
    avi_convert_options o;
    o.stop = &stop;
    // The flag is set from inside the conversion's own progress call, which makes the moment of
    // the stop depend on bytes done and not on timing.
    o.progress = [&](int64_t done, int64_t) { stop = done > 1000000; };
    avi_convert_result r = convert_recording_to_avi(dir / "r.cpd", dir / "r.avi", o);
    EXPECT_EQ(r.status, export_status::stopped);
    EXPECT_EQ(testing::file_bytes(dir / "r.avi"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // Besides the untouched old file, no partial or temporary file may stay in the folder.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"r.avi", "r.cpd"}));
}

// Each refusal has its own status, and the messages checked name the file concerned. The folder
// listing at the end covers all the cases together: none of them may leave a new file behind.
TEST(AviConvert, refusals) {
    temp_folder dir;
    test::cpd_bytes b;
    index_with(b, 29).frame(true, 10).pad();
    // A record file whose AVI name is its own name: never replaced.
    ASSERT_TRUE(testing::write_bytes(dir / "x.avi", b.bytes));
    avi_convert_result same = convert_recording_to_avi(dir / "x.avi", dir / "x.avi");
    EXPECT_EQ(same.status, export_status::same_file);
    EXPECT_EQ(testing::file_bytes(dir / "x.avi"), b.bytes);
    // A missing record file or a folder: nothing is created.
    avi_convert_result missing = convert_recording_to_avi(dir / "none.cpd", dir / "none.avi");
    EXPECT_EQ(missing.status, export_status::cannot_read);
    EXPECT_NE(missing.message.find("none.cpd"), std::string::npos);
    EXPECT_EQ(convert_recording_to_avi(dir.path(), dir / "d.avi").status,
              export_status::cannot_read);
    // A target in a missing folder, or a target that is a folder.
    avi_convert_result nofolder = convert_recording_to_avi(dir / "x.avi", dir / "no/x2.avi");
    EXPECT_EQ(nofolder.status, export_status::cannot_write);
    EXPECT_NE(nofolder.message.find("no/x2.avi"), std::string::npos);
    std::filesystem::create_directory(dir / "sub.avi");
    EXPECT_EQ(convert_recording_to_avi(dir / "x.avi", dir / "sub.avi").status,
              export_status::cannot_write);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"sub.avi", "x.avi"}));
}

// The folder is dropped and the last three characters give way to "avi", whatever they are; a dot
// is not looked for. A name shorter than three characters has ".avi" appended instead.
TEST(AviConvert, aviNames) {
    EXPECT_EQ(avi_name_for("/card/C_250614-083005.cpd"), "C_250614-083005.avi");
    EXPECT_EQ(avi_name_for("rel.CPD"), "rel.avi");
    EXPECT_EQ(avi_name_for("/a/b/noext"), "noavi");  // the last three characters, as ever
    EXPECT_EQ(avi_name_for("ab"), "ab.avi");
}

// A file that cannot be read is listed as skipped but does not fail the job, and the files after
// it are still converted.
TEST(AviConvertProc, convertsEachFileInOrderSkippingUnreadableOnes) {
    temp_folder dir;
    std::filesystem::create_directory(dir / "out");
    test::cpd_bytes with_fix, without;
    with_fix.index(15, 1000, "$GPRMC,083005.00,A,3731.5000,N,12701.2500,E,12.5,0.0,140625,,,A*00");
    with_fix.frame(true, 10).pad();
    index_with(without, 29).frame(true, 10).pad();
    ASSERT_TRUE(testing::write_bytes(dir / "a.cpd", with_fix.bytes));
    ASSERT_TRUE(testing::write_bytes(dir / "b.cpd", without.bytes));
    avi_convert_job job;
    job.files = {dir / "a.cpd", dir / "gone.cpd", dir / "b.cpd"};
    job.target_folder = dir / "out";
    std::vector<std::string> started;
    avi_convert_events events;
    events.file_started = [&](size_t i, const std::string& name) {
        started.push_back(std::to_string(i) + ":" + name);
    };
    avi_job_result r = AviConvertProc(job, events);
    EXPECT_TRUE(r.ok()) << r.message;
    // The index is the place in job.files. The missing file is announced too, so it keeps its
    // number and b.avi is 2, not 1.
    EXPECT_EQ(started, (std::vector<std::string>{"0:a.avi", "1:gone.avi", "2:b.avi"}));
    EXPECT_EQ(r.skipped, std::vector<std::string>{dir / "gone.cpd"});
    // The GPX only beside the AVI of the recording with a fix.
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir / "out")) {
        out.push_back(e.path().filename().string());
    }
    // A directory iterator gives names in no fixed order, so they are sorted before the
    // comparison.
    std::sort(out.begin(), out.end());
    EXPECT_EQ(out, (std::vector<std::string>{"a.avi", "a.gpx", "b.avi"}));
}

}  // namespace
}  // namespace zeb::exporting

namespace zeb::exporting {
namespace {

// The conversion reads the file in windows of several megabytes; records, garbage runs and
// groups that cross a window's end must come out as a continuous walk gives them.
TEST(AviConvert, recordsAcrossReadWindowsComeOutAsInOneWalk) {
    temp_folder dir;
    test::cpd_bytes b;
    for (int g = 0; g < 30; ++g) {
        b.sound(uint32_t(g * 1000)).pad();
        // Every third group has length 2. With keys at frames 0 and 4 it loses only frame 3, so
        // the frame count has to carry over correctly when a window ends inside the group.
        index_with(b, uint8_t(g % 3 == 0 ? 2 : 29));
        for (int k = 0; k < 6; ++k) {
            // The sizes shift with g and k, odd and even mixed, so that records meet the window
            // ends at many different offsets. For g = 1, k = 1 the size is 100000 + 97 + 331 + 1 =
            // 100429.
            b.frame(k == 0 || k == 4, uint32_t(100000 + 97 * g + 331 * k + (g * k % 2)));
        }
        b.pad();
        if (g % 4 == 1) {
            b.garbage(2048 * 300);  // 600 KiB without a marker
        }
    }
    // Guards the test's purpose: a file of 16 MiB or less might not cross enough window ends.
    ASSERT_GT(b.size(), int64_t(16) << 20);
    ASSERT_TRUE(testing::write_bytes(dir / "w.cpd", b.bytes));
    // The expected frames and sound come from the reader's own walk over the same file, not from
    // numbers worked out here.
    testing::kept_media kept = testing::kept_by_reader(dir / "w.cpd");
    avi_convert_result r = convert_recording_to_avi(dir / "w.cpd", dir / "w.avi");
    ASSERT_TRUE(r.ok()) << r.message;
    avi_file_view v = read_avi(dir / "w.avi");
    ASSERT_TRUE(v.problems.empty()) << v.problems.front();
    // Each group begins with sound, so sound is stream 0 and video is stream 1. The payload bytes
    // are compared as well as the count, which would show a frame joined wrongly across two
    // windows.
    auto video = v.stream_samples(1);
    ASSERT_EQ(video.size(), kept.frames.size());
    for (size_t i = 0; i < video.size(); ++i) {
        EXPECT_EQ(v.bytes_of(*video[i]), kept.frames[i]) << i;
    }
    EXPECT_EQ(v.streams[0].length, kept.sound.size());
}

}  // namespace
}  // namespace zeb::exporting
