// ShowPicture on an engine thread while the UI thread resizes, redraws, zooms, paints, renders
// stills and clears: every picture is announced, nothing deadlocks (run it under
// ThreadSanitizer to check the locking).

#include <gtest/gtest.h>

#include <QApplication>
#include <atomic>
#include <mutex>
#include <thread>

#include "display/video_messages.h"
#include "display/video_wnd.h"
#include "display_test_support.h"

namespace zeb {
namespace {

using test::message_recorder;
using test::yuv_picture;

TEST(VideoWndStress, engineThreadPicturesAgainstUiResizeRedrawAndZoom) {
    constexpr int kPictures = 3000;
    message_recorder owner;
    CVideoWnd window;
    window.resize(320, 240);
    window.InitDisplay(0, &owner);
    window.show();
    // Two sizes, so that the converter is set up again now and then under the UI's feet.
    yuv_picture small = yuv_picture::Gradient(160, 120);
    yuv_picture large = yuv_picture::Gradient(320, 240);

    std::atomic<bool> done{false};
    std::thread engine([&] {
        for (int i = 0; i < kPictures; ++i) {
            decoded_picture pic = (i / 97) % 2 ? large.Picture() : small.Picture();
            pic.g_x = i & 0xFF;
            pic.speed = i % 40;
            window.ShowPicture(pic, i % 5 == 0 ? 1 : 0);
        }
        done = true;
    });

    int shown = 0, sizes = 0, stills = 0;
    const auto count = [&] {
        for (const test::recorded_message& m : owner.Take()) {
            shown += m.id == WM_VIDEO_SHOWN;
            sizes += m.id == WM_VIDEO_SIZE;
        }
    };
    for (int step = 0; !done; ++step) {
        switch (step % 6) {
            case 0:
                window.resize(200 + step % 7 * 40, 150 + step % 5 * 30);
                break;
            case 1:
                window.Redraw();
                break;
            case 2:
                window.SetZoom((window.Zoom() + 50) % 250, QPoint(step % 300, step % 200));
                break;
            case 3:
                window.repaint();
                break;
            case 4:
                stills += !window.RenderStill().isNull();
                (void)window.GetPictureTime();
                break;
            case 5:
                if (step % 60 == 5)
                    window.ClearPicture();
                break;
        }
        QCoreApplication::processEvents();
        count();
    }
    engine.join();
    QCoreApplication::processEvents();
    count();
    EXPECT_EQ(shown, kPictures) << "every picture shown and announced";
    EXPECT_GE(sizes, 2) << "the size changes were announced";
    EXPECT_GT(stills, 0);
    window.ClearPicture();
    window.CloseDisplay();
}

}  // namespace
}  // namespace zeb
