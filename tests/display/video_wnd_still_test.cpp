// CAPTURE and PRINT from the video window itself: what it hands over is the picture on show with
// its overlay and telemetry, a preview hands over nothing, and the commands save or print it.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>
#include <mutex>
#include <string>

#include "display/playback_hold.h"
#include "display/video_wnd.h"
#include "display_test_support.h"
#include "platform/dialogs.h"
#include "platform/scripted_dialogs.h"

namespace zeb {
namespace {

using test::message_recorder;
using test::yuv_picture;

// A player paused on a picture: the commands pause it and leave it paused.
class paused_player : public i_playback_control {
  public:
    int mode() override { return kModeStopped; }
    int speed() override { return 1; }
    void pause() override { ++pauses; }
    void resume(int, int) override { ++resumes; }
    int pauses = 0, resumes = 0;
};

class VideoWndStill : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        window.resize(640, 480);
        window.InitDisplay(0, &owner);
    }
    void Show(int source) {
        const decoded_picture pic = Telemetry();
        std::lock_guard lock(window.m_ownerLock);
        window.ShowPicture(pic, source);
    }
    decoded_picture Telemetry() {
        decoded_picture pic = picture.Picture();
        pic.date_time.year = 2025;
        pic.date_time.month = 6;
        pic.date_time.day = 14;
        pic.date_time.hour = 8;
        pic.date_time.minute = 30;
        pic.date_time.second = 5;
        pic.g_x = 0x10;
        pic.g_y = 0xF0;
        pic.g_z = 0x3E;
        pic.speed = 28.8;
        return pic;
    }

    QTemporaryDir folder;
    ScriptedDialogs dialogs;
    ScopedDialogs installed{dialogs};
    message_recorder owner;
    yuv_picture picture = yuv_picture::Gradient(320, 240);
    CVideoWnd window;
};

TEST_F(VideoWndStill, handsOverThePictureOnShowWithItsOverlayAndTelemetry) {
    Show(0);
    const still_picture still = window.TakeStill();
    ASSERT_FALSE(still.image.isNull());
    EXPECT_EQ(still.image, window.RenderStill());
    EXPECT_EQ(still.image.size(), QSize(320, 240));
    EXPECT_EQ(still.time.year, 2025);
    EXPECT_EQ(still.time.second, 5);
    EXPECT_EQ(still.g_x, 0x10);
    EXPECT_EQ(still.g_y, 0xF0);
    EXPECT_EQ(still.g_z, 0x3E);
    EXPECT_DOUBLE_EQ(still.speed_knots, 28.8);
}

// Zoomed in on the top left, the window shows part of the picture; the still is still all of it.
TEST_F(VideoWndStill, aZoomedWindowHandsOverTheWholePicture) {
    Show(0);
    const QImage unzoomed = window.TakeStill().image;
    CVideoWnd zoomed;
    zoomed.resize(640, 480);
    zoomed.InitDisplay(0, &owner);
    {
        std::lock_guard lock(zoomed.m_ownerLock);
        zoomed.m_zoom = 400;
        zoomed.m_zoomCentre = QPoint(0, 0);
        zoomed.ShowPicture(Telemetry(), 0);
    }
    EXPECT_EQ(zoomed.TakeStill().image, unzoomed);
}

TEST_F(VideoWndStill, aPreviewOrNoPictureHandsOverNothing) {
    EXPECT_TRUE(window.TakeStill().image.isNull());
    Show(1);
    EXPECT_TRUE(window.TakeStill().image.isNull());
    Show(0);
    window.ClearPicture();
    EXPECT_TRUE(window.TakeStill().image.isNull());
}

TEST_F(VideoWndStill, captureSavesTheStillAsABitmapThatReadsBackAsRenderStill) {
    Show(0);
    const QString chosen = QDir(folder.path()).filePath(QStringLiteral("shot.bmp"));
    dialogs.QueueSaveFileName(chosen);
    paused_player player;
    ASSERT_TRUE(window.CaptureStill(player, folder.path()));
    EXPECT_EQ(player.pauses, 1);
    EXPECT_EQ(player.resumes, 0);  // a paused player stays on the same picture
    const QImage saved(chosen);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), window.RenderStill());
}

// The save dialog opens where the last still went, for as long as that folder is there.
TEST_F(VideoWndStill, captureProposesTheFolderOfTheLastStill) {
    Show(0);
    const QString home = QDir(folder.path()).filePath(QStringLiteral("home"));
    const QString chosen = QDir(folder.path()).filePath(QStringLiteral("stills"));
    ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(chosen));
    paused_player player;
    dialogs.QueueSaveFileName(std::nullopt);  // cancelled: nothing to remember
    dialogs.QueueSaveFileName(QDir(chosen).filePath(QStringLiteral("a.jpg")));
    dialogs.QueueSaveFileName(std::nullopt);
    dialogs.QueueSaveFileName(std::nullopt);
    EXPECT_FALSE(window.CaptureStill(player, home));
    EXPECT_TRUE(window.CaptureStill(player, home));
    EXPECT_FALSE(window.CaptureStill(player, home));
    ASSERT_TRUE(QDir(chosen).removeRecursively());
    EXPECT_FALSE(window.CaptureStill(player, home));
    const QString name = QStringLiteral("/20250614083005.jpg");
    std::vector<QString> proposed;
    for (const auto& r : dialogs.requests())
        proposed.push_back(r.text);
    EXPECT_EQ(proposed,
              (std::vector<QString>{home + name, home + name, chosen + name, home + name}));
}

TEST_F(VideoWndStill, cancelledCaptureWritesNothing) {
    Show(0);
    dialogs.QueueSaveFileName(std::nullopt);
    paused_player player;
    EXPECT_FALSE(window.CaptureStill(player, folder.path()));
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(VideoWndStill, printWritesOnePdfPage) {
    Show(0);
    const QString pdf = QDir(folder.path()).filePath(QStringLiteral("report.pdf"));
    dialogs.QueuePrinterPdf(pdf);
    paused_player player;
    ASSERT_TRUE(window.PrintPicture(player, QDateTime(QDate(2026, 12, 21), QTime(10, 0))));
    std::string info;
    if (FILE* p = popen(("pdfinfo '" + pdf.toStdString() + "' 2>&1").c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p) != nullptr) {
            info += buf;
        }
        pclose(p);
    }
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
}

}  // namespace
}  // namespace zeb
