// CAPTURE and PRINT from the video window itself: what it hands over is the picture on show with
// its overlay and telemetry, a preview hands over nothing, and the commands save or print it.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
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
    zoomed.SetZoom(400, QPoint(0, 0));
    zoomed.ShowPicture(Telemetry(), 0);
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

// A picture of one brightness whose colour differs in every corner: red-difference grows to the
// right, blue-difference downwards.
yuv_picture CornerColoured(int w, int h) {
    yuv_picture p(w, h, 128);
    for (int r = 0; r < h / 2; ++r)
        for (int x = 0; x < w / 2; ++x) {
            p.cb[size_t(r) * (w / 2) + x] = uint8_t(60 + 140 * r / (h / 2 - 1));
            p.cr[size_t(r) * (w / 2) + x] = uint8_t(60 + 140 * x / (w / 2 - 1));
        }
    return p;
}

bool Close(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The bounding box of the page's coloured pixels: the picture's; paper and text are grey.
QRect ColouredArea(const QImage& page) {
    QRect box;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QRgb p = page.pixel(x, y);
            if (std::max({qRed(p), qGreen(p), qBlue(p)}) -
                    std::min({qRed(p), qGreen(p), qBlue(p)}) >
                60)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// The saved still and the printed picture are the picture on show the right way round: each
// corner of a picture whose corners all differ matches the window's own image of it.
TEST_F(VideoWndStill, stillAndPrintShowEveryCornerAsTheWindowDoes) {
    yuv_picture coloured = CornerColoured(320, 240);
    CVideoWnd own;
    own.resize(320, 240);  // the picture's own size: one window pixel per picture pixel
    own.InitDisplay(0, &owner);
    {
        decoded_picture pic = coloured.Picture();
        own.ShowPicture(pic, 0);
    }
    QCoreApplication::processEvents();
    const QImage screen = own.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(screen.size(), QSize(320, 240));
    const QPoint corners[4] = {{2, 2}, {317, 2}, {2, 237}, {317, 237}};
    for (int i = 1; i < 4; ++i)  // the corners tell each other apart
        ASSERT_FALSE(Close(screen.pixel(corners[0]), screen.pixel(corners[i]), 60)) << i;

    paused_player player;
    const struct {
        const char* name;
        int tolerance;
    } stills[] = {{"corners.bmp", 2}, {"corners.jpg", 24}};
    for (const auto& still : stills) {
        SCOPED_TRACE(still.name);
        const QString chosen = QDir(folder.path()).filePath(QString::fromUtf8(still.name));
        dialogs.QueueSaveFileName(chosen);
        ASSERT_TRUE(own.CaptureStill(player, folder.path()));
        const QImage saved(chosen);
        ASSERT_EQ(saved.size(), QSize(320, 240));
        for (const QPoint& c : corners)
            EXPECT_TRUE(Close(saved.pixel(c), screen.pixel(c), still.tolerance))
                << c.x() << "," << c.y() << ": " << QColor(saved.pixel(c)).name().toStdString()
                << " on screen " << QColor(screen.pixel(c)).name().toStdString();
    }

    const QString pdf = QDir(folder.path()).filePath(QStringLiteral("corners.pdf"));
    dialogs.QueuePrinterPdf(pdf);
    ASSERT_TRUE(own.PrintPicture(player, QDateTime(QDate(2026, 12, 21), QTime(10, 0))));
    const QString png = QDir(folder.path()).filePath(QStringLiteral("corners"));
    const std::string command =
        "pdftoppm -r 100 -png -singlefile '" + pdf.toStdString() + "' '" + png.toStdString() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const QImage page(png + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    const QRect printed = ColouredArea(page);
    ASSERT_GT(printed.width(), 500);
    for (const QPoint& c : corners) {
        const QPoint at(printed.left() + int((c.x() + 0.5) * printed.width() / 320),
                        printed.top() + int((c.y() + 0.5) * printed.height() / 240));
        EXPECT_TRUE(Close(page.pixel(at), screen.pixel(c), 24))
            << c.x() << "," << c.y() << ": " << QColor(page.pixel(at)).name().toStdString()
            << " on screen " << QColor(screen.pixel(c)).name().toStdString();
    }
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
