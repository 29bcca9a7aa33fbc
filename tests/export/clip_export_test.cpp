// MP4 and Matroska clips of one or more recordings, checked from outside with ffprobe, ffmpeg
// and a headless Chromium; the sound's time line on its own; the zeb-cpd forms.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "common/file_size_limit.h"
#include "export/clip_export.h"
#include "export/clip_test_support.h"
#include "export/export_test_support.h"
#include "export/local_http_server.h"
#include "export/sound_track.h"
#include "export/text_format.h"

namespace zeb::exporting {
namespace {

using testing::decoded_numbers;
using testing::expected_clip;
using testing::expected_for;
using testing::ffprobe;
using testing::ffprobe_number;
using testing::line_of;
using testing::lines;
using testing::make_recording;
using testing::run_command;
using testing::shell_quoted;
using testing::temp_folder;
using testing::top_level_boxes;

// Exports generated recordings as clips and judges the results from outside, by running other
// programs on the files or reading their bytes. The suite makes three recordings once and shares
// them read-only between tests, while each test writes into a folder of its own. Expected frames
// and durations come from the recordings' manifests through line_of and expected_for, so the
// exporter is not compared with itself. The sound time line is tested without files, through an
// encoder that only collects samples. The last tests run the command-line program, and are built
// only where its path is defined.
class Clip : public ::testing::Test {
  protected:
    // Runs once, before the first test of the suite. The recordings made here serve every Clip
    // test, so a test that needs a changed one must copy it into its own folder first.
    static void SetUpTestSuite() {
        log_media_errors_only();
        // Held by pointer so that TearDownTestSuite decides when the folder object goes, rather
        // than the destruction order of static objects at program exit.
        s_dir = new temp_folder;
        gen::recording_plan a = gen::simple_plan(5, 30, 30);
        a.groups[0].gps = gen::gps_kind::none;  // the first fix is in the second group
        s_a = make_recording(*s_dir, "a.cpd", a, &s_manifest_a);
        gen::recording_plan b = gen::simple_plan(3, 10, 10);
        b.seed = 7;
        b.first_timestamp = 9000000;       // another clock: the merge does not follow it
        b.groups[2].sound_before = false;  // its last second is silent
        s_b = make_recording(*s_dir, "b.cpd", b, &s_manifest_b);
        // Its picture size is not that of the first recording, which is what the refused merges
        // and the burn-in test need.
        s_c = make_recording(*s_dir, "c.cpd", gen::simple_plan(2, 5, 5, true), &s_manifest_c);
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    static temp_folder* s_dir;
    static std::string s_a, s_b, s_c;
    static gen::recording_manifest s_manifest_a, s_manifest_b, s_manifest_c;
    // googletest builds a new fixture object for each test, so this folder starts empty every
    // time. The checks that names() is empty depend on that.
    temp_folder out;
};

temp_folder* Clip::s_dir = nullptr;
std::string Clip::s_a, Clip::s_b, Clip::s_c;
gen::recording_manifest Clip::s_manifest_a, Clip::s_manifest_b, Clip::s_manifest_c;

TEST_F(Clip, mp4HasTheSameH264BytesAacSoundTimedTextAndItsIndexInFront) {
    const std::string mp4 = out / "a.mp4";
    clip_result r = export_clip({s_a}, {}, mp4);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(lines(ffprobe("-show_entries stream=codec_name,codec_type,width,height,channels "
                            "-of csv=p=0",
                            mp4)),
              (std::vector<std::string>{"h264,video,640,480", "aac,audio,1",
                                        "mov_text,subtitle,N/A,N/A"}));
    testing::command_result v = testing::extract_h264(mp4, out / "v.h264");
    ASSERT_EQ(v.status, 0) << v.out;
    // The track is copied out without decoding, so this is a byte comparison: an encoded-again or
    // repackaged picture would fail even if it looked the same.
    EXPECT_EQ(testing::file_bytes(out / "v.h264"), testing::kept_by_reader(s_a).video_bytes());
    const std::vector<std::string> boxes = top_level_boxes(mp4);
    // Only mdat is asserted to exist. If moov were missing, its iterator would be the end of the
    // list, which is not less than mdat, so the order check below fails as well.
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov, mdat) << "fast start: the index before the data";
    testing::expect_decodes_silently(mp4);
    // One caption per frame, with its group's date and time.
    testing::command_result t =
        run_command("ffmpeg -nostdin -v error -i " + shell_quoted(mp4) + " -map 0:s -f srt -");
    const std::vector<std::string> text = lines(t.out);
    // Counts lines rather than captions: it relies on each caption having exactly one line with a
    // speed in it, so a caption text with two such lines would break the count.
    EXPECT_EQ(std::count_if(text.begin(), text.end(),
                            [](const std::string& l) { return l.find(" km/h ") != l.npos; }),
              s_manifest_a.total_frames());
    EXPECT_NE(t.out.find("2025-06-14 08:30:09  "), std::string::npos) << "the last group's time";
    // Each caption ends where the next picture starts: no empty sample between two (at most
    // one after the last).
    const std::vector<std::string> samples = lines(ffprobe(
        "-select_streams s -count_packets -show_entries stream=nb_read_packets -of csv=p=0", mp4));
    ASSERT_EQ(samples.size(), 1u);
    // An empty sample after each caption would nearly double the packet count. With N frames only
    // N or N + 1 packets pass, the extra one being allowed after the last caption.
    EXPECT_GE(std::stoll(samples[0]), s_manifest_a.total_frames());
    EXPECT_LE(std::stoll(samples[0]), s_manifest_a.total_frames() + 1);
}

// A stray byte before a picture's first start code belongs to no unit: the picture goes out with
// the same units as ever.
TEST_F(Clip, aPictureInAnotherStartCodeFormKeepsItsUnits) {
    const std::string odd = out / "odd.cpd";
    std::filesystem::copy_file(s_a, odd);
    // A picture that is not a key frame, from the middle of a group, so the odd start code is met
    // between ordinary pictures.
    const gen::frame_info& f = s_manifest_a.groups[1].frames[3];
    ASSERT_FALSE(f.key);
    {
        // The inner block closes the stream, and so flushes the changed byte, before the export
        // opens the file.
        std::fstream io(odd, std::ios::in | std::ios::out | std::ios::binary);
        io.seekg(f.record_offset + kFrameHeaderSize);
        char code[4] = {};
        io.read(code, 4);
        // The length is given explicitly because the bytes begin with zeros; a plain C string
        // would end at the first of them and compare as empty.
        ASSERT_EQ(std::string(code, 4), std::string("\0\0\0\1", 4));
        // A file stream needs a seek between reading and writing. The byte is overwritten in
        // place, so no offset or length in the file changes: 00 00 00 01 becomes 01 00 00 01,
        // whose last three bytes are still a short start code.
        io.seekp(f.record_offset + kFrameHeaderSize);
        io.put('\x01');
    }
    std::vector<std::vector<uint8_t>> streams;
    // The intact recording goes through the same steps as the changed one, giving a.mp4 and
    // odd.mp4, so that the two extracted streams can be compared.
    for (const std::string& in : {s_a, odd}) {
        const std::string mp4 = out / (std::filesystem::path(in).stem().string() + ".mp4");
        clip_result r = export_clip({in}, {}, mp4);
        ASSERT_TRUE(r.ok()) << r.message;
        EXPECT_EQ(r.video_frames, s_manifest_a.total_frames());
        const std::string h264 = mp4 + ".h264";
        testing::command_result v = testing::extract_h264(mp4, h264);
        ASSERT_EQ(v.status, 0) << v.out;
        streams.push_back(testing::file_bytes(h264));
    }
    // Two empty streams would also be equal, so the comparison below means something only after
    // this check.
    EXPECT_FALSE(streams[0].empty());
    EXPECT_EQ(streams[0], streams[1]);
}

// Damaged recordings: the clip holds exactly the pictures a reader keeps, as they are, and plays.
TEST_F(Clip, aDamagedRecordingGivesThePicturesAReaderKeeps) {
    // Each case sets fields of the damage plan through a lambda without captures, which converts
    // to a plain function pointer.
    struct damage_case {
        const char* what;
        void (*apply)(gen::damage_plan&);
    };
    const damage_case cases[] = {
        {"garbage first", [](gen::damage_plan& d) { d.garbage_first_sector = true; }},
        {"garbage between groups", [](gen::damage_plan& d) { d.garbage_after_group = 2; }},
        {"an oversized frame", [](gen::damage_plan& d) { d.oversized_group = 1; }},
        {"cut inside a payload",
         [](gen::damage_plan& d) {
             d.cut_group = 3;
             d.cut_frame = 7;
         }},
        {"garbage at the end", [](gen::damage_plan& d) { d.trailing_garbage_sectors = 5; }},
    };
    for (const damage_case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new plan for each case, so that the damage of one does not add to the next. The file
        // names are reused, and every round must replace them.
        gen::recording_plan plan = gen::simple_plan(5, 30, 30);
        c.apply(plan.damage);
        const std::string in = make_recording(out, "damaged.cpd", plan);
        const std::string mp4 = out / "damaged.mp4";
        clip_result r = export_clip({in}, {}, mp4);
        ASSERT_TRUE(r.ok()) << r.message;
        // The reader's own view of the damaged file is the yardstick, not the manifest: pictures
        // lost to the damage are missing from both sides.
        const testing::kept_media kept = testing::kept_by_reader(in);
        EXPECT_EQ(r.video_frames, int64_t(kept.frames.size()));
        const std::string h264 = out / "damaged.h264";
        testing::command_result v = testing::extract_h264(mp4, h264);
        ASSERT_EQ(v.status, 0) << v.out;
        // EXPECT_TRUE on the comparison keeps a mismatch from printing the contents of two long
        // byte vectors.
        EXPECT_TRUE(testing::file_bytes(h264) == kept.video_bytes());
        testing::expect_decodes_silently(mp4);
    }
}

// A write that fails half-way (past the file size limit, as on a full disk) ends the export with
// its reason and leaves no file.
TEST_F(Clip, aFailedWriteSaysWhyAndLeavesNoFile) {
    const std::string mp4 = out / "full.mp4";
    // The limit is 256 KiB (262144 bytes), so the clip must be larger than that for the test to
    // mean anything. If the export succeeded, the lambda would return 1 and the exit code check
    // would fail.
    const auto outcome = test_support::run_with_file_size_limit(256 << 10, [&] {
        clip_result r = export_clip({s_a}, {}, mp4);
        std::printf("%s", r.message.c_str());
        // The message comes back as printed output, so it has to leave the stdio buffer before the
        // lambda returns.
        std::fflush(stdout);
        return r.status == export_status::cannot_write ? 0 : 1;
    });
    EXPECT_EQ(outcome.exit_code, 0) << outcome.printed;
    // This is the system's text for EFBIG, which shows that the message carries the cause of the
    // failed write and not just the fact.
    EXPECT_NE(outcome.printed.find("File too large"), std::string::npos) << outcome.printed;
    EXPECT_TRUE(out.names().empty());
}

TEST_F(Clip, creationTimeIsTheRecordersLocalTimeAndLocationTheFirstFix) {
    const char* old_tz = std::getenv("TZ");
    // Copied before the first setenv, because the pointer from getenv may no longer be valid once
    // the environment changes. After that, old_tz is only compared with null.
    const std::string saved = old_tz != nullptr ? old_tz : "";
    ::setenv("TZ", "KST-9", 1);  // nine hours east of UTC, no daylight saving
    ::tzset();
    clip_result r = export_clip({s_a}, {}, out / "t.mp4");
    // The zone is put back before anything is asserted, since a failed ASSERT returns at once and
    // would leave the rest of the process in the wrong zone. A TZ that was not set is removed, not
    // set to an empty string.
    old_tz != nullptr ? ::setenv("TZ", saved.c_str(), 1) : ::unsetenv("TZ");
    ::tzset();
    ASSERT_TRUE(r.ok()) << r.message;
    // The tag is in UTC: a POSIX zone of KST-9 is nine hours ahead, so 08:30:05 on the 14th
    // becomes 23:30:05 on the 13th.
    const std::string tags =
        ffprobe("-show_entries format_tags=creation_time,location -of default=nw=1", out / "t.mp4");
    // 2025-06-14 08:30:05 on the recorder in that zone.
    EXPECT_NE(tags.find("creation_time=2025-06-13T23:30:05"), std::string::npos) << tags;
    char location[64];
    // Group 0 was made without GPS, so the first position is that of group 1. The plus flag writes
    // the sign of positive values too, which is also what separates latitude from longitude.
    std::snprintf(location, sizeof location, "location=%+.4f%+.4f/",
                  s_manifest_a.groups[1].latitude, s_manifest_a.groups[1].longitude);
    EXPECT_NE(tags.find(location), std::string::npos) << tags;
}

// One export to try: the range in microseconds on the joined line, no to_us meaning up to the end,
// and merged adding the second recording after the first.
struct range_case {
    const char* name;
    int64_t from_us;
    std::optional<int64_t> to_us;
    bool merged;
    clip_format format;
};

// Frame count, the frames themselves, the duration and the sound's length, for ranges inside one
// recording and across a merge, in both containers.
TEST_F(Clip, aRangeHoldsItsFramesBackToTheKeyFrameAndSoundAsLongAsThePictures) {
    // A start between key frames is moved back to the last one before it, because the pictures
    // after it cannot be decoded alone. The range from 1990000 to 2000000 is only 10 ms, less than
    // one 33 ms frame interval, yet still gives every picture from that key frame on.
    const range_case cases[] = {
        {"whole", 0, std::nullopt, false, clip_format::mp4},
        {"mid-group start", 2500000, 4200000, false, clip_format::mp4},
        {"start on a key frame", 3000000, 3500000, false, clip_format::mp4},
        {"a frame's width", 1990000, 2000000, false, clip_format::mp4},
        {"within the last frame", 4960000, std::nullopt, false, clip_format::mp4},
        {"across the merge", 4500000, 6600000, true, clip_format::mp4},
        {"whole merge", 0, std::nullopt, true, clip_format::mp4},
        {"Matroska range", 2500000, 4200000, false, clip_format::matroska},
        {"Matroska merge", 3100000, std::nullopt, true, clip_format::matroska},
    };
    for (const range_case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool mp4 = c.format == clip_format::mp4;
        const std::string file = out / (std::string("r.") + (mp4 ? "mp4" : "mkv"));
        std::vector<std::string> files = {s_a};
        std::vector<const gen::recording_manifest*> manifests = {&s_manifest_a};
        if (c.merged) {
            files.push_back(s_b);
            manifests.push_back(&s_manifest_b);
        }
        clip_options options;
        options.format = c.format;
        clip_result r = export_clip(files, {c.from_us, c.to_us}, file, options);
        ASSERT_TRUE(r.ok()) << r.message;
        const expected_clip want = expected_for(line_of(manifests), c.from_us, c.to_us);
        // Reads the numbers drawn into the pictures after decoding, so a lost, repeated or
        // misplaced picture shows up even when the count is right.
        EXPECT_EQ(decoded_numbers(file, out / "y.raw", 640, 480), want.numbers);
        EXPECT_EQ(r.video_frames, int64_t(want.numbers.size()));
        EXPECT_EQ(ffprobe_number("-count_packets -select_streams v -show_entries "
                                 "stream=nb_read_packets",
                                 file),
                  double(want.numbers.size()));
        // Matroska keeps no duration per track: the file's is the pictures'.
        const double video = ffprobe_number(mp4 ? "-select_streams v -show_entries stream=duration"
                                                : "-show_entries format=duration",
                                            file);
        // Times are kept in whole milliseconds in the expectation; the tolerance of 1.5 ms leaves
        // room for rounding but not for a missing frame of 33 ms.
        EXPECT_NEAR(video, double(want.duration_ms) / 1000, 0.0015);
        // The sound lasts as long as the pictures: its last packet ends with the clip.
        const std::vector<std::string> sound = lines(ffprobe(
            "-select_streams a -show_entries packet=pts_time,duration_time -of csv=p=0", file));
        // The last row is read next, and back() on an empty list would be undefined.
        ASSERT_FALSE(sound.empty());
        const std::string& last = sound.back();
        // Each row is time,duration and stod stops at the comma. A last row of 4.096000,0.128000
        // gives 4.096 + 0.128 = 4.224 s as the end of the sound.
        const double end = std::stod(last) + std::stod(last.substr(last.find(',') + 1));
        EXPECT_NEAR(end, double(want.duration_ms) / 1000, 0.05) << last;
        testing::expect_decodes_silently(file);
    }
}

// The recording's tone is heard from the clip's start to its end: no stretch of the sound is
// lost and filled with silence (which the durations above would not show).
TEST_F(Clip, theRecordingsToneIsHeardToTheClipsEnd) {
    const clip_range ranges[] = {{0, std::nullopt}, {2500000, 4200000}};
    for (const clip_range& range : ranges) {
        SCOPED_TRACE(range.from_us);
        const std::string file = out / "tone.mp4";
        clip_result r = export_clip({s_a}, range, file, clip_options{});
        ASSERT_TRUE(r.ok()) << r.message;
        const std::string raw = out / "tone.s16";
        const testing::command_result decoded =
            run_command("ffmpeg -nostdin -v error -y -i " + shell_quoted(file) +
                        " -map 0:a -f s16le -ac 1 -ar 8000 " + shell_quoted(raw));
        ASSERT_EQ(decoded.status, 0) << decoded.out;
        const std::vector<uint8_t> bytes = testing::file_bytes(raw);
        // Two bytes for each 16-bit sample. The check below lets the sound fall short by 50 ms, or
        // 400 samples: a clip of 5000 ms needs at least 39600 of its 40000.
        const size_t samples = bytes.size() / 2;
        // Decoded whole AAC frames (1024 samples, 128 ms at 8 kHz): up to one frame of padding.
        ASSERT_GE(samples * 1000, size_t(r.duration_ms) * 8000 - 8000 * 50);
        // At 8 samples per millisecond this cuts off the padding of the last AAC frame, which
        // would otherwise be measured as silence.
        const size_t clip_samples = std::min(samples, size_t(r.duration_ms) * 8);
        // Windows of 0.1 s up to the clip's end, leaving out the first and last (the encoder's
        // fade in and out).
        for (size_t at = 800; at + 1600 <= clip_samples; at += 800) {
            // Each window of 800 samples is judged by its root mean square. For 40000 samples the
            // windows start at 800, 1600 and so on up to 38400, so 48 of the 50 are measured. A
            // mean over the whole clip could hide a short silent stretch.
            double sum = 0;
            for (size_t i = at; i < at + 800; ++i) {
                // ffmpeg was asked for little-endian samples, so the low byte comes first; the
                // cast to int16_t brings back the sign.
                const int16_t s = int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
                sum += double(s) * s;
            }
            EXPECT_GT(std::sqrt(sum / 800), 3000.0) << "silent at " << double(at) / 8000 << " s";
        }
    }
}

TEST_F(Clip, aMergedFileHoldsBothRecordingsAndItsTimesRiseWithoutAJump) {
    const std::string mp4 = out / "m.mp4";
    clip_result r = export_clip({s_a, s_b}, {}, mp4);
    ASSERT_TRUE(r.ok()) << r.message;
    const int total = s_manifest_a.total_frames() + s_manifest_b.total_frames();
    EXPECT_EQ(r.video_frames, total);
    std::vector<double> times;
    for (const std::string& l :
         lines(ffprobe("-select_streams v -show_entries packet=pts_time -of csv=p=0", mp4))) {
        times.push_back(std::stod(l));
    }
    ASSERT_EQ(times.size(), size_t(total));
    // Index of the second recording's first picture, so times[join] - times[join - 1] is how long
    // the first recording's last picture lasts.
    const size_t join = size_t(s_manifest_a.total_frames());
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_GT(times[i], times[i - 1]) << i;
        // The looser limit covers the second recording's 100 ms interval plus a millisecond of
        // rounding. At the join the limit is tighter, because the interval there is the first
        // recording's 33 ms.
        EXPECT_LE(times[i] - times[i - 1], i == join ? 0.0335 : 0.101) << i;
    }
    // a's last picture lasts its interval (1/30 s), then b goes on.
    EXPECT_NEAR(times[join] - times[join - 1], 0.033, 0.0006);
}

// Each case breaks one rule and leaves the rest valid, so the status tells which rule was applied.
// The last case has a good first recording, which shows that a later missing one stops the export
// too.
TEST_F(Clip, refusedRequestsMakeNoFile) {
    struct refused_case {
        const char* name;
        std::vector<std::string> files;
        clip_range range;
        std::string target;
        export_status status;
    } cases[] = {
        {"start after the end", {s_a}, {5000000, std::nullopt}, "x.mp4", export_status::bad_range},
        {"start before 0", {s_a}, {-1000, std::nullopt}, "x.mp4", export_status::bad_range},
        {"end after the end", {s_a}, {0, 5000001}, "x.mp4", export_status::bad_range},
        {"start not before end", {s_a}, {2000000, 2000000}, "x.mp4", export_status::bad_range},
        {"sizes differ", {s_a, s_c}, {}, "x.mp4", export_status::sizes_differ},
        {"no such folder", {s_a}, {}, "no/such/x.mp4", export_status::cannot_write},
        {"missing recording", {s_a, out / "missing.cpd"}, {}, "x.mp4", export_status::cannot_read},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.name);
        clip_result r = export_clip(c.files, c.range, out / c.target);
        EXPECT_EQ(r.status, c.status) << r.message;
        EXPECT_FALSE(r.message.empty());
        EXPECT_TRUE(out.names().empty());
    }
    // The recording itself is never the output.
    const int64_t size = int64_t(std::filesystem::file_size(s_b));
    // The target is the second input, so comparing it with the first alone would not be enough.
    // The size check afterwards shows that the file was not truncated before the refusal, which
    // would also spoil it for the other tests.
    EXPECT_EQ(export_clip({s_a, s_b}, {}, s_b).status, export_status::same_file);
    EXPECT_EQ(int64_t(std::filesystem::file_size(s_b)), size);
}

// The stop flag in either pass leaves no file; a finished export reports rising progress up to
// twice the recordings' size.
TEST_F(Clip, stoppedExportLeavesNoFileAndProgressRisesToItsTotal) {
    const int64_t total =
        int64_t(std::filesystem::file_size(s_a) + std::filesystem::file_size(s_b));
    // Progress counts up to twice the total, once for each pass, so 0.1 stops the export in the
    // first pass and 1.3 in the second.
    for (const double stop_at : {0.1, 1.3}) {
        SCOPED_TRACE(stop_at);
        std::atomic<bool> stop{false};
        clip_options options;
        options.controls.stop = &stop;
        options.controls.progress = [&](int64_t done, int64_t) {
            // The callback only raises the flag; the export has to notice it by itself and clean
            // up what it has written.
            if (double(done) >= stop_at * double(total)) {
                stop = true;
            }
        };
        clip_result r = export_clip({s_a, s_b}, {}, out / "s.mp4", options);
        EXPECT_EQ(r.status, export_status::stopped);
        EXPECT_TRUE(out.names().empty());
    }
    std::vector<std::pair<int64_t, int64_t>> calls;
    clip_options options;
    options.controls.progress = [&](int64_t done, int64_t of) { calls.emplace_back(done, of); };
    ASSERT_TRUE(export_clip({s_a, s_b}, {}, out / "p.mp4", options).ok());
    ASSERT_GT(calls.size(), 2u);
    for (size_t i = 1; i < calls.size(); ++i) {
        // Equal neighbours are allowed: progress may stand still between two calls but must not go
        // back.
        EXPECT_GE(calls[i].first, calls[i - 1].first);
        EXPECT_EQ(calls[i].second, 2 * total);
    }
    // The last call has to reach the full total, or a progress bar would stop short of its end on
    // success.
    EXPECT_EQ(calls.back().first, 2 * total);
}

// A card pulled out, or a recording cut short by another program, while its pictures are copied.
TEST_F(Clip, aRecordingCutShortDuringTheCopyFailsAsUnreadableAndLeavesNoFile) {
    // The recording to be cut lives in a second folder, so that the output folder can still be
    // checked for being empty.
    temp_folder in;
    const std::string cut = in / "cut.cpd";
    std::filesystem::copy_file(s_a, cut);
    const int64_t size = int64_t(std::filesystem::file_size(cut));
    // Keeps the file from being resized more than once, and shows afterwards that the copy was
    // reached at all. Without that check, an export that never called back this late would not be
    // told apart.
    bool done_cut = false;
    clip_options options;
    options.controls.progress = [&](int64_t done, int64_t) {
        // With one input, the first pass ends at its size, so anything above it belongs to the
        // second. By then the file has been read through once at full length, and the copy meets
        // the cut.
        if (!done_cut && done > size) {  // the copy has begun
            done_cut = true;
            std::filesystem::resize_file(cut, uint64_t(size / 3));
        }
    };
    const clip_result r = export_clip({cut}, {}, out / "cut.mp4", options);
    EXPECT_TRUE(done_cut);
    EXPECT_EQ(r.status, export_status::cannot_read) << r.message;
    EXPECT_NE(r.message.find(cut), std::string::npos) << r.message;
    EXPECT_TRUE(out.names().empty());
}

// Collects the run of samples an encoder is given.
class collecting_encoder : public sound_encoder {
  public:
    std::vector<uint8_t> run;
    // Appends, so the test compares the whole run of samples however many calls the time line
    // splits it into.
    bool put(const uint8_t* mulaw, size_t n) override {
        run.insert(run.end(), mulaw, mulaw + n);
        return true;
    }
    bool finish() override { return true; }
    int error() const override { return 0; }
};

TEST(SoundTimeline, recordsLandAtTheirTimesCutToTheirWindowWithSilenceBetween) {
    const std::vector<uint8_t> one(10, 1), two(10, 2);
    const uint8_t s = kMuLawSilence;
    // A record of samples starting at sample `at`, which may be negative, and the window [begin,
    // end) outside which none of it may be heard.
    struct placement {
        int64_t at;
        const std::vector<uint8_t>* data;
        int64_t begin, end;
    };
    // In the overlap case the second record covers 7 to 17, but the line already stands at 10, so
    // its first three samples are dropped and seven remain. In the window case the first record
    // covers -4 to 6 and gives six samples, and the second covers 6 to 16 but is cut at 9 and
    // gives three.
    const struct {
        const char* name;
        std::vector<placement> places;
        int64_t fill_to;
        std::vector<uint8_t> run;
    } cases[] = {
        {"back to back", {{0, &one, 0, 100}, {10, &two, 0, 100}}, 20, {1, 1, 1, 1, 1, 1, 1,
                                                                       1, 1, 1, 2, 2, 2, 2,
                                                                       2, 2, 2, 2, 2, 2}},
        {"a gap is silence", {{2, &one, 0, 100}}, 14, {s, s, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, s, s}},
        {"an overlap keeps the earlier",
         {{0, &one, 0, 100}, {7, &two, 0, 100}},
         0,
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2}},
        {"cut to the window",
         {{-4, &one, 0, 100}, {6, &two, 0, 9}},
         0,
         {1, 1, 1, 1, 1, 1, 2, 2, 2}},
        {"before the window's start", {{0, &one, 5, 100}}, 0, {s, s, s, s, s, 1, 1, 1, 1, 1}},
        {"wholly outside", {{20, &one, 0, 8}}, 8, {s, s, s, s, s, s, s, s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        collecting_encoder enc;
        sound_timeline line(enc);
        for (const placement& p : c.places) {
            ASSERT_TRUE(line.place(p.at, p.data->data(), p.data->size(), p.begin, p.end));
        }
        // Filling to a point the line has already passed must add nothing: the cases with 0 here
        // expect exactly the samples placed before.
        ASSERT_TRUE(line.fill_to(c.fill_to));
        EXPECT_EQ(enc.run, c.run);
        // The position has to equal the number of samples handed on, silence included, or later
        // records would land at the wrong time.
        EXPECT_EQ(line.position(), int64_t(c.run.size()));
    }
}

// Debian's Chromium opens the MP4 in a <video> element, served from a local server: the page
// reports the picture's width, the duration and whether sound was decoded once currentTime has
// moved on (or the media error).
TEST_F(Clip, playsInHeadlessChromium) {
    if (run_command("command -v chromium").status != 0) {
        GTEST_SKIP() << "chromium is not installed";
    }
    ASSERT_TRUE(export_clip({s_a, s_b}, {}, out / "p.mp4").ok());
    // The stream is a temporary, so the page is flushed and closed at the end of this statement,
    // before the server and the browser need it.
    std::ofstream(out / "page.html") << R"(<!doctype html><html><body>
<video id="v" muted autoplay src="p.mp4"></video>
<script>
const v = document.getElementById('v');
let first = null, sent = false;
const send = (text) => { if (!sent) { sent = true; fetch('/result?' + encodeURIComponent(text)); } };
v.addEventListener('error', () => send('error ' + (v.error ? v.error.code : 0)));
v.addEventListener('timeupdate', () => {
  if (first === null) first = v.currentTime;
  if (v.currentTime > first) {
    send('playing width=' + v.videoWidth + ' duration=' + v.duration.toFixed(3) +
         ' sound=' + (v.webkitAudioDecodedByteCount > 0));
  }
});
</script></body></html>)";
    testing::local_http_server server(out.path());
    ASSERT_NE(server.port(), 0);
    temp_folder profile;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/page.html";
    // The limit of 120 s is longer than the 100 s the test waits, so normally the test gives up
    // first. It still ends the browser if the test process dies before it can do so.
    std::vector<std::string> args = {"timeout",
                                     "120",
                                     "chromium",
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--autoplay-policy=no-user-gesture-required",
                                     "--user-data-dir=" + profile.path()};
    // Chromium refuses to start as root while its sandbox is on, which is common in containers.
    if (::geteuid() == 0) {
        args.push_back("--no-sandbox");
    }
    args.push_back(url);
    // Built only when args is complete: these pointers lead into its strings, and a later
    // push_back could move them. execvp needs the null pointer at the end.
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    // The child only redirects its output and starts the program. If that fails it leaves through
    // _exit, so that the parent's exit handlers and buffered output do not run a second time.
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    // The browser is stopped and reaped before the answer is checked, so a failed assertion leaves
    // no process behind.
    const std::optional<std::string> got = server.wait_for_result(std::chrono::seconds(100));
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    ASSERT_TRUE(got.has_value()) << "the page never answered";
    std::string result;
    for (size_t i = 0; i < got->size(); ++i) {  // percent-decoding
        // Needs two more characters after the percent sign. For example %20 is read as hexadecimal
        // 20, or 32, a space, and i then skips both digits.
        if ((*got)[i] == '%' && i + 2 < got->size()) {
            result += char(std::stoi(got->substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            result += (*got)[i];
        }
    }
    // Only this error skips the test. Any other text, such as another error code, goes on to the
    // prefix check below and fails there.
    if (result == "error 4") {  // MEDIA_ERR_SRC_NOT_SUPPORTED
        GTEST_SKIP() << "this Chromium cannot decode H.264 or AAC";
    }
    const expected_clip want = expected_for(line_of({&s_manifest_a, &s_manifest_b}), 0, {});
    const std::string at = "playing width=640 duration=";
    // rfind with position 0 can match only at the start, so this is a test for the prefix. What
    // follows it is the duration, and stod stops at the space after the number.
    ASSERT_EQ(result.rfind(at, 0), 0u) << result;
    EXPECT_NEAR(std::stod(result.substr(at.size())), double(want.duration_ms) / 1000, 0.05);
    EXPECT_NE(result.find("sound=true"), std::string::npos) << result;
}

#ifdef ZEB_CPD_PATH

// Quotes only the program's path; args goes to the shell as it is, so callers quote the file names
// in it.
testing::command_result zeb_cpd(const std::string& args) {
    return run_command(shell_quoted(ZEB_CPD_PATH) + " " + args);
}

TEST_F(Clip, commandLineFormsAndTheirExitStatus) {
    const std::string a = shell_quoted(s_a), b = shell_quoted(s_b), c = shell_quoted(s_c);
    const std::string o = shell_quoted(out / "o.mp4");
    // A request that cannot be met is one line and status 2; a malformed command line also
    // prints the usage; a write failure is status 1.
    const struct {
        std::string args;
        int status;
        bool one_line;
    } cases[] = {
        {a + " --mp4 " + o + " --from 5", 2, true},
        {a + " --mp4 " + o + " --from -1", 2, true},
        {a + " --mp4 " + o + " --to 7.5", 2, true},
        {a + " --mp4 " + o + " --from 3 --to 2.5", 2, true},
        {a + " " + c + " --mp4 " + o, 2, true},
        {a + " " + c + " --mkv " + o, 2, true},
        {a + " --mp4 " + o + " --from x", 2, false},
        {a + " --mp4 " + o + " --from 1 --from 2", 2, false},
        {a + " " + b + " --avi " + shell_quoted(out / "o.avi"), 2, false},
        {a + " --csv " + shell_quoted(out / "o.csv") + " --to 2", 2, false},
        {a + " --mp4 " + shell_quoted(out / "no/such/o.mp4"), 1, true},
        {a + " " + b + " --mkv " + b, 1, true},
        {a + " --mp4 /dev/null", 1, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.args);
        testing::command_result r = zeb_cpd("export " + k.args);
        EXPECT_EQ(r.status, k.status) << r.out;
        // Where the usage follows the message the number of lines is left unchecked, but the first
        // line must still begin with the program's prefix.
        if (k.one_line) {
            EXPECT_EQ(lines(r.out).size(), 1u) << r.out;
        }
        EXPECT_EQ(r.out.rfind("zeb-cpd export: ", 0), 0u) << r.out;
        EXPECT_TRUE(out.names().empty());
    }
    // One of the cases above names this recording as its own output. An unchanged size shows that
    // it was refused before the file was opened for writing.
    EXPECT_EQ(int64_t(std::filesystem::file_size(s_b)), s_manifest_b.file_size);
    testing::command_result ok = zeb_cpd("export " + a + " " + b + " --mp4 " + o + " --mkv " +
                                         shell_quoted(out / "o.mkv") + " --from 4.5 --to 6.6");
    // One run writes both containers. The range of 4.5 to 6.6 s crosses the join of the two
    // recordings, and the same limits in microseconds give the expected frame count.
    ASSERT_EQ(ok.status, 0) << ok.out;
    const expected_clip want =
        expected_for(line_of({&s_manifest_a, &s_manifest_b}), 4500000, 6600000);
    EXPECT_NE(ok.out.find(std::to_string(want.numbers.size()) + " video frames"), std::string::npos)
        << ok.out;
    EXPECT_EQ(out.names(), (std::vector<std::string>{"o.mkv", "o.mp4"}));
}

// --burn-in: the pictures encoded again with the overlay (with the GUI built), recordings of two
// sizes merged; a build without the GUI refuses it before writing anything.
TEST_F(Clip, commandLineBurnIn) {
    const std::string a = shell_quoted(s_a), c = shell_quoted(s_c);
    const std::string o = out / "o.mp4";
    // Burn-in without a clip to draw into is an error of the command line, with or without the GUI
    // built, so this check stands outside the conditional part.
    testing::command_result usage =
        zeb_cpd("export " + a + " --gpx " + shell_quoted(out / "o.gpx") + " --burn-in");
    EXPECT_EQ(usage.status, 2) << usage.out;
    EXPECT_TRUE(out.names().empty());
    testing::command_result r =
        zeb_cpd("export " + a + " " + c + " --mp4 " + shell_quoted(o) + " --burn-in --to 5.5");
#ifdef ZEB_CPD_BURN_IN
    ASSERT_EQ(r.status, 0) << r.out;
    // The first recording lasts about 5 s, so an end at 5.5 s takes in pictures of both sizes.
    const expected_clip want = expected_for(line_of({&s_manifest_a, &s_manifest_c}), 0, 5500000);
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{
                                o + ": 3 tracks, " + std::to_string(want.numbers.size()) +
                                " video frames, " + fixed_text(double(want.duration_ms) / 1000, 3) +
                                " s with sound, telemetry burnt in"}));
    // The merged clip has a single video stream with the first recording's width; the second
    // recording's pictures have to be fitted to it.
    EXPECT_EQ(lines(ffprobe("-show_entries stream=codec_name,width -of csv=p=0", o)),
              (std::vector<std::string>{"h264,640", "aac", "mov_text,N/A"}));
    // The overlay's date and time cover the left of the frame-number band: those pictures no
    // longer read as a plain copy's do.
    const std::vector<int> numbers = decoded_numbers(o, out / "y.raw", 640, 480);
    // Checked first, because the count below compares the list only with itself and would also
    // pass with no pictures decoded.
    ASSERT_EQ(numbers.size(), want.numbers.size());
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), -1), int64_t(numbers.size()));
#else
    // The same command that succeeds with the GUI must end here with one line and no file, not
    // with a clip that lacks the overlay.
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(lines(r.out).size(), 1u) << r.out;
    EXPECT_NE(r.out.find("--burn-in is not available"), std::string::npos) << r.out;
    EXPECT_TRUE(out.names().empty());
#endif
}

#endif

}  // namespace
}  // namespace zeb::exporting
