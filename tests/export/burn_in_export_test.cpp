// Burn-in clips: the pictures decoded, drawn on by the caller's overlay and encoded again, checked
// from outside with ffprobe and ffmpeg against the generator's manifests.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>

#include "export/burn_in_video.h"
#include "export/clip_export.h"
#include "export/clip_test_support.h"
#include "export/export_test_support.h"

namespace zeb::exporting {
namespace {

using testing::decoded_gray;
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

// Paints a white box below the frame-number band and keeps the telemetry of every call.
class box_overlay : public picture_overlay {
  public:
    // The box covers rows 40 to 55 and columns 0 to 47. It has to stay inside the 64-row band that
    // draw() gets, and box_mean measures the same area.
    static constexpr int kTop = 40, kBottom = 56, kRight = 48;
    int band_rows(int, int) override { return 63; }  // odd: the export takes whole chroma rows
    void draw(const rgb32_picture& band, const frame_telemetry& t) override {
        EXPECT_EQ(band.height, 64);
        EXPECT_GE(band.stride, band.width * 4);
        for (int y = kTop; y < kBottom; ++y) {
            // Rows are found through the stride, in bytes, because it may be larger than width *
            // 4. Setting all four bytes of a pixel gives white whatever the channel order.
            auto* row = reinterpret_cast<uint32_t*>(band.pixels + ptrdiff_t(y) * band.stride);
            std::fill(row, row + kRight, 0xFFFFFFFFu);
        }
        // One entry per call, so the size of `calls` shows how often the export drew and its order
        // shows for which frames.
        calls.push_back(t);
    }
    std::vector<frame_telemetry> calls;
};

// Mean luma of the box's inner part.
int box_mean(const std::vector<uint8_t>& y, int w) {
    // Leaves out a margin of 4 pixels, where coding mixes the box with the picture around it. That
    // leaves rows 44 to 51 and columns 4 to 43, 320 pixels. `y` must hold rows of exactly w bytes
    // without padding.
    int64_t sum = 0, n = 0;
    for (int row = box_overlay::kTop + 4; row < box_overlay::kBottom - 4; ++row) {
        for (int x = 4; x < box_overlay::kRight - 4; ++x) {
            sum += y[size_t(row * w + x)];
            ++n;
        }
    }
    return int(sum / n);
}

// Just the telemetry fields that the test compares with what the overlay received.
struct line_telemetry {
    calendar_time date_time;
    int g_x, g_y, g_z;
};

// Each frame's group date-time and G bytes, in the order of line_of.
std::vector<line_telemetry> telemetry_of(const std::vector<const gen::recording_manifest*>& ms) {
    // Flattens recordings, groups and frames in file order. The index must match the one line_of
    // uses, because expected_clip::first is applied to both.
    std::vector<line_telemetry> out;
    for (const gen::recording_manifest* m : ms) {
        for (const gen::group_info& g : m->groups) {
            for (const gen::frame_info& f : g.frames) {
                out.push_back({g.date_time, f.g_x, f.g_y, f.g_z});
            }
        }
    }
    return out;
}

// The source recordings and their manifests are made once for the whole suite and only read by the
// tests. Each test writes into its own `out` folder, so checks on that folder's contents see
// nothing from other tests.
class BurnIn : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        log_media_errors_only();
        s_dir = new temp_folder;
        s_a = make_recording(*s_dir, "a.cpd", gen::simple_plan(5, 30, 30), &s_manifest_a);
        // The second recording gets its own seed and first timestamp, and the third has the larger
        // pictures, 1280 x 1024.
        gen::recording_plan b = gen::simple_plan(3, 10, 10);
        b.seed = 7;
        b.first_timestamp = 9000000;
        s_b = make_recording(*s_dir, "b.cpd", b, &s_manifest_b);
        s_large = make_recording(*s_dir, "l.cpd", gen::simple_plan(2, 5, 5, true), &s_manifest_l);
    }
    static void TearDownTestSuite() {
        // The folder is held by a plain pointer, so it must be deleted here for its destructor to
        // run.
        delete s_dir;
        s_dir = nullptr;
    }
    static temp_folder* s_dir;
    static std::string s_a, s_b, s_large;
    static gen::recording_manifest s_manifest_a, s_manifest_b, s_manifest_l;
    temp_folder out;
};

temp_folder* BurnIn::s_dir = nullptr;
std::string BurnIn::s_a, BurnIn::s_b, BurnIn::s_large;
gen::recording_manifest BurnIn::s_manifest_a, BurnIn::s_manifest_b, BurnIn::s_manifest_l;

// The frames of a range are those of a copy (from the key frame at or before its start), each
// decoded, drawn on once with its own telemetry and encoded again; the sound and the container
// follow the copy's rules.
TEST_F(BurnIn, eachFrameOfTheRangeIsDrawnOnOnceAndEncodedAgain) {
    // Times are in microseconds, so 2500000 to 4200000 is 2.5 s to 4.2 s; nullopt means up to the
    // end.
    const struct {
        const char* name;
        int64_t from_us;
        std::optional<int64_t> to_us;
        bool merged;
        clip_format format;
    } cases[] = {
        {"whole", 0, std::nullopt, false, clip_format::mp4},
        {"mid-group start", 2500000, 4200000, false, clip_format::mp4},
        {"across the merge", 4500000, 6600000, true, clip_format::mp4},
        {"Matroska range", 2500000, 4200000, false, clip_format::matroska},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool mp4 = c.format == clip_format::mp4;
        const std::string file = out / (std::string("b.") + (mp4 ? "mp4" : "mkv"));
        std::vector<std::string> files = {s_a};
        std::vector<const gen::recording_manifest*> manifests = {&s_manifest_a};
        if (c.merged) {
            files.push_back(s_b);
            manifests.push_back(&s_manifest_b);
        }
        // A new overlay for each case, so `calls` starts empty and its size can be compared with
        // the frame count.
        box_overlay overlay;
        clip_options options;
        options.format = c.format;
        options.burn_in = true;
        options.overlay = &overlay;
        clip_result r = export_clip(files, {c.from_us, c.to_us}, file, options);
        ASSERT_TRUE(r.ok()) << r.message;
        // The expectation comes from the generator's manifests, not from the exported file, so an
        // error in the export cannot hide in it.
        const expected_clip want = expected_for(line_of(manifests), c.from_us, c.to_us);
        EXPECT_EQ(r.video_frames, int64_t(want.numbers.size()));
        // The streams must come in the order video, sound, text. The codecs of the last two depend
        // on the container: aac and mov_text in MP4, pcm_mulaw and subrip in Matroska.
        EXPECT_EQ(lines(ffprobe("-show_entries stream=codec_name,width -of csv=p=0", file)),
                  mp4 ? (std::vector<std::string>{"h264,640", "aac", "mov_text,N/A"})
                      : (std::vector<std::string>{"h264,640", "pcm_mulaw", "subrip,N/A"}));
        const std::vector<std::vector<uint8_t>> pictures =
            decoded_gray(file, out / "y.raw", 640, 480);
        std::vector<int> numbers;
        for (const std::vector<uint8_t>& y : pictures) {
            // The box lies below the band with the frame number, so the number can still be read
            // from a picture that was drawn on.
            numbers.push_back(gen::read_frame_number(y.data(), 640, 640, 480));
            // White is 235 in limited-range luma, so 225 leaves some room for coding loss.
            EXPECT_GT(box_mean(y, 640), 225) << "the overlay's box in picture " << numbers.size();
        }
        EXPECT_EQ(numbers, want.numbers);
        // Each call had its own frame's telemetry, in the clip's order.
        const std::vector<line_telemetry> tele = telemetry_of(manifests);
        // Equal counts mean one draw per frame. The check also stops the test before the loop
        // could index past the expected frames.
        ASSERT_EQ(overlay.calls.size(), want.numbers.size());
        for (size_t i = 0; i < overlay.calls.size(); ++i) {
            // `tele` covers the whole line while the calls cover only the range, so the index is
            // shifted: with want.first at 60, call 0 is compared with entry 60.
            const line_telemetry& t = tele[want.first + i];
            EXPECT_EQ(overlay.calls[i].date_time, t.date_time) << i;
            EXPECT_EQ(overlay.calls[i].g_x, t.g_x) << i;
            EXPECT_EQ(overlay.calls[i].g_y, t.g_y) << i;
            EXPECT_EQ(overlay.calls[i].g_z, t.g_z) << i;
        }
        // MP4 is asked for the video stream's own duration, Matroska for that of the whole file.
        const double video = ffprobe_number(mp4 ? "-select_streams v -show_entries stream=duration"
                                                : "-show_entries format=duration",
                                            file);
        EXPECT_NEAR(video, double(want.duration_ms) / 1000, 0.0015);
        const std::vector<std::string> sound = lines(ffprobe(
            "-select_streams a -show_entries packet=pts_time,duration_time -of csv=p=0", file));
        ASSERT_FALSE(sound.empty());
        // A line holds start and duration, such as "2.176,0.032". stod stops at the comma and so
        // reads the start; the text after the comma gives the duration. Their sum, 2.208 here, is
        // where the sound ends.
        const double end =
            std::stod(sound.back()) + std::stod(sound.back().substr(sound.back().find(',') + 1));
        EXPECT_NEAR(end, double(want.duration_ms) / 1000, 0.05) << sound.back();
        if (mp4) {
            const std::vector<std::string> boxes = testing::top_level_boxes(file);
            const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
            const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
            ASSERT_NE(mdat, boxes.end());
            // A missing moov fails here as well: it would be boxes.end(), which is not before
            // mdat.
            EXPECT_LT(moov, mdat) << "fast start: the index before the data";
        }
        testing::expect_decodes_silently(file);
    }
}

// Burn-in is switched on without an overlay, so any difference from the source comes from
// encoding, not from drawing.
TEST_F(BurnIn, thePicturesAreEncodedAgainNotCopied) {
    const std::string mp4 = out / "a.mp4";
    clip_options options;
    options.burn_in = true;
    ASSERT_TRUE(export_clip({s_a}, {}, mp4, options).ok());
    testing::command_result v = testing::extract_h264(mp4, out / "v");
    ASSERT_EQ(v.status, 0) << v.out;
    const std::vector<uint8_t> bytes = testing::file_bytes(out / "v");
    // An empty extraction would also differ from the source, so it is ruled out first.
    EXPECT_FALSE(bytes.empty());
    EXPECT_NE(bytes, testing::kept_by_reader(s_a).video_bytes());
    const std::string params = ffprobe(
        "-select_streams v -show_entries stream=profile,pix_fmt "
        "-of csv=p=0",
        mp4);
    EXPECT_NE(params.find("yuv420p"), std::string::npos) << params;
    // The bytes differ, but the pictures must still be the same ones, all of them and in the same
    // order.
    EXPECT_EQ(decoded_numbers(mp4, out / "y.raw", 640, 480),
              expected_for(line_of({&s_manifest_a}), 0, std::nullopt).numbers);
}

// Recordings of different sizes merge, each scaled to the first one's size; a copy refuses them.
TEST_F(BurnIn, picturesOfAnotherSizeAreScaledToTheFirstOnes) {
    // Both orders are tried, so pictures are scaled down in one case and up in the other.
    const struct {
        std::vector<std::string> files;
        std::vector<const gen::recording_manifest*> manifests;
        int w, h;
    } cases[] = {
        {{s_a, s_large}, {&s_manifest_a, &s_manifest_l}, 640, 480},
        {{s_large, s_a}, {&s_manifest_l, &s_manifest_a}, 1280, 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        const std::string mp4 = out / "m.mp4";
        // Without burn-in the same files are refused with sizes_differ, which shows that the
        // success below depends on encoding again.
        EXPECT_EQ(export_clip(c.files, {}, mp4).status, export_status::sizes_differ);
        clip_options options;
        options.burn_in = true;
        clip_result r = export_clip(c.files, {}, mp4, options);
        ASSERT_TRUE(r.ok()) << r.message;
        EXPECT_EQ(r.width, c.w);
        EXPECT_EQ(ffprobe("-select_streams v -show_entries stream=width,height -of csv=p=0", mp4),
                  std::to_string(c.w) + "," + std::to_string(c.h) + "\n");
        const expected_clip want = expected_for(line_of(c.manifests), 0, std::nullopt);
        // The frame numbers must stay readable after scaling, in both recordings.
        EXPECT_EQ(decoded_numbers(mp4, out / "y.raw", c.w, c.h), want.numbers);
        std::vector<double> times;
        // ffprobe lists packets in file order, so sorted times mean that pictures are stored in
        // the order they are shown and that time does not jump back where the recordings meet.
        for (const std::string& l :
             lines(ffprobe("-select_streams v -show_entries packet=pts_time -of csv=p=0", mp4))) {
            times.push_back(std::stod(l));
        }
        ASSERT_EQ(times.size(), want.numbers.size());
        EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    }
}

// A stop while planning or while encoding leaves no file.
TEST_F(BurnIn, stoppedExportLeavesNoFile) {
    const int64_t total = int64_t(std::filesystem::file_size(s_a));
    // Progress is compared with the file's size and goes past it: planning counts through the file
    // first and encoding adds to that. For a file of 1000000 bytes the stops come at 100000, while
    // planning, and at 1300000, while encoding.
    for (const double stop_at : {0.1, 1.3}) {
        SCOPED_TRACE(stop_at);
        // Declared inside the loop, so the second run does not start with the stop already set.
        // The export holds only a pointer to it, so it has to outlive the call.
        std::atomic<bool> stop{false};
        box_overlay overlay;
        clip_options options;
        options.burn_in = true;
        options.overlay = &overlay;
        options.controls.stop = &stop;
        options.controls.progress = [&](int64_t done, int64_t) {
            if (double(done) >= stop_at * double(total)) {
                stop = true;
            }
        };
        clip_result r = export_clip({s_a}, {}, out / "s.mp4", options);
        EXPECT_EQ(r.status, export_status::stopped);
        // The folder must be wholly empty, so a partial file under a temporary name fails too.
        EXPECT_TRUE(out.names().empty());
        // Shows that each stop hit the intended phase: no frame was drawn at 0.1, and at least one
        // at 1.3.
        EXPECT_EQ(overlay.calls.empty(), stop_at < 1) << "the stop came while encoding";
    }
}

}  // namespace
}  // namespace zeb::exporting
