// The video window as its owner uses it: the notifications after each picture, the kept picture
// and its time, the overlay at its pixel positions in a still, the wheel zoom, the mouse.

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <mutex>

#include "display/video_messages.h"
#include "display/video_wnd.h"
#include "display_test_support.h"
#include "platform/locale.h"

namespace zeb {
namespace {

using test::FindText;
using test::message_recorder;
using test::recorded_message;
using test::yuv_picture;

// Feeds made-up YUV pictures to a CVideoWnd and checks what comes out on two sides: the messages
// its owner receives and the pixels it paints. The fixture opens the window as number 3 with a
// message_recorder as owner. Show hands in a picture, Shown lets queued events run and then grabs
// the widget, and owner.Take() returns the messages since the last call and empties the list. A
// test that wants the messages of one step alone therefore calls Take() just before it. The zoom
// tests show a gradient, whose colours tell which point of the picture landed on a given window
// pixel.
class VideoWnd : public testing::Test {
  protected:
    void SetUp() override {
        window.resize(640, 480);
        window.InitDisplay(3, &owner);
        // Drops anything posted while opening, so each test starts with an empty list.
        owner.Take();
    }

    void Show(decoded_picture pic, int source = 0) { window.ShowPicture(pic, source); }

    void SetZoom(int zoom, QPoint centre) { window.SetZoom(zoom, centre); }

    // What the window shows now, painted as the UI thread paints it.
    QImage Shown() {
        // Queued events run first, so work the window has put off is done before the grab. The
        // fixed RGB32 format lets two grabs be compared directly.
        QCoreApplication::processEvents();
        return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Declared before the window and so destroyed after it: the window was given this object's
    // address.
    message_recorder owner;
    CVideoWnd window;
};

TEST_F(VideoWnd, postsTheFourNotificationsInOrderAfterEachPicture) {
    yuv_picture p(640, 480);
    decoded_picture pic = p.Picture();
    pic.speed = 31.97;
    pic.extra = 117;
    pic.latitude = 37.56789;
    pic.longitude = -122.41949;
    Show(pic);
    const std::vector<recorded_message> first = owner.Take();
    // Fractions are cut off, not rounded: 31.97 gives 31. Positions go out in ten-thousandths of a
    // degree, cut towards zero: 37.56789 gives 375678, and -122.41949 gives -1224194 where
    // rounding down would give -1224195.
    const std::vector<recorded_message> expected = {
        {WM_VIDEO_SIZE, 3, 0},    {WM_VIDEO_SPEED, 1, 31},
        {WM_VIDEO_EXTRA, 0, 117}, {WM_VIDEO_POSITION, 375678, -1224194},
        {WM_VIDEO_SHOWN, 0, 0},
    };
    EXPECT_EQ(first, expected);

    pic.speed = -3;  // a garbled speed counts as 0
    pic.extra = 0;
    // -9 gets no special treatment and goes out scaled like any other position, as -90000.
    pic.latitude = -9;
    pic.longitude = -9;
    Show(pic);
    const std::vector<recorded_message> second = {
        {WM_VIDEO_SPEED, 1, 0},
        {WM_VIDEO_EXTRA, 0, 0},
        {WM_VIDEO_POSITION, -90000, -90000},
        {WM_VIDEO_SHOWN, 0, 0},
    };
    EXPECT_EQ(owner.Take(), second) << "the same size posts no WM_VIDEO_SIZE";
}

TEST_F(VideoWnd, sizeMessageOncePerNewSize) {
    const struct {
        int w, h;
        // A fresh window posts no size message for a first picture of 320 x 240, although the test
        // above gets one for a first picture of 640 x 480.
        bool size_message;
    } steps[] = {{320, 240, false},
                 {320, 240, false},
                 {1280, 1024, true},
                 {1280, 1024, false},
                 {640, 480, true},
                 {640, 480, false},
                 {1280, 1024, true},
                 // Only the height changes, then only the width.
                 {1280, 720, true},
                 {1280, 720, false},
                 {640, 720, true}};
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        yuv_picture p(s.w, s.h);
        Show(p.Picture());
        const std::vector<recorded_message> got = owner.Take();
        ASSERT_FALSE(got.empty());
        // When a size message is due it comes before the others, so the owner knows the new size
        // before the rest arrives. The count below makes sure it is not posted twice.
        EXPECT_EQ(got.front().id == WM_VIDEO_SIZE, s.size_message);
        EXPECT_EQ(std::count_if(got.begin(), got.end(),
                                [](const recorded_message& m) { return m.id == WM_VIDEO_SIZE; }),
                  s.size_message ? 1 : 0);
        // Size and still have to follow every picture, also in the steps that post no size
        // message.
        EXPECT_EQ(window.PictureSize(), QSize(s.w, s.h));
        EXPECT_EQ(window.RenderStill().size(), QSize(s.w, s.h));
        EXPECT_TRUE(window.HasPicture());
    }
}

TEST_F(VideoWnd, pictureTimeIsZeroAfterClearingAndForPreviews) {
    yuv_picture p(320, 240);
    const decoded_picture pic = p.Picture();
    Show(pic, 0);
    EXPECT_EQ(window.GetPictureTime(), pic.date_time);
    window.ClearPicture();
    EXPECT_EQ(window.GetPictureTime(), calendar_time{});
    EXPECT_FALSE(window.HasPicture());
    EXPECT_TRUE(window.RenderStill().isNull());

    // The same picture with the same time in it: only the source number differs, so that alone
    // decides whether a time is reported.
    Show(pic, 1);
    EXPECT_TRUE(window.HasPicture());
    EXPECT_EQ(window.GetPictureTime(), calendar_time{}) << "preview pictures report no time";
    Show(pic, 0);
    EXPECT_EQ(window.GetPictureTime(), pic.date_time);
}

TEST_F(VideoWnd, unusablePicturesAreIgnored) {
    yuv_picture good(320, 240, 200);
    Show(good.Picture());
    owner.Take();
    // Each entry breaks one field of an otherwise good 320 x 240 picture, so a refusal can only
    // come from that field. A luma row needs 320 bytes and a chroma row 160, against strides of
    // 100 and 10.
    const struct {
        const char* what;
        void (*spoil)(decoded_picture&);
    } cases[] = {
        {"no luma plane", [](decoded_picture& d) { d.planes[0] = nullptr; }},
        {"no chroma plane", [](decoded_picture& d) { d.planes[2] = nullptr; }},
        {"zero width", [](decoded_picture& d) { d.width = 0; }},
        {"negative height", [](decoded_picture& d) { d.height = -240; }},
        {"huge width", [](decoded_picture& d) { d.width = 1 << 20; }},
        {"luma lines shorter than a row", [](decoded_picture& d) { d.y_stride = 100; }},
        {"chroma lines shorter than a row", [](decoded_picture& d) { d.c_stride = 10; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        yuv_picture p(320, 240, 50);
        decoded_picture bad = p.Picture();
        bad.date_time.year = 2030;
        c.spoil(bad);
        // Source 1 and the year 2030 differ from the good picture's 0 and 2024, so taking over
        // even part of a bad picture shows in the checks below.
        Show(bad, 1);
        EXPECT_TRUE(owner.Take().empty());
        EXPECT_EQ(window.GetPictureTime().year, 2024) << "the last good picture stays";
        EXPECT_EQ(window.Source(), 0);
    }
}

TEST_F(VideoWnd, nothingIsShownOrPostedWhileTheDisplayIsClosed) {
    // This window never had InitDisplay called, while the fixture's window below is opened and
    // then closed; both have to ignore pictures.
    CVideoWnd closed;
    closed.resize(320, 240);
    yuv_picture p(320, 240);
    closed.ShowPicture(p.Picture(), 0);
    EXPECT_FALSE(closed.HasPicture());
    window.CloseDisplay();
    Show(p.Picture());
    EXPECT_TRUE(owner.Take().empty());
    EXPECT_FALSE(window.HasPicture());
    EXPECT_TRUE(window.RenderStill().isNull());
}

TEST_F(VideoWnd, idlePictureWithoutAPictureAndTheLastPictureOnRepaint) {
    window.Redraw();
    // Kept as the reference for the end of the test, where a cleared window has to match it pixel
    // for pixel.
    const QImage idle = Shown();
    ASSERT_EQ(idle.size(), QSize(640, 480));
    // Luma 235 with both chroma values at the neutral 128 is full white in video range, hence
    // 0xFFFFFFFF below.
    yuv_picture p(640, 480, 235, 128, 128);  // white
    Show(p.Picture());
    const QImage shown = Shown();
    EXPECT_NE(shown, idle);
    EXPECT_EQ(shown.pixel(320, 400), 0xFFFFFFFFu);
    window.update();
    EXPECT_EQ(Shown(), shown) << "a repaint shows the same picture";
    window.ClearPicture();
    EXPECT_EQ(Shown(), idle);
}

TEST_F(VideoWnd, resizeRedrawsTheKeptPictureAtTheNewSizeAtOnce) {
    yuv_picture p = yuv_picture::Gradient(640, 480);
    Show(p.Picture());
    window.resize(320, 240);
    // Grabs directly and not through Shown(), which would run queued events first: the picture
    // must fit the new size without waiting for them.
    const QImage small = window.grab().toImage();
    ASSERT_EQ(small.size(), QSize(320, 240));
    // The whole gradient is there: dark red on the left, bright on the right.
    EXPECT_LT(qRed(small.pixel(2, 200)), 40);
    // Red climbs from 0 to 255 across the picture, so column 317 of 320 should be near 253. A
    // picture left at its old size would only be about halfway up the ramp there.
    EXPECT_GT(qRed(small.pixel(317, 200)), 215);
}

// Where in a gradient picture a shown pixel came from: x in picture pixels (red), y in steps
// of blue minus red (about 0.42 per picture row).
QPointF GradientPoint(QRgb c) {
    // Red 80 stands for column 80 / 255 * 639, about 200. Subtracting red from blue removes the
    // part that grows across and leaves the part that grows downwards.
    return {qRed(c) / 255.0 * 639.0, double(qBlue(c) - qRed(c))};
}

TEST_F(VideoWnd, wheelZoomKeepsThePointUnderTheCentreInPlace) {
    yuv_picture p = yuv_picture::Gradient(640, 480);
    const QPoint centre(200, 150);
    SetZoom(0, centre);
    Show(p.Picture());
    const QImage unzoomed = Shown();
    const QPointF at_centre = GradientPoint(unzoomed.pixel(centre));
    const QPointF aside = GradientPoint(unzoomed.pixel(centre + QPoint(200, 150)));
    // Ends with a step back from 200 to 150, so the point must also stay put when zooming out.
    for (int zoom : {50, 100, 200, 150}) {
        SCOPED_TRACE(zoom);
        SetZoom(zoom, centre);
        Show(p.Picture());
        const QImage zoomed = Shown();
        const QPointF now = GradientPoint(zoomed.pixel(centre));
        // One step of red is about 2.5 columns, so this allows two steps. The 2.0 allowed for y is
        // about 5 rows at 0.42 per row.
        EXPECT_NEAR(now.x(), at_centre.x(), 5.0);
        EXPECT_NEAR(now.y(), at_centre.y(), 2.0);
        // Measured 200 right of and 150 below the centre. Once enlarged, that window pixel shows a
        // point nearer the centre, so its column has to drop.
        const QPointF moved = GradientPoint(zoomed.pixel(centre + QPoint(200, 150)));
        EXPECT_LT(moved.x(), aside.x() - 10) << "points away from the centre move outwards";
    }
    // No new picture is handed in, so Redraw has to work from the kept one.
    window.Redraw();
    EXPECT_EQ(Shown(), unzoomed) << "Redraw shows the unzoomed picture";
}

TEST_F(VideoWnd, zoomOutBeyondTheOffsetSnapsToTheTopLeft) {
    yuv_picture p = yuv_picture::Gradient(640, 480);
    SetZoom(0, QPoint());
    Show(p.Picture());
    const QImage unzoomed = Shown();
    SetZoom(200, QPoint(600, 450));
    Show(p.Picture());
    const QImage zoomed = Shown();
    // 20 steps of red are about 50 picture columns, so the view has clearly moved right before the
    // zoom out is tried.
    EXPECT_GT(qRed(zoomed.pixel(0, 240)), qRed(unzoomed.pixel(0, 240)) + 20)
        << "zoomed in at the bottom-right, the left edge shows the picture's middle";
    SetZoom(100, QPoint(0, 0));
    Show(p.Picture());
    const QImage snapped = Shown();
    EXPECT_EQ(qRed(snapped.pixel(0, 240)), qRed(unzoomed.pixel(0, 240)))
        << "the left edge is the picture's";
    // Blue minus red grows by about 0.42 per row, so a drop of more than 10 means the pixel now
    // shows a point at least 24 rows higher in the picture.
    EXPECT_LT(qBlue(snapped.pixel(300, 100)) - qRed(snapped.pixel(300, 100)),
              qBlue(zoomed.pixel(300, 100)) - qRed(zoomed.pixel(300, 100)) - 10)
        << "and the top edge is the picture's top";
}

void SendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button) {
    const QPointF pos(10, 10);
    // sendEvent delivers the event before it returns and does not take ownership, so the event can
    // live on the stack and the owner's messages can be read right after the call.
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

TEST_F(VideoWnd, leftPressesAndDoubleClicksNotifyTheOwner) {
    SendMouse(&window, QEvent::MouseButtonPress, Qt::LeftButton);
    SendMouse(&window, QEvent::MouseButtonRelease, Qt::LeftButton);
    SendMouse(&window, QEvent::MouseButtonPress, Qt::RightButton);
    SendMouse(&window, QEvent::MouseButtonDblClick, Qt::RightButton);
    // Sent without a press before it, so the list shows what the double click posts by itself.
    SendMouse(&window, QEvent::MouseButtonDblClick, Qt::LeftButton);
    // Five events give two messages: the release and both right-button events post nothing. The 3
    // is the number given to InitDisplay, which tells an owner which window was clicked.
    const std::vector<recorded_message> expected = {{WM_VIDEO_CLICK, 3, 0},
                                                    {WM_VIDEO_DBLCLK, 3, 0}};
    EXPECT_EQ(owner.Take(), expected);
}

}  // namespace
}  // namespace zeb
