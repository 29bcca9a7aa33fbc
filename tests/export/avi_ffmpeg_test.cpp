// Generated recordings converted to AVI and checked from outside with the installed ffmpeg and
// ffprobe: the streams, the bytes, the key flags, the decoded frame numbers, every damage kind.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "export/avi_convert.h"
#include "export/avi_file_view.h"
#include "export/export_test_support.h"

namespace zeb::exporting {
namespace {

using testing::kept_by_reader;
using testing::lines;
using testing::make_recording;
using testing::run_command;
using testing::shell_quoted;
using testing::temp_folder;

// args goes to the shell as it stands and may hold several options; only the file name is quoted.
std::string ffprobe(const std::string& args, const std::string& file) {
    testing::command_result r = run_command("ffprobe -v error " + args + " " + shell_quoted(file));
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
}

// Runs ffmpeg on file and returns the bytes of the output it wrote. At "-v error" ffmpeg stays
// silent unless something is wrong, so any output counts as a failure even when the exit status is
// 0.
std::vector<uint8_t> ffmpeg_extract(const std::string& file, const std::string& args,
                                    const std::string& out) {
    testing::command_result r = run_command("ffmpeg -nostdin -v error -y -i " + shell_quoted(file) +
                                            " " + args + " " + shell_quoted(out));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    return testing::file_bytes(out);
}

// Converts cpd into dir under the name avi_name_for gives, and returns the path of the AVI. The
// RIFF checker runs first, so a structural fault shows up here before ffmpeg is asked.
std::string convert(const temp_folder& dir, const std::string& cpd) {
    std::string avi = dir / (avi_name_for(cpd));
    avi_convert_result r = convert_recording_to_avi(cpd, avi);
    EXPECT_TRUE(r.ok()) << r.message;
    testing::avi_file_view v = testing::read_avi(avi);
    EXPECT_TRUE(v.problems.empty()) << v.problems.front();
    return avi;
}

// SetUp runs before each test, so every test has its own folder, recording and AVI. The manifest
// says what the generator put into the recording and is the reference for what the outside tools
// report.
class AviFromOutside : public ::testing::Test {
  protected:
    void SetUp() override {
        gen::recording_plan plan = gen::simple_plan(3, 15, 15);
        plan.groups[1].frames = 10;  // two group sizes
        cpd = make_recording(dir, "C_250614-083005.cpd", plan, &manifest);
        avi = convert(dir, cpd);
    }
    temp_folder dir;
    gen::recording_manifest manifest;
    std::string cpd, avi;
};

TEST_F(AviFromOutside, videoAndSoundBytesComeBackUnchanged) {
    testing::kept_media kept = kept_by_reader(cpd);
    // Makes sure the reader kept every generated frame; otherwise the byte comparison below could
    // agree on a shortened video.
    ASSERT_EQ(kept.frames.size(), size_t(manifest.total_frames()));
    // With "-c copy" nothing is decoded or encoded again, so the output is the frame payloads one
    // after another and can be compared byte for byte.
    EXPECT_EQ(ffmpeg_extract(avi, "-map 0:v -c copy -f h264", dir / "v.h264"), kept.video_bytes());
    std::vector<uint8_t> sound;
    for (const auto& s : manifest.sounds) {
        sound.insert(sound.end(), s.mulaw.begin(), s.mulaw.end());
    }
    // Without this, a plan that generated no sound would compare two empty runs and prove nothing.
    ASSERT_FALSE(sound.empty());
    EXPECT_EQ(ffmpeg_extract(avi, "-map 0:a -c copy -f mulaw", dir / "a.ul"), sound);
}

TEST_F(AviFromOutside, ffprobeSeesTheStreamsCountsAndDuration) {
    std::string v = ffprobe(
        "-select_streams v -count_packets -show_entries "
        "stream=codec_name,nb_read_packets,duration,r_frame_rate -of default=nw=1",
        avi);
    const int frames = manifest.total_frames();
    EXPECT_NE(v.find("codec_name=h264"), std::string::npos) << v;
    EXPECT_NE(v.find("nb_read_packets=" + std::to_string(frames)), std::string::npos) << v;
    EXPECT_NE(v.find("r_frame_rate=15/1"), std::string::npos) << v;
    // ffprobe prints durations with six decimals, so the expected text is built the same way: 40
    // frames at 15 per second would read 2.666667.
    std::ostringstream duration;
    duration.setf(std::ios::fixed);
    duration.precision(6);
    duration << frames / 15.0;
    EXPECT_NE(v.find("duration=" + duration.str()), std::string::npos) << v;
    std::string a = ffprobe(
        "-select_streams a -show_entries stream=codec_name,sample_rate,channels -of "
        "default=nw=1",
        avi);
    EXPECT_EQ(lines(a),
              (std::vector<std::string>{"codec_name=pcm_mulaw", "sample_rate=8000", "channels=1"}));
}

TEST_F(AviFromOutside, keyFlagsOnlyOnKeyFramesInPacketOrder) {
    // ffprobe prints the fields in its own order and not in the order asked for, so each line is
    // the size and then the flags, as in "1234,K_". The lines built below follow that order.
    std::string p = ffprobe("-select_streams v -show_entries packet=flags,size -of csv=p=0", avi);
    std::vector<std::string> want;
    for (const auto& g : manifest.groups) {
        for (const auto& f : g.frames) {
            want.push_back(std::to_string(f.payload_size) + "," + (f.key ? "K_" : "__"));
        }
    }
    EXPECT_EQ(lines(p), want);
}

TEST_F(AviFromOutside, decodedPicturesCarryTheFrameNumbersInOrder) {
    // Gray raw video has one byte for each pixel and no padding, so a picture is exactly 640 x 480
    // = 307200 bytes and the loop can step from picture to picture by that amount.
    std::vector<uint8_t> gray =
        ffmpeg_extract(avi, "-map 0:v -f rawvideo -pix_fmt gray", dir / "y.raw");
    const int w = 640, h = 480;
    // A remainder would mean a cut picture, and the loop would then read beyond the end of the
    // buffer.
    ASSERT_EQ(gray.size() % size_t(w * h), 0u);
    std::vector<int> got, want;
    for (size_t at = 0; at < gray.size(); at += size_t(w * h)) {
        // The number is read out of the decoded picture itself, so a lost, doubled or swapped
        // frame shows even if the packet counts agree.
        got.push_back(gen::read_frame_number(gray.data() + at, w, w, h));
    }
    for (const auto& g : manifest.groups) {
        for (const auto& f : g.frames) {
            want.push_back(f.number);
        }
    }
    EXPECT_EQ(got, want);
}

TEST_F(AviFromOutside, remuxToMatroskaWithCopySucceeds) {
    testing::command_result r = run_command("ffmpeg -nostdin -v error -y -i " + shell_quoted(avi) +
                                            " -c copy " + shell_quoted(dir / "r.mkv"));
    EXPECT_EQ(r.status, 0) << r.out;
    std::string s = ffprobe("-show_entries stream=codec_name -of csv=p=0", dir / "r.mkv");
    // The Matroska file holds just the video and the sound; the AVI's text stream does not come
    // across.
    EXPECT_EQ(lines(s), (std::vector<std::string>{"h264", "pcm_mulaw"}));
}

// apply changes the plan before the recording is generated. It is a plain function pointer, so the
// lambdas in the table cannot capture anything.
struct damage_case {
    const char* name;
    void (*apply)(gen::recording_plan&);
};

TEST(AviDamage, everyDamageKindGivesAFileFfprobeReadsWithoutError) {
    const damage_case cases[] = {
        {"garbage first sector",
         [](gen::recording_plan& p) { p.damage.garbage_first_sector = true; }},
        {"garbage between groups",
         [](gen::recording_plan& p) { p.damage.garbage_after_group = 1; }},
        {"trailing garbage", [](gen::recording_plan& p) { p.damage.trailing_garbage_sectors = 3; }},
        {"cut payload",
         [](gen::recording_plan& p) {
             p.damage.cut_group = 3;
             p.damage.cut_frame = 4;
         }},
        {"frame rate 0 first", [](gen::recording_plan& p) { p.groups[0].frame_rate = 0; }},
        {"frame rate 0 inside", [](gen::recording_plan& p) { p.groups[2].frame_rate = 0; }},
        {"oversized payload",
         [](gen::recording_plan& p) {
             p.damage.oversized_group = 2;
             p.damage.oversized_frame = 3;
         }},
        {"dangling index at end",
         [](gen::recording_plan& p) { p.damage.dangling_index_at_end = true; }},
        {"no sound",
         [](gen::recording_plan& p) {
             // Without sound records the AVI has no audio stream, which makes video its first
             // stream. The "0:v" maps below pick the stream by type and still find it.
             for (auto& g : p.groups) {
                 g.sound_before = false;
             }
         }},
    };
    for (const damage_case& c : cases) {
        SCOPED_TRACE(c.name);
        temp_folder dir;
        gen::recording_plan plan = gen::simple_plan(4, 10, 10);
        c.apply(plan);
        std::string cpd = make_recording(dir, "d.cpd", plan);
        std::string avi = convert(dir, cpd);
        // Called directly and not through ffprobe() above, because the output is searched for
        // error text as well as the status being checked.
        testing::command_result r =
            run_command("ffprobe -v error -count_packets -show_streams " + shell_quoted(avi));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
        // What ffmpeg finds is what the reader keeps, and it decodes without error.
        testing::kept_media kept = kept_by_reader(cpd);
        EXPECT_EQ(ffmpeg_extract(avi, "-map 0:v -c copy -f h264", dir / "v.h264"),
                  kept.video_bytes());
        // Decodes every picture and throws the result away. Only the checks inside ffmpeg_extract
        // matter here: status 0 and no message.
        ffmpeg_extract(avi, "-map 0:v -f null", "-");
    }
}

// Opt-in (ZEB_EXPORT_LARGE_TEST=1): a recording above 4 GiB, converted with the default limit.
TEST(AviLarge, aRecordingAboveFourGigabytes) {
    // Only the presence of the variable is tested, not its value, so setting it to 0 also runs the
    // test.
    if (std::getenv("ZEB_EXPORT_LARGE_TEST") == nullptr) {
        GTEST_SKIP() << "set ZEB_EXPORT_LARGE_TEST=1 to run (writes about 9 GB)";
    }
    temp_folder dir;
    std::string cpd = dir / "large.cpd";
    std::string error;
    // 4 GiB + 300 MiB is 4609540096 bytes, more than a 32-bit size or offset can express.
    ASSERT_TRUE(
        gen::write_large_recording(cpd, (int64_t(4) << 30) + (int64_t(300) << 20), false, &error))
        << error;
    avi_convert_result r = convert_recording_to_avi(cpd, dir / "large.avi");
    ASSERT_TRUE(r.ok()) << r.message;
    // A RIFF chunk states its size in 32 bits, so a recording this long has to be spread over
    // several of them.
    EXPECT_GE(r.riffs, 5);
    // read_avi loads the whole file, so this step needs more than 4 GiB of memory.
    testing::avi_file_view v = testing::read_avi(dir / "large.avi");
    EXPECT_TRUE(v.problems.empty()) << v.problems.front();
    std::string p = ffprobe(
        "-select_streams v -count_packets -show_entries "
        "stream=nb_read_packets -of csv=p=0",
        dir / "large.avi");
    // The count ffprobe gets by reading every packet must equal the converter's own. The csv
    // output is that one number and a line end.
    EXPECT_EQ(p, std::to_string(r.video_frames) + "\n");
}

}  // namespace
}  // namespace zeb::exporting
