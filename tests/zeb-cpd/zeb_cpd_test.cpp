// Runs the zeb-cpd command line on generated and hand-made recordings.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cpd_generator.h"
#include "recfile/cpd_fixture.h"

#ifdef ZEB_CPD_PATH

namespace zeb {
namespace {

// Result of one command run. status stays -1 when the pipe cannot be opened or the command does
// not exit normally, so it matches none of the statuses the tests expect.
struct run_result {
    int status = -1;
    std::string out;  // standard output, and standard error unless kept apart
    std::string err;  // standard error when kept apart
};

// Wraps s in single quotes for the shell, where only a single quote needs care: it closes the
// string, adds an escaped quote and opens it again, so a'b becomes 'a'\''b'. An empty string
// becomes '', which keeps an empty argument such as the one after --seek in its place.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// Reads in binary and appends by count, so zero bytes survive; play_edited depends on that for
// whole recordings. A file that cannot be opened gives the same empty text as an empty one.
std::string read_file_text(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
            text.append(buf, n);
        }
        std::fclose(f);
    }
    return text;
}

// Runs zeb-cpd with the arguments; stdout and stderr together, or stderr into `err_path`
// (read back into `err`), or stdout into `out_redirect` (a shell redirection target).
run_result zeb_cpd(const std::vector<std::string>& args, const std::string& err_path = "",
                   const std::string& out_redirect = "") {
    std::string cmd = quoted(ZEB_CPD_PATH);
    for (const std::string& a : args) {
        cmd += ' ';
        cmd += quoted(a);
    }
    if (!out_redirect.empty()) {
        cmd += " >" + quoted(out_redirect);
    }
    // The shell applies redirections from left to right, so with out_redirect set this 2>&1 would
    // send both streams to that target. A caller that redirects standard output and still wants
    // the messages must pass err_path too.
    cmd += err_path.empty() ? " 2>&1" : " 2>" + quoted(err_path);
    run_result r;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
        return r;
    }
    char buf[4096];
    size_t n;
    // Read up to end of file before pclose: closing the pipe earlier would cut off a command that
    // is still writing.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        r.out.append(buf, n);
    }
    // pclose answers a wait status, not an exit code, so the macros have to unpack it; on Linux an
    // exit code of 2 arrives as 512.
    int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // Read only after pclose has waited for the command, when the error file is complete.
    if (!err_path.empty()) {
        r.err = read_file_text(err_path);
    }
    return r;
}

// Splits at newlines. A final newline adds no empty line and a last line without one still counts:
// "a\nb\n" and "a\nb" both give two lines, empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Value of the first line that starts with the name and a colon, without the spaces before it. The
// match is tied to the line start, so "size" does not pick up "picture size: ...". A missing field
// gives a marker text, which names the field in the failure message and differs from a field that
// is there but empty.
std::string field(const std::string& out, const std::string& name) {
    for (const std::string& line : lines_of(out)) {
        if (line.rfind(name + ":", 0) == 0) {
            size_t v = line.find_first_not_of(' ', name.size() + 1);
            return v == std::string::npos ? "" : line.substr(v);
        }
    }
    return "<missing " + name + ">";
}

// Writes a fresh recording for each test: three groups of 6 frames, the first two at 15 fps and
// 640 x 480, the last at 30 fps and 1280 x 1024, with a void GPS fix in the middle group. The
// counts and lists the tests expect follow from this plan, so a change here has to be carried into
// them.
class ZebCpdTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gen::recording_plan plan = gen::simple_plan(3, 6, 15);
        plan.groups[2].frame_rate = 30;
        plan.groups[2].large = true;
        plan.groups[1].gps = gen::gps_kind::void_status;
        std::string error;
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a recording
        // that was not written.
        ASSERT_TRUE(gen::write_recording(m_tmp.path(), plan, &m_manifest, &error)) << error;
    }
    test::temp_file m_tmp;
    // What the generator recorded while writing; offsets, sizes and timestamps are compared with
    // it instead of being fixed in the tests.
    gen::recording_manifest m_manifest;
};

TEST_F(ZebCpdTest, InfoSummarisesARecording) {
    run_result r = zeb_cpd({"info", m_tmp.path()});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(field(r.out, "size"), std::to_string(m_manifest.file_size) + " bytes");
    EXPECT_EQ(field(r.out, "first index"), std::to_string(m_manifest.first_index_offset));
    EXPECT_EQ(field(r.out, "last index"), std::to_string(m_manifest.last_index_offset));
    EXPECT_EQ(field(r.out, "start"), "2025-06-14 08:30:05");
    EXPECT_EQ(field(r.out, "groups"), "3");
    // 3 groups of 6 frames; each group opens with its one key frame and has one second of sound
    // before it, hence 3 key frames and 3 s below.
    EXPECT_EQ(field(r.out, "video frames"), "18");
    EXPECT_EQ(field(r.out, "key frames"), "3");
    EXPECT_EQ(field(r.out, "frame rates"), "15, 30");
    EXPECT_EQ(field(r.out, "picture size"), "1280x1024, 640x480");
    EXPECT_EQ(field(r.out, "sound"), "3 s");
    EXPECT_EQ(field(r.out, "gps"), "yes");
    EXPECT_EQ(field(r.out, "damaged records"), "0");
    EXPECT_EQ(field(r.out, "end of data"), "file end");
    const gen::group_info& last = m_manifest.groups.back();
    // The duration runs from the first index timestamp to the end of the last picture, so one
    // frame time of the last group is added: 1000 / 30 is 33 ms in integer division. The
    // milliseconds are padded to three digits, so 1005 ms would read "1.005 s".
    int64_t duration = last.frames.back().timestamp + 1000 / 30 - m_manifest.groups[0].timestamp;
    char expected[32];
    std::snprintf(expected, sizeof expected, "%lld.%03lld s", (long long)(duration / 1000),
                  (long long)(duration % 1000));
    EXPECT_EQ(field(r.out, "duration"), expected);
}

TEST_F(ZebCpdTest, InfoJsonIsOneObject) {
    run_result r = zeb_cpd({"info", "--json", m_tmp.path()});
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(lines_of(r.out).size(), 1u);
    EXPECT_EQ(r.out.front(), '{');
    // Each part is searched for on its own, so the order of the members is left open, except for
    // the two skipped counts, which must stand side by side.
    for (const std::string& part :
         {std::string("\"size\":") + std::to_string(m_manifest.file_size),
          std::string("\"first_index_offset\":") + std::to_string(m_manifest.first_index_offset),
          std::string("\"start\":\"2025-06-14 08:30:05\""), std::string("\"groups\":3"),
          std::string("\"video_frames\":18"), std::string("\"key_frames\":3"),
          std::string("\"frame_rates\":[15,30]"), std::string("\"sound_seconds\":3"),
          std::string("\"has_gps\":true"), std::string("\"damaged_records\":0"),
          std::string("\"skipped_bytes\":0,\"skipped_stretches\":0"),
          std::string("\"complete\":true")}) {
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
    }
}

TEST_F(ZebCpdTest, DumpListsEveryRecord) {
    run_result r = zeb_cpd({"dump", m_tmp.path()});
    ASSERT_EQ(r.status, 0) << r.out;
    int indexes = 0, frames = 0, sounds = 0;
    for (const std::string& line : lines_of(r.out)) {
        // Each comparison adds 0 or 1, so a line counts once per kind however often the word
        // occurs. The spaces around the word keep it from matching inside a longer one.
        indexes += line.find(" index ") != std::string::npos;
        frames += line.find(" frame ") != std::string::npos;
        sounds += line.find(" sound ") != std::string::npos;
    }
    EXPECT_EQ(indexes, 3);
    EXPECT_EQ(frames, 18);
    EXPECT_EQ(sounds, 3);
    // The second frame of the first group is not a key frame, hence key=0. The newline that ends
    // the expected text makes the timestamp match to its last digit.
    const gen::frame_info& f = m_manifest.groups[0].frames[1];
    char expected[128];
    std::snprintf(expected, sizeof expected, "%lld frame key=0 size=%u g=%u,%u,%u k=1 ts=%lld\n",
                  (long long)f.record_offset, f.payload_size, f.g_x, f.g_y, f.g_z,
                  (long long)f.timestamp);
    EXPECT_NE(r.out.find(expected), std::string::npos) << expected;
    // The void fix of group 1 shows as -9 with the speed of group 0 kept.
    const gen::group_info& g1 = m_manifest.groups[1];
    std::snprintf(expected, sizeof expected, " lat=-9.000000 lon=-9.000000 speed=%.2f", g1.speed);
    EXPECT_NE(r.out.find(std::string(expected)), std::string::npos) << expected;
    EXPECT_NE(r.out.find("end: file end at " + std::to_string(m_manifest.file_size)),
              std::string::npos);
}

TEST(ZebCpd, DumpDescribesDamageAndEscapesGpsText) {
    test::temp_file tmp;
    test::cpd_bytes b;
    // The GPS text holds a control byte, a terminal escape sequence, a quote and a backslash, so
    // that each kind of escaping in the dump is exercised. This group is the intact one, in the
    // sector at offset 0.
    b.index(30, 100, "$GPRMC\x01\x1b[2J\"\\").frame(true, 20).pad();
    // Sector 2048: frame rate 0 damages the index record, and its frame is passed over with it up
    // to 4096.
    b.index(0, 200).frame(true, 20).pad();
    // Sector 4096: the index record is good, but the frame at 4224 claims one byte more than the
    // read buffer holds, so reading resumes at the next sector, 6144.
    b.index(30, 300).frame_claiming(false, kReadBufferSize + 1, 8).pad();
    // Sector 6144: the frame at 6272 claims 500 payload bytes and has 100. Without pad() the file
    // ends there, at 6388, inside the payload.
    b.index(30, 400).frame_claiming(true, 500, 100);
    ASSERT_TRUE(tmp.write(b.bytes));
    run_result r = zeb_cpd({"dump", tmp.path()});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("gps=\"$GPRMC\\x01\\x1B[2J\\\"\\\\\""), std::string::npos) << r.out;
    // The raw escape byte must not reach the output, where a terminal would act on it.
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_NE(r.out.find("2048 skip to=4096 damaged index record: frame rate 0"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("4224 skip to=6144 damaged frame record: payload size 5242881"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("end: cut record at 6272 (file size 6388)"), std::string::npos) << r.out;

    run_result info = zeb_cpd({"info", tmp.path()});
    ASSERT_EQ(info.status, 0) << info.out;
    EXPECT_EQ(field(info.out, "damaged records"), "2");
    EXPECT_EQ(field(info.out, "skipped"), "3968 bytes in 2 stretches");  // 2048 + 1920
    EXPECT_EQ(field(info.out, "end of data"), "cut record at 6272");
    // Four index records were written; the one with frame rate 0 is not counted. Of the four
    // frames only the first counts: the others are skipped with their group, oversized or cut.
    EXPECT_EQ(field(info.out, "groups"), "3");
    EXPECT_EQ(field(info.out, "video frames"), "1");
}

TEST(ZebCpd, UnreadableFilesAndBadUsageFail) {
    test::temp_file tmp;
    struct row {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    const std::string missing = tmp.dir() + "/missing.cpd";
    const std::string no_file = "cannot open '" + missing + "': No such file or directory";
    const std::string folder = "cannot open '" + tmp.dir() + "': Is a directory";
    const std::string csv = tmp.dir() + "/out.csv";
    // Status 1 stands for a file that cannot be read, 2 for wrong usage and 0 for help that was
    // asked for. Both streams are read together here, so the text may come from either.
    const std::vector<row> rows = {
        {{"info", missing}, 1, "zeb-cpd info: " + no_file},
        {{"dump", missing}, 1, "zeb-cpd dump: " + no_file},
        {{"export", missing, "--csv", csv}, 1, "zeb-cpd export: " + no_file},
        {{"info", tmp.dir()}, 1, "zeb-cpd info: " + folder},
        {{"dump", tmp.dir()}, 1, "zeb-cpd dump: " + folder},
        {{"export", tmp.dir(), "--avi", tmp.dir() + "/out.avi"}, 1, "zeb-cpd export: " + folder},
        {{}, 2, "usage"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"info"}, 2, "usage: zeb-cpd info"},
        {{"info", "a.cpd", "b.cpd"}, 2, "unexpected argument"},
        {{"dump", "--json", "a.cpd"}, 2, "unexpected argument"},
        {{"--help"}, 0, "dump FILE"},
        {{"info", "--help"}, 0, "usage: zeb-cpd info FILE [--json]"},
    };
    for (const row& r : rows) {
        run_result got = zeb_cpd(r.args);
        std::string joined;
        for (const std::string& a : r.args) {
            joined += a + " ";
        }
        EXPECT_EQ(got.status, r.status) << joined << "\n" << got.out;
        EXPECT_NE(got.out.find(r.says), std::string::npos) << joined << "\n" << got.out;
    }
}

// Help is asked for and goes to standard output with status 0; a usage error goes to standard
// error with status 2 and leaves standard output empty.
TEST(ZebCpd, HelpGoesToStandardOutputAndUsageErrorsToStandardError) {
    test::temp_file tmp;
    // One file serves all rows, since the shell's redirection empties it before each run and no
    // text is left over from the row before.
    const std::string err = tmp.dir() + "/stderr.txt";
    struct row {
        std::vector<std::string> args;
        int status;
        const char* out_says;  // nullptr: standard output stays empty
        const char* err_says;  // nullptr: standard error stays empty
    };
    // The row with x.cpd names a file that does not exist: --help must win before the file is
    // opened.
    const std::vector<row> rows = {
        {{"--help"}, 0, "usage: zeb-cpd COMMAND", nullptr},
        {{"-h"}, 0, "usage: zeb-cpd COMMAND", nullptr},
        {{"info", "--help"}, 0, "usage: zeb-cpd info", nullptr},
        {{"dump", "-h"}, 0, "usage: zeb-cpd dump", nullptr},
        {{"play", "--help"}, 0, "usage: zeb-cpd play", nullptr},
        {{"play", "x.cpd", "--help"}, 0, "usage: zeb-cpd play", nullptr},
        {{}, 2, nullptr, "usage: zeb-cpd COMMAND"},
        {{"info"}, 2, nullptr, "usage: zeb-cpd info"},
        {{"play"}, 2, nullptr, "usage: zeb-cpd play"},
        {{"frobnicate"}, 2, nullptr, "unknown command"},
    };
    for (const row& r : rows) {
        run_result got = zeb_cpd(r.args, err);
        std::string joined;
        for (const std::string& a : r.args) {
            joined += a + " ";
        }
        EXPECT_EQ(got.status, r.status) << joined;
        if (r.out_says != nullptr) {
            EXPECT_NE(got.out.find(r.out_says), std::string::npos) << joined << got.out;
        } else {
            EXPECT_EQ(got.out, "") << joined;
        }
        if (r.err_says != nullptr) {
            EXPECT_NE(got.err.find(r.err_says), std::string::npos) << joined << got.err;
        } else {
            EXPECT_EQ(got.err, "") << joined;
        }
    }
}

// play refuses numbers it cannot read whole, with the usage and exit status 2, before it plays;
// well-formed numbers (decimal, hexadecimal offsets) still play.
TEST_F(ZebCpdTest, PlayRefusesMalformedNumbers) {
    struct row {
        std::vector<std::string> extra;
        int status;
    };
    // The refused values each fail in their own way: a good start with a tail (12abc, 2x), nothing
    // at all, a sign, a leading space that strtol would skip, a number beyond 32 bits, and a speed
    // of 3, which is a whole number but still not accepted. The accepted 0x800 is offset 2048.
    const std::vector<row> rows = {
        {{"--seek", "xyz"}, 2},
        {{"--seek", "12abc"}, 2},
        {{"--seek", ""}, 2},
        {{"--steps", "two"}, 2},
        {{"--steps", "-1"}, 2},
        {{"--limit", "2x"}, 2},
        {{"--limit", "-3"}, 2},
        {{"--speed", "1x"}, 2},
        {{"--speed", "3"}, 2},
        {{"--limit", " 1"}, 2},
        {{"--sound", "yes"}, 2},
        {{"--steps", "99999999999"}, 2},
        {{"--mode", "first", "--limit", "1"}, 0},
        {{"--mode", "first", "--seek", "0x800", "--limit", "2"}, 0},
        {{"--mode", "step-forward", "--steps", "2", "--limit", "3"}, 0},
    };
    for (const row& r : rows) {
        std::vector<std::string> args = {"play", m_tmp.path()};
        args.insert(args.end(), r.extra.begin(), r.extra.end());
        // The quotes make an empty argument or one with a leading space visible in a failure
        // message.
        std::string joined;
        for (const std::string& a : r.extra)
            joined.append(1, '\'').append(a).append("' ");
        const run_result got = zeb_cpd(args);
        EXPECT_EQ(got.status, r.status) << joined << "\n" << got.out;
        if (r.status == 2) {
            EXPECT_NE(got.out.find("usage: zeb-cpd play"), std::string::npos) << joined;
            // Every picture shown prints a line with this text, so its absence proves that the
            // refusal came before playing.
            EXPECT_EQ(got.out.find(" ms  ts "), std::string::npos) << joined << " played";
        }
    }
}

// Output that cannot be written fails the command with one line on standard error.
TEST_F(ZebCpdTest, OutputThatCannotBeWrittenFails) {
    const std::string err = m_tmp.dir() + "/stderr.txt";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"dump", m_tmp.path()},
                                                 {"info", m_tmp.path()},
                                                 {"info", "--json", m_tmp.path()},
                                                 {"--help"}}) {
        // On Linux /dev/full opens normally and fails every write with "no space left", so the
        // command starts as usual and fails only on its output. The error text goes to a file of
        // its own because standard output is no longer the pipe.
        run_result got = zeb_cpd(args, err, "/dev/full");
        EXPECT_EQ(got.status, 1) << args[0];
        EXPECT_NE(got.err.find("zeb-cpd: cannot write the output"), std::string::npos) << got.err;
        EXPECT_EQ(std::count(got.err.begin(), got.err.end(), '\n'), 1) << got.err;
    }
}

// Plays a generated recording after editing its bytes; answers the pictures shown (lines of
// standard output) with the status and standard error.
struct play_outcome {
    int status = -1;
    size_t pictures = 0;
    std::string err;
};

// Writes the plan, reads the file back, lets edit change the bytes and plays the result from the
// same path. The manifest describes the file before the edit, so its offsets no longer fit behind
// bytes that edit inserts. frames receives the number of frames written, for comparison with the
// pictures shown.
play_outcome play_edited(
    const gen::recording_plan& plan,
    const std::function<void(std::vector<uint8_t>&, const gen::recording_manifest&)>& edit,
    const std::vector<std::string>& options, size_t& frames) {
    test::temp_file tmp;
    gen::recording_manifest m;
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(gen::write_recording(tmp.path(), plan, &m, &error)) << error;
    const std::string text = read_file_text(tmp.path());
    std::vector<uint8_t> bytes(text.begin(), text.end());
    edit(bytes, m);
    EXPECT_TRUE(tmp.write(bytes));
    frames = size_t(m.total_frames());
    std::vector<std::string> args = {"play", tmp.path()};
    args.insert(args.end(), options.begin(), options.end());
    const run_result r = zeb_cpd(args, tmp.dir() + "/stderr.txt");
    play_outcome o;
    o.status = r.status;
    o.err = r.err;
    for (const std::string& line : lines_of(r.out))
        o.pictures += line.find(" ms  ts ") != std::string::npos;
    return o;
}

// play succeeds only when it reached the end: a run of damaged sectors that the reader needs
// more than the idle time to pass is waited out; a last picture that never comes fails with
// one line on standard error.
TEST(ZebCpd, PlayWaitsOutDamagedSectorsAndFailsWhenTheEndIsNotReached) {
    gen::recording_plan plan = gen::simple_plan(3, 10, 30);
    // Without sound records the inserted sectors lie straight between the frames of group 1 and
    // the index record of group 2.
    for (auto& g : plan.groups)
        g.sound_before = false;
    constexpr size_t kSector = 2048;
    // 400 sectors at 10 ms come to 4 s.
    constexpr size_t kDamagedSectors = 400;  // 10 ms each for the reader: longer than 3 s
    struct row {
        const char* name;
        std::function<void(std::vector<uint8_t>&, const gen::recording_manifest&)> edit;
        bool reaches_end;
    };
    const row rows[] = {
        {"damaged sectors before the last group",
         [&](std::vector<uint8_t>& b, const gen::recording_manifest& m) {
             const auto at = b.begin() + m.groups[2].index_offset;
             // Whole sectors put in at a sector boundary leave the records behind them aligned. A
             // failed ASSERT leaves only this lambda; the recording would then be played unedited.
             ASSERT_EQ(m.groups[2].index_offset % int64_t(kSector), 0);
             b.insert(at, kDamagedSectors * kSector, uint8_t(0xA5));
         },
         true},
        {"a last picture that cannot be decoded",
         [&](std::vector<uint8_t>& b, const gen::recording_manifest& m) {
             // Only the payload of the very last frame is zeroed. Its header stays, so the reader
             // still finds a record of the right length and the failure is left to the decoder; no
             // later picture depends on this one.
             const gen::frame_info& f = m.groups[2].frames.back();
             const auto from = b.begin() + f.record_offset + kFrameHeaderSize;
             std::fill(from, from + f.payload_size, uint8_t(0));
         },
         false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        size_t frames = 0;
        const play_outcome o = play_edited(plan, r.edit, {"--speed", "4"}, frames);
        if (r.reaches_end) {
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(o.pictures, frames) << o.err;
        } else {
            EXPECT_EQ(o.status, 1) << o.err;
            // 3 groups of 10 frames make 30, of which 29 are shown.
            EXPECT_EQ(o.pictures, frames - 1) << o.err;
            const auto lines = lines_of(o.err);
            // back() on an empty vector is undefined, so the test has to stop here if nothing was
            // printed. Only the last line is compared.
            ASSERT_FALSE(lines.empty());
            EXPECT_NE(lines.back().find("zeb-cpd play: stopped before the end"), std::string::npos)
                << o.err;
        }
    }
}

// play --help lists the modes as its usage error does; a file it cannot read is reported with
// the system's reason.
TEST(ZebCpd, PlayHelpListsTheModesAndUnreadableFilesSayWhy) {
    test::temp_file tmp;
    const run_result help = zeb_cpd({"play", "--help"});
    const run_result usage = zeb_cpd({"play"});
    // Searched for as one string, so the order of the modes counts as well as their names.
    const std::string modes = "forward|backward|first|last|step-forward|step-back";
    EXPECT_NE(help.out.find(modes), std::string::npos) << help.out;
    EXPECT_NE(usage.out.find(modes), std::string::npos) << usage.out;
    struct row {
        std::string file;
        const char* says;
    };
    const row rows[] = {
        {tmp.dir() + "/missing.cpd", ": No such file or directory"},
        {tmp.dir(), ": Is a directory"},
    };
    for (const row& r : rows) {
        const run_result got = zeb_cpd({"play", r.file});
        EXPECT_EQ(got.status, 1) << got.out;
        EXPECT_NE(got.out.find("cannot read " + r.file + r.says), std::string::npos) << got.out;
    }
}

// An empty file can be read, so the command succeeds; offsets of -1 and a null start say that no
// index record was found.
TEST(ZebCpd, EmptyFileHasNoRecording) {
    test::temp_file tmp;
    ASSERT_TRUE(tmp.write({}));
    run_result r = zeb_cpd({"info", "--json", tmp.path()});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\"first_index_offset\":-1,\"last_index_offset\":-1,\"start\":null"),
              std::string::npos)
        << r.out;
}

}  // namespace
}  // namespace zeb

#endif  // ZEB_CPD_PATH
