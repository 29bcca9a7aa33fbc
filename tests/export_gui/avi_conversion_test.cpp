// "AVI Backup" with the real conversion, driven offscreen through the dialog seams: one AVI file
// per recording that ffprobe reads, a GPX track beside those with a GPS fix, the progress of each
// conversion shown, and a failed file (a file-size limit in a child process) leaving nothing
// partial behind and its earlier AVI as it was.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "backup_driver.h"
#include "backup_fixtures.h"
#include "common/file_size_limit.h"
#include "export/avi_convert.h"
#include "export/backup_command.h"
#include "platform/dialogs.h"
#include "platform/scripted_dialogs.h"

namespace zeb {
namespace {

using namespace testing;

struct recording {
    fs::path path;
    int frames = 0;     // as the generator wrote them; every one is kept
    int fixGroups = 0;  // groups whose GPS text gives a position
    std::string stem() const { return path.stem().string(); }
};

// Three recordings: one with a fix in every group, one without GPS text, one whose receiver
// reports no fix (status V). The second is the largest.
std::vector<recording> MakeRecordings(const fs::path& folder) {
    struct kind {
        char type;
        int groups, frames, rate;
        gen::gps_kind gps;
    };
    const kind kinds[] = {{'C', 2, 8, 30, gen::gps_kind::valid},
                          {'S', 5, 10, 15, gen::gps_kind::none},
                          {'P', 1, 6, 30, gen::gps_kind::void_status}};
    fs::create_directories(folder);
    std::vector<recording> out;
    for (const kind& k : kinds) {
        gen::recording_plan plan = gen::simple_plan(k.groups, k.frames, k.rate);
        for (auto& g : plan.groups)
            g.gps = k.gps;
        plan.seed = uint32_t(out.size() + 7);
        plan.start.minute = 20 + int(out.size());
        recording r;
        r.path = folder / gen::recorder_file_name(k.type, plan.start);
        gen::recording_manifest manifest;
        std::string error;
        EXPECT_TRUE(gen::write_recording(r.path.string(), plan, &manifest, &error)) << error;
        r.frames = manifest.total_frames();
        r.fixGroups = k.gps == gen::gps_kind::valid ? k.groups : 0;
        out.push_back(r);
    }
    return out;
}

struct card {
    scratch_dir root{"realavi"};
    std::vector<recording> recordings = MakeRecordings(root.path() / "card");

    std::vector<QString> Paths() const {
        std::vector<QString> out;
        for (const auto& r : recordings)
            out.push_back(QString::fromStdString(r.path.string()));
        return out;
    }
};

const card& Card() {
    static const card c;
    return c;
}

std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs a command line; its output (stdout and stderr) and exit status.
std::pair<int, std::string> Shell(const std::string& line) {
    std::string out;
    FILE* p = ::popen((line + " 2>&1").c_str(), "r");
    if (!p)
        return {-1, out};
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
        out.append(buffer, n);
    const int raw = ::pclose(p);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out};
}

// The video packets ffprobe counts in the file, or -1 when it reports any problem.
int VideoPacketsByFfprobe(const fs::path& avi) {
    const auto [status, out] = Shell(
        "ffprobe -v error -count_packets -select_streams v:0 -show_entries "
        "stream=nb_read_packets -of csv=p=0 " +
        Quoted(avi.string()));
    if (status != 0 || out.empty() || out.find_first_not_of("0123456789\n") != std::string::npos)
        return -1;
    return std::stoi(out);
}

int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class RealAviBackup : public ::testing::Test {
  protected:
    RealAviBackup() : m_installed(dialogs) { options.aviConverter = RealAviConverter(); }

    backup_run Run(int index) {
        AnswerBackupDialog(index, {CBackupDlg::kAviBackupButton});
        dialogs.QueueFolder(target.q());
        return RunBackupCommand(nullptr, Card().Paths(), options);
    }

    ScriptedDialogs dialogs;
    backup_options options;
    progress_recorder recorder;
    scratch_dir target{"realavi_target"};

  private:
    ScopedDialogs m_installed;
};

TEST_F(RealAviBackup, EveryRecordingBecomesAnAviThatFfprobeReadsWithItsTrackWhereThereIsAFix) {
    ASSERT_EQ(Run(0), backup_run::finished);
    EXPECT_EQ(dialogs.requests().size(), 1u) << "the folder browser, no message";

    std::set<std::string> expectedNames;
    for (const recording& r : Card().recordings) {
        expectedNames.insert(r.stem() + ".avi");
        if (r.fixGroups > 0)
            expectedNames.insert(r.stem() + ".gpx");
    }
    const auto contents = FolderContents(target.path());
    ASSERT_EQ(Names(contents), expectedNames);

    for (const recording& r : Card().recordings) {
        SCOPED_TRACE(r.path.filename().string());
        EXPECT_EQ(VideoPacketsByFfprobe(target.path() / (r.stem() + ".avi")), r.frames);
        if (r.fixGroups > 0) {
            const std::string& gpx = contents.at(r.stem() + ".gpx");
            EXPECT_EQ(Occurrences(gpx, "<trkpt "), r.fixGroups) << gpx;
        }
    }
}

// Each file's caption, then its conversion's progress rising to the whole file; the closing
// message last.
TEST_F(RealAviBackup, ProgressOfEachConversionReachesTheDialog) {
    ASSERT_EQ(Run(0), backup_run::finished);

    size_t file = 0;
    bool captioned = false;
    intptr_t last = -1;
    std::vector<intptr_t> finalDone;
    for (const auto& e : recorder.events) {
        if (e.what == progress_event::caption) {
            if (!e.text.startsWith(QStringLiteral("AVI Converting...(")))
                continue;
            if (captioned)
                finalDone.push_back(last);
            ASSERT_LT(file, Card().recordings.size());
            EXPECT_EQ(e.text, QStringLiteral("AVI Converting...(%1.avi)")
                                  .arg(QString::fromStdString(Card().recordings[file].stem())));
            ++file;
            captioned = true;
            last = -1;
        } else if (e.id == WM_PROGRESS_SAVE) {
            ASSERT_TRUE(captioned) << "progress before any file's caption";
            const auto size = intptr_t(fs::file_size(Card().recordings[file - 1].path));
            EXPECT_EQ(e.lparam, size);
            EXPECT_GE(e.wparam, last) << "progress goes forward";
            last = e.wparam;
        }
    }
    finalDone.push_back(last);
    ASSERT_EQ(file, Card().recordings.size());
    for (size_t i = 0; i < finalDone.size(); ++i)
        EXPECT_EQ(finalDone[i], intptr_t(fs::file_size(Card().recordings[i].path))) << i;
    ASSERT_FALSE(recorder.messages().empty());
    EXPECT_EQ(recorder.messages().back().id, WM_PROGRESS_DONE);
}

TEST(RealAviConverter, RaisedStopFlagEndsTheConversionWithNothingInPlace) {
    const scratch_dir target("realavi_stop");
    const std::atomic<bool> stop{true};
    const avi_file_converter convert = RealAviConverter(&stop);
    const recording& r = Card().recordings[0];
    std::string error;
    EXPECT_FALSE(convert(
        r.path.string(), (target.path() / "x.avi").string(), [](uint64_t, uint64_t) {}, error));
    EXPECT_NE(error.find("x.avi"), std::string::npos) << error;
    EXPECT_TRUE(FolderContents(target.path()).empty());
}

// The child runs the AVI Backup of every recording under a file-size limit that the second
// recording's AVI exceeds and the first one's does not.
TEST(RealAviBackupFailure, FailedFileLeavesNoPartialFileAndItsEarlierAviIntact) {
    const auto& recordings = Card().recordings;
    const scratch_dir reference("realavi_reference");
    std::vector<uintmax_t> aviSizes;
    for (const recording& r : recordings) {
        const fs::path avi = reference.path() / (r.stem() + ".avi");
        ASSERT_TRUE(exporting::convert_recording_to_avi(r.path.string(), avi.string()).ok());
        aviSizes.push_back(fs::file_size(avi));
    }
    ASSERT_GT(aviSizes[1], aviSizes[0] + 4096);
    const rlim_t limit = aviSizes[0] + (aviSizes[1] - aviSizes[0]) / 2;

    const scratch_dir target("realavi_limited");
    const std::string second = recordings[1].stem() + ".avi";
    const std::string earlier = "the AVI made last week";
    WriteBytes(target.path() / second, earlier);

    const scratch_dir program("realavi_program");
    WriteBytes(program.path() / "zeb-manager", "stand-in");
    WriteBytes(program.path() / "zeb_lang.ini", "[English]\n");
    std::vector<std::string> args = {ZEB_BACKUP_CHILD, "--avi", target.path().string(),
                                     (program.path() / "zeb-manager").string(),
                                     (program.path() / "zeb_lang.ini").string()};
    for (const recording& r : recordings)
        args.push_back(r.path.string());
    const test_support::child_outcome child =
        test_support::run_program_with_file_size_limit(limit, args);
    const std::string& printed = child.printed;
    ASSERT_GE(child.exit_code, 0) << child.wait_status;
    EXPECT_EQ(child.exit_code, int(backup_run::finished_with_failures)) << printed;

    // The first AVI and its track are complete, the second keeps its earlier file, the third is
    // not converted after the failure, and no temporary file is left.
    const std::string first = recordings[0].stem();
    std::map<std::string, std::string> expected = {
        {first + ".avi", ReadBytes(reference.path() / (first + ".avi"))},
        {second, earlier},
    };
    const auto contents = FolderContents(target.path());
    ASSERT_TRUE(contents.count(first + ".gpx")) << printed;
    expected[first + ".gpx"] = contents.at(first + ".gpx");
    EXPECT_EQ(contents, expected);

    const QStringList lines = QString::fromUtf8(printed.c_str()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << printed;
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("MESSAGE Error creating file - AVI.\\n") +
                                    QString::fromStdString(second) + QStringLiteral(": ")))
        << printed;
    EXPECT_TRUE(lines[0].contains(QString::fromStdString((target.path() / second).string())))
        << printed;
    EXPECT_TRUE(lines[0].contains(QString::fromUtf8(std::strerror(EFBIG)))) << printed;
}

}  // namespace
}  // namespace zeb
