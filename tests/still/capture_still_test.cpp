// The CAPTURE flow through the dialog seam, with a fake player and a fake video window.

#include "display/capture_still.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "fake_playback.h"
#include "platform/dialogs.h"
#include "platform/scripted_dialogs.h"
#include "still_test_support.h"

namespace zeb {
namespace {

using testing::fake_playback;
using testing::fake_still_source;
using testing::PatternImage;
using testing::scratch_folder;

// The default time, 7 March 2024 09:41:05, has one-digit fields, so a name built from it shows
// whether they are padded with zeros. The tests vary just the size.
still_picture Picture(int width = 40, int height = 30) {
    still_picture p;
    p.image = PatternImage(width, height);
    p.time.year = 2024;
    p.time.month = 3;
    p.time.day = 7;
    p.time.hour = 9;
    p.time.minute = 41;
    p.time.second = 5;
    return p;
}

// Members are built in declaration order and destroyed in reverse, so the dialogs object exists
// before it is installed and outlives the installation. Keep that order when adding members.
class CaptureCommand : public ::testing::Test {
  protected:
    // Lists plain files directly in the folder and does not descend into subfolders, so an empty
    // list means nothing was written at this level.
    QStringList FilesInFolder() const { return QDir(folder.path()).entryList(QDir::Files); }

    scratch_folder folder;
    ScriptedDialogs dialogs;
    ScopedDialogs installed{dialogs};
};

TEST_F(CaptureCommand, proposesTheTimeNamedJpegInTheFolderWithBothFilters) {
    fake_playback player(kModeForward, 1);
    fake_still_source source(Picture());
    // An empty answer stands for a cancelled dialog. The request is still recorded, which is
    // enough here because the test looks at what was proposed and not at a saved file.
    dialogs.QueueSaveFileName(std::nullopt);
    RunCaptureCommand(nullptr, player, source, folder.path());
    ASSERT_EQ(dialogs.requests().size(), 1u);
    const auto& asked = dialogs.requests()[0];
    EXPECT_EQ(asked.what, ScriptedDialogs::kind::save_file);
    // The name is year, month, day, hour, minute and second run together: 2024, 03, 07, 09, 41, 05
    // gives 20240307094105.
    EXPECT_EQ(asked.text, folder.file(QStringLiteral("20240307094105.jpg")));
    const std::vector<file_filter> filters = {
        {QStringLiteral("JPEG Files (*.jpg)"), QStringLiteral("*.jpg")},
        {QStringLiteral("BMP Files (*.bmp)"), QStringLiteral("*.bmp")},
        {QStringLiteral("ALL Files (*.*)"), QStringLiteral("*")}};
    // Comparing vectors checks the order of the filters as well as their texts and patterns.
    EXPECT_EQ(asked.filters, filters);
}

TEST_F(CaptureCommand, cancelledDialogWritesNothingAndSaysNothing) {
    fake_playback player(kModeForward, 2);
    fake_still_source source(Picture());
    dialogs.QueueSaveFileName(std::nullopt);
    const auto result = RunCaptureCommand(nullptr, player, source, folder.path());
    EXPECT_EQ(result.outcome, capture_outcome::cancelled);
    EXPECT_TRUE(FilesInFolder().isEmpty());
    EXPECT_EQ(dialogs.requests().size(), 1u);  // the save dialog only, no message box
    // Cancelling still restores playback. The fake writes the mode number and then the speed, so
    // forward play at speed 2 comes back as "resume 3 2".
    EXPECT_EQ(player.calls, (std::vector<std::string>{"pause", "resume 3 2"}));
}

TEST_F(CaptureCommand, savedStillIsThePictureOfTheSource) {
    fake_playback player(kModeFirstGroup, 1);
    // At three bytes a pixel, a row of 37 pixels takes 111 bytes, and BMP rows are filled up to a
    // multiple of four, here 112. A writer that mishandled the filler would skew the picture.
    const still_picture picture = Picture(37, 21);  // an odd width, padded in the BMP
    fake_still_source source(picture);
    const QString chosen = folder.file(QStringLiteral("still.bmp"));
    dialogs.QueueSaveFileName(chosen);
    const auto result = RunCaptureCommand(nullptr, player, source, folder.path());
    ASSERT_EQ(result.outcome, capture_outcome::saved);
    EXPECT_EQ(result.path, chosen);
    const QImage read(chosen);
    // BMP loses nothing, so the pixels can be compared exactly. QImage equality also looks at the
    // pixel format, so the file's image is converted first, whatever format the reader chose.
    EXPECT_EQ(read.convertToFormat(QImage::Format_RGB888), picture.image);
    EXPECT_EQ(dialogs.requests().size(), 1u);
}

TEST_F(CaptureCommand, jpgNameIsWrittenAsAJpeg) {
    fake_playback player(kModeForward, 1);
    fake_still_source source(Picture(64, 48));
    const QString chosen = folder.file(QStringLiteral("20240307094105.jpg"));
    dialogs.QueueSaveFileName(chosen);
    ASSERT_EQ(RunCaptureCommand(nullptr, player, source, folder.path()).outcome,
              capture_outcome::saved);
    QImage read(chosen, "JPEG");
    // JPEG is lossy, so the size is compared and not the pixels.
    EXPECT_EQ(read.size(), QSize(64, 48));
}

TEST_F(CaptureCommand, takenNameGoesToTheNextNumberedNameAndKeepsTheOldFile) {
    const QString chosen = folder.file(QStringLiteral("a.bmp"));
    {
        // The inner block closes the file before the command runs, so the old content is on disk
        // when the name is found taken.
        QFile f(chosen);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    fake_playback player(kModeForward, 1);
    fake_still_source source(Picture());
    dialogs.QueueSaveFileName(chosen);
    const auto result = RunCaptureCommand(nullptr, player, source, folder.path());
    EXPECT_EQ(result.outcome, capture_outcome::saved);
    // The number goes between the base name and the extension: a.bmp is taken, so the still lands
    // in a_000.bmp. The result must carry this final path, not the one the dialog returned.
    EXPECT_EQ(result.path, folder.file(QStringLiteral("a_000.bmp")));
    EXPECT_EQ(testing::ReadAll(chosen), QByteArray("old"));
    EXPECT_FALSE(QImage(result.path).isNull());
}

TEST_F(CaptureCommand, failedSaveIsReportedWithTheApplicationTitle) {
    fake_playback player(kModeBackward, -2);
    fake_still_source source(Picture());
    // The parent folder does not exist, so the file cannot be created and the save fails after the
    // dialog has been answered.
    const QString chosen = folder.file(QStringLiteral("no such folder/x.jpg"));
    dialogs.QueueSaveFileName(chosen);
    const auto result = RunCaptureCommand(nullptr, player, source, folder.path());
    EXPECT_EQ(result.outcome, capture_outcome::failed);
    // The first request is the save dialog and the second is the error box. The assertion stops
    // the test before it indexes a missing entry.
    ASSERT_EQ(dialogs.requests().size(), 2u);
    const auto& box = dialogs.requests()[1];
    EXPECT_EQ(box.what, ScriptedDialogs::kind::message_box);
    EXPECT_EQ(box.caption, QStringLiteral("ZEB Manager"));
    // The style combines several flags, so the mask picks out the icon bits before the comparison.
    EXPECT_EQ(box.style & kMessageBoxIconMask, MB_ICONERROR);
    EXPECT_TRUE(box.text.contains(chosen));
    // Playback is restored after a failed save too, and the speed keeps its sign: backward play at
    // -2 gives "resume 4 -2".
    EXPECT_EQ(player.calls, (std::vector<std::string>{"pause", "resume 4 -2"}));
}

TEST_F(CaptureCommand, noPictureOnShowAsksNothingAndWritesNothing) {
    fake_playback player(kModeForward, 1);
    // A default picture has no image. No dialog answer is queued, since the command has to stop
    // before it asks for a name.
    fake_still_source source(still_picture{});
    const auto result = RunCaptureCommand(nullptr, player, source, folder.path());
    EXPECT_EQ(result.outcome, capture_outcome::no_picture);
    EXPECT_TRUE(dialogs.requests().empty());
    EXPECT_TRUE(FilesInFolder().isEmpty());
    // The player is paused before the picture is taken, so even this early end has to be followed
    // by a resume.
    EXPECT_EQ(player.calls, (std::vector<std::string>{"pause", "resume 3 1"}));
}

// The playback mode after a capture, for each mode the player can be in: play (forward or
// backward) goes on at its speed; any other mode stays paused on the same picture.
struct mode_case {
    playback_mode mode;
    // The exact calls expected on the player, in order; empty when the command must leave it
    // alone.
    std::vector<std::string> calls;
};
// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// mode_case. Without it a failing case would be printed as raw bytes.
void PrintTo(const mode_case& c, std::ostream* os) {
    *os << "mode " << int(c.mode);
}

class CaptureRestoresPlayback : public ::testing::TestWithParam<mode_case> {};

TEST_P(CaptureRestoresPlayback, onlyPlayResumes) {
    const mode_case& c = GetParam();
    scratch_folder folder;
    ScriptedDialogs dialogs;
    ScopedDialogs installed(dialogs);
    // The speed is 4 in all cases, so in "resume 4 4" the first number is the backward mode and
    // the second the speed.
    fake_playback player(c.mode, 4);
    fake_still_source source(Picture());
    // Queued for the idle mode as well, where it must stay unused: the checks below expect no
    // request and no file.
    dialogs.QueueSaveFileName(folder.file(QStringLiteral("m.bmp")));
    const auto result = RunCaptureCommand(nullptr, player, source, folder.path());
    EXPECT_EQ(player.calls, c.calls);
    if (c.mode == kModeIdle) {
        EXPECT_EQ(result.outcome, capture_outcome::not_playing);
        EXPECT_TRUE(dialogs.requests().empty());
        // An idle player ends the command before the picture is taken, and the empty call list
        // shows that it is not even paused.
        EXPECT_EQ(source.takes, 0);
        EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("m.bmp"))));
    } else {
        EXPECT_EQ(result.outcome, capture_outcome::saved);
        // One take per capture, so the saved picture is the one fetched while the player was
        // paused.
        EXPECT_EQ(source.takes, 1);
    }
}

// A new playback mode needs its own line here, with "pause" alone unless the mode is one that
// resumes.
INSTANTIATE_TEST_SUITE_P(Modes, CaptureRestoresPlayback,
                         ::testing::Values(mode_case{kModeIdle, {}},
                                           mode_case{kModeStopped, {"pause"}},
                                           mode_case{kModeForward, {"pause", "resume 3 4"}},
                                           mode_case{kModeBackward, {"pause", "resume 4 4"}},
                                           mode_case{kModeLastGroup, {"pause"}},
                                           mode_case{kModeFirstGroup, {"pause"}},
                                           mode_case{kModeStepForward, {"pause"}},
                                           mode_case{kModeStepBackward, {"pause"}}));

}  // namespace
}  // namespace zeb
