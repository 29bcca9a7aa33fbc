// Matroska, GPX and CSV exports and the zeb-cpd export command, checked with the installed
// ffprobe, ffmpeg and xmllint.

#include <gtest/gtest.h>

#include <sstream>

#include "export/csv_export.h"
#include "export/export_test_support.h"
#include "export/gpx_export.h"
#include "export/mkv_export.h"
#include "export/text_format.h"
#include "recfile/cpd_fixture.h"
#include "recfile/telemetry_units.h"

namespace zeb::exporting {
namespace {

using testing::lines;
using testing::make_recording;
using testing::run_command;
using testing::shell_quoted;
using testing::temp_folder;

// Runs the exporters on small generated recordings and judges the written files from outside:
// ffprobe, ffmpeg and xmllint read the video and GPX files, while the CSV is split into cells
// here. The Exports fixture builds one recording of four groups, two of them without a fix, and
// its manifest supplies the expected values. Other tests assemble a recording record by record to
// reach cases such as impossible dates. The command line tests run the zeb-cpd program through the
// shell and exist only when the build defines ZEB_CPD_PATH. Each test writes into a temporary
// folder of its own.
std::string read_text(const std::string& path) {
    auto b = testing::file_bytes(path);
    return {b.begin(), b.end()};
}

// Splits at commas without regard to quotes. Empty cells in the middle are kept, so "a,,b" gives
// three, but getline yields nothing after a final comma: "a,b," gives two. The checks for 17 cells
// therefore also need the last column of those rows to be filled.
std::vector<std::string> csv_cells(const std::string& row) {
    std::vector<std::string> cells;
    std::istringstream in(row);
    for (std::string c; std::getline(in, c, ',');) {
        cells.push_back(c);
    }
    return cells;
}

// Searches again one character after each hit, so overlapping matches count too: "aa" occurs twice
// in "aaa".
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

class Exports : public ::testing::Test {
  protected:
    void SetUp() override {
        // Four groups of ten frames at 10 fps, 40 frames in all. Groups 0 and 3 keep a fix, so two
        // track points are expected. Changing this plan means changing the literal numbers in the
        // tests: 2 points, row 31 and "40 video frames".
        gen::recording_plan plan = gen::simple_plan(4, 10, 10);
        plan.groups[1].gps = gen::gps_kind::void_status;  // no fix
        plan.groups[2].gps = gen::gps_kind::none;         // no text
        plan.groups[3].hard_brake = true;
        cpd = make_recording(dir, "e.cpd", plan, &manifest);
    }
    // Built anew for each test, as gtest makes a fresh fixture object, so one test's outputs never
    // meet another's.
    temp_folder dir;
    // Filled by the generator in SetUp; expected times, speeds and positions come from here rather
    // than from an exporter.
    gen::recording_manifest manifest;
    std::string cpd;
};

TEST_F(Exports, matroskaHasThreeTracksAndTheSameH264Bytes) {
    mkv_export_result r = export_mkv(cpd, dir / "e.mkv");
    ASSERT_TRUE(r.ok()) << r.message;
    testing::command_result s = run_command(
        "ffprobe -v error -show_entries stream=codec_type,codec_name,sample_rate -of csv=p=0 " +
        shell_quoted(dir / "e.mkv"));
    // ffprobe prints one line per stream and puts the fields in its own order, so the codec name
    // comes first although the command asks for the type first. Only the audio stream has a sample
    // rate.
    EXPECT_EQ(lines(s.out),
              (std::vector<std::string>{"h264,video", "pcm_mulaw,audio,8000", "subrip,subtitle"}));
    // Copies the video out as a raw stream without decoding it, so a difference in the bytes
    // cannot come from a codec. -nostdin keeps ffmpeg from reading the terminal.
    testing::command_result v =
        run_command("ffmpeg -nostdin -v error -y -i " + shell_quoted(dir / "e.mkv") +
                    " -map 0:v -c copy -f h264 " + shell_quoted(dir / "v.h264"));
    ASSERT_EQ(v.status, 0) << v.out;
    // kept_by_reader walks the recording on its own and leaves out frames past the group length,
    // so this also checks which frames the export chose, not only that their bytes survived.
    EXPECT_EQ(testing::file_bytes(dir / "v.h264"), testing::kept_by_reader(cpd).video_bytes());
    // One caption per frame, with the date and time of its group.
    testing::command_result t = run_command("ffmpeg -nostdin -v error -i " +
                                            shell_quoted(dir / "e.mkv") + " -map 0:s -f srt -");
    EXPECT_EQ(count_of(t.out, " km/h "), size_t(manifest.total_frames()));
    EXPECT_NE(t.out.find(date_text(manifest.groups[3].date_time) + " " +
                         time_text(manifest.groups[3].date_time)),
              std::string::npos);
    // The file lasts as long as the recording: from its first frame or sound to the end of its
    // last frame (one frame interval) or sound record (one second).
    int64_t first = manifest.sounds.front().timestamp, last = 0;
    // Manifest times are in milliseconds. `first` starts at the first sound and moves back only if
    // a frame is earlier, so the recording must hold at least one sound and no group may be
    // without frames.
    for (const gen::group_info& g : manifest.groups) {
        first = std::min<int64_t>(first, g.frames.front().timestamp);
        // At 10 fps a group's last frame lasts 1000 / 10 = 100 ms, so one that starts at 3900 ends
        // at 4000.
        last = std::max<int64_t>(last, g.frames.back().timestamp + 1000 / g.frame_rate);
    }
    for (const gen::sound_info& snd : manifest.sounds) {
        last = std::max<int64_t>(last, snd.timestamp + 1000);
    }
    testing::command_result d =
        run_command("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                    shell_quoted(dir / "e.mkv"));
    // The output holds stderr as well, so a failed ffprobe must stop the test here: std::stod
    // throws on text that does not begin with a number.
    ASSERT_EQ(d.status, 0) << d.out;
    // 1.5 ms of room accepts a duration rounded to whole milliseconds, while a last frame interval
    // of 100 ms left out at the end would exceed it.
    EXPECT_NEAR(std::stod(d.out), double(last - first) / 1000, 0.0015) << d.out;
}

TEST_F(Exports, gpxValidatesAndHasOnePointPerGroupWithAFix) {
    gpx_export_result r = export_gpx(cpd, dir / "e.gpx");
    ASSERT_TRUE(r.ok()) << r.message;
    // The void sentence of group 1 and the missing text of group 2 add no point. The count in the
    // result must agree with the elements counted in the file below.
    EXPECT_EQ(r.points, 2);
    testing::command_result x =
        run_command("xmllint --noout --schema " + shell_quoted(ZEB_GPX_SCHEMA) + " " +
                    shell_quoted(dir / "e.gpx"));
    EXPECT_EQ(x.status, 0) << x.out;
    std::string doc = read_text(dir / "e.gpx");
    EXPECT_EQ(count_of(doc, "<trkpt "), 2u);
    char lat[32];
    // The closing quote is left out so that the file may carry more decimals than the four
    // compared here.
    std::snprintf(lat, sizeof lat, "lat=\"%.4f", manifest.groups[3].latitude);
    EXPECT_NE(doc.find(lat), std::string::npos) << doc;
}

TEST_F(Exports, csvHasOneRowPerFrameWithItsTelemetry) {
    csv_export_result r = export_csv(cpd, dir / "e.csv");
    ASSERT_TRUE(r.ok()) << r.message;
    std::vector<std::string> rows = lines(read_text(dir / "e.csv"));
    // Stops the test on a mismatch because row 31 is read below; 40 frames and the header make 41
    // rows.
    ASSERT_EQ(rows.size(), size_t(manifest.total_frames()) + 1);
    EXPECT_EQ(rows[0], kCsvHeader);
    // Row of the first frame of the last group: G values in 1/1000 G, speed as the reader holds.
    const gen::group_info& g = manifest.groups[3];
    const gen::frame_info& f = g.frames[0];
    // Row 0 is the header and the three groups before hold 30 frames, so index 31 is the first
    // frame of the fourth group. The first cell counts frames through the whole recording from 1,
    // hence 31 as well.
    std::vector<std::string> cells = csv_cells(rows[1 + 30]);
    ASSERT_EQ(cells.size(), 17u) << rows[31];
    EXPECT_EQ(cells[0], "31");
    EXPECT_EQ(cells[3], "1");
    EXPECT_EQ(cells[5], std::to_string(f.timestamp));
    EXPECT_EQ(cells[8], std::to_string(GRawToMilliG(f.g_x)));
    EXPECT_EQ(cells[10], std::to_string(GRawToMilliG(f.g_z)));
    EXPECT_EQ(cells[13], std::to_string(WholeKnots(g.speed)));
}

// One group of one frame per case, in this order: what its GPS text leaves in the position
// cells and what its G bytes give.
TEST(ExportsCsv, positionOnlyFromAFixOnAndGValuesOfEveryAxis) {
    // RMC positions run degrees and minutes together: 3731.7500 is 37 + 31.75 / 60 = 37.529167 and
    // 12701.2500 is 127 + 1.25 / 60 = 127.020833, the values in the table.
    const std::string kFix =
        "$GPRMC,083005.000,A,3731.7500,N,12701.2500,E,28.8,108.8,140625,,,A*51";
    const std::string kVoid = "$GPRMC,083006.000,V,,,,,,,140625,,,N*00";
    // Carries a latitude, but not in an RMC sentence, so the cells must stay empty. Its case comes
    // before the first fix, when there is no earlier position to hold.
    const std::string kOther = "$GPGGA,083005.000,3731.7500,N";
    const struct {
        const char* name;
        std::string gps;
        double lat, lon;  // 0: the cell is empty
        // Raw signed bytes, one step being 16/1000 G: 0xF0 is -16 and gives -256, 0x80 is -128 and
        // gives -2048. Read as unsigned, the first would give 3840.
        uint8_t g[3];
        const char* g_cells[3];
    } cases[] = {
        {"no text, no fix yet", "", 0, 0, {0xF0, 0x10, 0x7F}, {"-256", "256", "2032"}},
        {"other sentence", kOther, 0, 0, {0x80, 0xFF, 0x01}, {"-2048", "-16", "16"}},
        {"status V", kVoid, 0, 0, {0x3E, 0xC2, 0x85}, {"992", "-992", "-1968"}},
        {"fix", kFix, 37.529167, 127.020833, {0x02, 0x04, 0x40}, {"32", "64", "1024"}},
        {"fix held", "", 37.529167, 127.020833, {0x7F, 0x80, 0x11}, {"2032", "-2048", "272"}},
        {"status V after a fix", kVoid, 0, 0, {0x01, 0x02, 0x03}, {"16", "32", "48"}},
    };
    temp_folder dir;
    test::cpd_bytes b;
    uint32_t ts = 1000;
    // The cases become groups of one recording, so their order is part of the test: a group
    // without text keeps the fix of the group before it, and a status V sentence drops it.
    for (const auto& c : cases) {
        b.index(10, ts, c.gps).frame(true, 20, c.g[0], c.g[1], c.g[2]).pad();
        ts += 1000;
    }
    ASSERT_TRUE(testing::write_bytes(dir / "h.cpd", b.bytes));
    csv_export_result r = export_csv(dir / "h.cpd", dir / "h.csv");
    ASSERT_TRUE(r.ok()) << r.message;
    std::vector<std::string> rows = lines(read_text(dir / "h.csv"));
    ASSERT_EQ(rows.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        std::vector<std::string> cells = csv_cells(rows[i + 1]);
        ASSERT_EQ(cells.size(), 17u) << rows[i + 1];
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(cells[size_t(8 + axis)], c.g_cells[axis]) << "axis " << axis;
        }
        if (c.lat == 0) {
            EXPECT_EQ(cells[11], "");
            EXPECT_EQ(cells[12], "");
        } else {
            // The table's values are rounded to six decimals, an error of at most 5e-7, well
            // inside this tolerance.
            EXPECT_NEAR(std::stod(cells[11]), c.lat, 1e-5);
            EXPECT_NEAR(std::stod(cells[12]), c.lon, 1e-5);
        }
    }
}

// The index bytes 16-21 of each case: only a real calendar date-time becomes a GPX time, when the
// RMC sentence gives no UTC date (its date field is empty).
TEST(ExportsGpx, aTrackPointHasATimeOnlyOnARealDate) {
    const struct {
        const char* name;
        // The year byte counts from 2000, so 100 means 2100, a century year without a 29 February;
        // 2000 has one because 400 divides it.
        uint8_t date[6];  // year - 2000, month, day, hour, minute, second
        bool valid;
    } cases[] = {
        {"29 February of a leap year", {24, 2, 29, 12, 0, 0}, true},
        {"29 February of another year", {25, 2, 29, 12, 0, 0}, false},
        {"29 February 2000", {0, 2, 29, 12, 0, 0}, true},
        {"29 February 2100", {100, 2, 29, 12, 0, 0}, false},
        {"30 February of a leap year", {24, 2, 30, 12, 0, 0}, false},
        {"28 February", {25, 2, 28, 12, 0, 0}, true},
        {"31 April", {25, 4, 31, 12, 0, 0}, false},
        {"last second of a year", {25, 12, 31, 23, 59, 59}, true},
        {"month 0", {25, 0, 1, 12, 0, 0}, false},
        {"month 13", {25, 13, 1, 12, 0, 0}, false},
        {"day 0", {25, 6, 0, 12, 0, 0}, false},
        {"hour 24", {25, 6, 1, 24, 0, 0}, false},
        {"minute 60", {25, 6, 1, 12, 60, 0}, false},
        {"second 60", {25, 6, 1, 12, 0, 60}, false},
    };
    // The fix itself is good in every case, so a bad date may cost a point its time but not the
    // point: the file must hold one point per case.
    const std::string kFix = "$GPRMC,120000.000,A,3731.7500,N,12701.2500,E,28.8,108.8,,,,A*51";
    temp_folder dir;
    test::cpd_bytes b;
    uint32_t ts = 1000;
    for (const auto& c : cases) {
        // Checks the date rule directly as well as through the file, so a failure tells the rule
        // and the exporter apart.
        EXPECT_EQ(is_valid_date_time(date_time_from_bytes(c.date)), c.valid) << c.name;
        b.index(10, ts, kFix, c.date).frame(true, 20).pad();
        ts += 1000;
    }
    ASSERT_TRUE(testing::write_bytes(dir / "d.cpd", b.bytes));
    gpx_export_result r = export_gpx(dir / "d.cpd", dir / "d.gpx");
    ASSERT_TRUE(r.ok()) << r.message;
    std::vector<std::string> points;
    // Relies on a track point and its time standing on one line of the file; split over two lines,
    // the time would not be found.
    for (const std::string& l : lines(read_text(dir / "d.gpx"))) {
        if (l.find("<trkpt ") != std::string::npos) {
            points.push_back(l);
        }
    }
    ASSERT_EQ(points.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // For a bad date the bare opening tag is sought, so any time in the point fails the case.
        // For a good one the whole element is compared, and it ends right after the time with no
        // zone letter.
        const std::string time = c.valid
                                     ? "<time>" + date_text(date_time_from_bytes(c.date)) + "T" +
                                           time_text(date_time_from_bytes(c.date)) + "</time>"
                                     : "<time>";
        EXPECT_EQ(points[i].find(time) != std::string::npos, c.valid) << c.name << "\n"
                                                                      << points[i];
    }
}

TEST(ExportsNoFix, anEmptyTrackStillValidatesAndNoGpsMeansNoPoints) {
    temp_folder dir;
    gen::recording_plan plan = gen::simple_plan(2, 5, 5);
    for (auto& g : plan.groups) {
        g.gps = gen::gps_kind::none;
    }
    std::string cpd = make_recording(dir, "n.cpd", plan);
    gpx_export_result r = export_gpx(cpd, dir / "n.gpx");
    ASSERT_TRUE(r.ok());
    // With the default options a recording without a fix still gives a file: no points, but a
    // document the schema accepts.
    EXPECT_EQ(r.points, 0);
    EXPECT_EQ(run_command("xmllint --noout --schema " + shell_quoted(ZEB_GPX_SCHEMA) + " " +
                          shell_quoted(dir / "n.gpx"))
                  .status,
              0);
    // With these options the same recording succeeds without creating a file, so ok() alone does
    // not promise an output; `written` tells.
    gpx_export_result skipped = export_gpx(cpd, dir / "m.gpx", {false, true});
    EXPECT_TRUE(skipped.ok());
    EXPECT_FALSE(skipped.written);
    EXPECT_FALSE(std::filesystem::exists(dir / "m.gpx"));
}

#ifdef ZEB_CPD_PATH

// The arguments reach the shell as they stand, so callers quote the paths in them. The result's
// text joins stdout and stderr.
testing::command_result zeb_cpd(const std::string& args) {
    return run_command(shell_quoted(ZEB_CPD_PATH) + " " + args);
}

TEST_F(Exports, commandLineWritesEveryForm) {
    testing::command_result r =
        zeb_cpd("export " + shell_quoted(cpd) + " --avi " + shell_quoted(dir / "c.avi") +
                " --mkv " + shell_quoted(dir / "c.mkv") + " --gpx " + shell_quoted(dir / "c.gpx") +
                " --csv " + shell_quoted(dir / "c.csv"));
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* name : {"c.avi", "c.mkv", "c.gpx", "c.csv"}) {
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    }
    EXPECT_NE(r.out.find("40 video frames at 10 fps"), std::string::npos) << r.out;
}

TEST_F(Exports, commandLineExitStatus) {
    struct exit_case {
        std::string args;
        int status;
    };
    // Status 2 stands for a command line that is wrong in itself: no recording, no output, a
    // missing value, an unknown or a repeated option. Status 1 stands for a well-formed export
    // that fails on its files.
    const exit_case cases[] = {
        {"export", 2},
        {"export " + shell_quoted(cpd), 2},
        {"export " + shell_quoted(cpd) + " --avi", 2},
        {"export " + shell_quoted(cpd) + " --bogus x", 2},
        {"export " + shell_quoted(cpd) + " --gpx a.gpx --gpx b.gpx", 2},
        {"export " + shell_quoted(dir / "missing.cpd") + " --csv " + shell_quoted(dir / "m.csv"),
         1},
        {"export " + shell_quoted(cpd) + " --mkv " + shell_quoted(dir / "no/such/x.mkv"), 1},
        {"export " + shell_quoted(cpd) + " --avi " + shell_quoted(cpd), 1},
    };
    for (const exit_case& c : cases) {
        testing::command_result r = zeb_cpd(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    }
    // The recording named as its own AVI was never replaced.
    EXPECT_EQ(int64_t(testing::file_bytes(cpd).size()), manifest.file_size);
    EXPECT_NE(zeb_cpd("--help").out.find("export FILE (--avi OUT.avi"), std::string::npos);
}

// A recording with nothing to export fails alike in every form: one line, status 1, no file.
TEST(ExportsCommandLine, nothingToExportFailsInEveryFormWithoutAFile) {
    temp_folder dir;
    test::cpd_bytes noise;
    noise.garbage(3 * 2048);
    test::cpd_bytes unusable;  // frames with no index record before them, and a rate-0 group
    unusable.frame(true, 40).pad().index(0, 1000).frame(true, 30).pad();
    test::cpd_bytes sound_only;
    sound_only.sound(1000).pad();
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        // Sound alone counts as something to export, so it succeeds in every form, even GPX and
        // CSV, and leaves a file.
        int status;
    } recordings[] = {
        {"empty", {}, 1},
        {"noise", noise.bytes, 1},
        {"unusable", unusable.bytes, 1},
        {"sound", sound_only.bytes, 0},
    };
    for (const auto& rec : recordings) {
        const std::string cpd = dir / (std::string(rec.name) + ".cpd");
        ASSERT_TRUE(testing::write_bytes(cpd, rec.bytes));
        for (const char* form : {"avi", "mkv", "gpx", "csv"}) {
            SCOPED_TRACE(std::string(rec.name) + " --" + form);
            const std::string out = dir / (std::string("out.") + form);
            testing::command_result r =
                zeb_cpd("export " + shell_quoted(cpd) + " --" + form + " " + shell_quoted(out));
            EXPECT_EQ(r.status, rec.status) << r.out;
            EXPECT_EQ(std::filesystem::exists(out), rec.status == 0);
            if (rec.status != 0) {
                // Comparing with a list of one line also rules out a second message on either
                // stream.
                EXPECT_EQ(lines(r.out),
                          std::vector<std::string>{"zeb-cpd export: '" + cpd +
                                                   "' holds no video or sound: nothing written"});
            }
            // The output name depends only on the form, so a file left here would spoil the next
            // recording's check that none was written. Removing a file that does not exist is no
            // error.
            std::filesystem::remove(out);
        }
    }
}

#endif

}  // namespace
}  // namespace zeb::exporting
