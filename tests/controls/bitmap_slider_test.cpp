// The bitmap slider: geometry, the notification sequences of presses, drags and set
// positions, and what it draws.

#include <gtest/gtest.h>

#include "control_test_support.h"
#include "controls/bitmap_slider.h"
#include "controls/skin_layout.h"
#include "platform/jpg_resource.h"

namespace zeb {
namespace {

using test::FireTimer;
using test::recorded_message;
using test::SendMouse;

// Drives a slider with hand-made mouse and timer events and compares what it posts to its parent,
// message by message and in order. A press only starts a timer, and the tests deliver that timer's
// expiry themselves, so none of them waits in real time. The recorder behind the parent is the
// shared state: Take() empties it, so setup steps are followed by a Take() that keeps their
// messages out of the sequence under test. Drawing is checked by comparing rendered pixels with
// the skin images.
constexpr int kId = skin::IDC_POSITION_SLIDER;

// The position slider of the main window with a range of 0..1000. Its usable length is
// 620 - 5 = 615 pixels; the thumb centre of value v is at 615 * v / 1000 + 2.
class SliderTest : public ::testing::Test {
  protected:
    SliderTest() : slider(kId, &parent) {
        slider.move(49, 684);
        EXPECT_TRUE(slider.SetBitmapChannel(723, 724));
        EXPECT_TRUE(slider.SetBitmapThumb(725, 726));
        slider.SetRange(0, 1000);
        parent.Take();
    }

    // The scroll message carries the position asked for, before clamping, and names its sender by
    // address. The two messages below carry the control id and the clamped position instead.
    recorded_message Scroll(int asked) const {
        return {WM_HSCROLL, MakeScrollWParam(asked), reinterpret_cast<intptr_t>(&slider)};
    }
    static recorded_message Moving(int pos) { return {WM_SLIDER_MOVING, kId, pos}; }
    static recorded_message Released(int pos) { return {WM_SLIDER_RELEASED, kId, pos}; }

    // A failed assertion here only leaves this helper; the calling test goes on.
    void PressAndWait(QPoint at) {
        SendMouse(&slider, QEvent::MouseButtonPress, at);
        ASSERT_NE(slider.PressTimerId(), 0);
        FireTimer(&slider, slider.PressTimerId());
    }

    QImage Render() {
        QImage target(slider.size(), QImage::Format_RGB32);
        // Pixels the slider does not paint stay magenta, so they cannot pass for channel or thumb
        // by chance.
        target.fill(Qt::magenta);
        slider.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        return target;
    }

    // Declared before the slider so that it outlives it: a QWidget deletes the children it still
    // has, and the slider is a member, not a heap object.
    test::message_recorder parent;
    CBitmapSlider slider;
};

TEST_F(SliderTest, ResizesToItsChannel) {
    // The fixture never calls resize, so this size comes from the channel image.
    EXPECT_EQ(slider.size(), QSize(620, 10));
}

TEST_F(SliderTest, GeometryFormulas) {
    EXPECT_EQ(slider.PixelOf(0), 2);
    // The fraction is dropped before the half thumb width is added: 297 + 2 = 299.
    EXPECT_EQ(slider.PixelOf(484), 299);  // 615 * 484 / 1000 = 297.66
    EXPECT_EQ(slider.PixelOf(1000), 617);
    EXPECT_EQ(slider.ValueOf(2), 0);
    EXPECT_EQ(slider.ValueOf(300), 484);  // 298 / 615 * 1000 = 484.55
    // The conversion itself does not clamp: 616 / 615 * 1000 = 1001.6 gives 1001, one above the
    // range.
    EXPECT_EQ(slider.ValueOf(618), 1001);
    // The margins are given as left, top, right, bottom. The left one also shifts the result of
    // both conversions.
    slider.SetMargin(3, 0, 4, 0);  // usable 620 - 4 - 5 - 3 = 608
    EXPECT_EQ(slider.PixelOf(1000), 3 + 608 + 2);
    EXPECT_EQ(slider.ValueOf(3 + 304 + 2), 500);
}

TEST_F(SliderTest, PressFarFromThumbJumpsAfterTheDelay) {
    SendMouse(&slider, QEvent::MouseButtonPress, {300, 5});
    EXPECT_TRUE(parent.Take().empty()) << "nothing happens before the delay";
    EXPECT_FALSE(slider.IsDragging());
    FireTimer(&slider, slider.PressTimerId());
    EXPECT_TRUE(slider.IsDragging());
    EXPECT_EQ(slider.GetPos(), 484);
    EXPECT_EQ(parent.Take(), (std::vector{Scroll(484), Moving(484)}));
    SendMouse(&slider, QEvent::MouseButtonRelease, {300, 5});
    EXPECT_FALSE(slider.IsDragging());
    EXPECT_EQ(parent.Take(), std::vector{Released(484)});
}

TEST_F(SliderTest, ReleaseWithinTheDelayCompletesThePressFirst) {
    SendMouse(&slider, QEvent::MouseButtonPress, {300, 5});
    SendMouse(&slider, QEvent::MouseButtonRelease, {300, 5});
    // The release finishes the pending press itself, so the jump is reported before the release.
    EXPECT_EQ(parent.Take(), (std::vector{Scroll(484), Moving(484), Released(484)}));
    EXPECT_EQ(slider.PressTimerId(), 0);
}

TEST_F(SliderTest, MovesWithinTheDelayCountOnceThePressIsDone) {
    // The mouse goes on from 300 to 400 before the delay is over: the press jumps the thumb to
    // 300, then the drag takes it to where the mouse is now (398 / 615 * 1000 = 647.15).
    SendMouse(&slider, QEvent::MouseButtonPress, {300, 5});
    SendMouse(&slider, QEvent::MouseMove, {350, 5});
    SendMouse(&slider, QEvent::MouseMove, {400, 5});
    EXPECT_TRUE(parent.Take().empty());
    FireTimer(&slider, slider.PressTimerId());
    // After a jump the thumb has no grip offset, although value 484 puts its centre at 299 and not
    // at 300. An offset of 1 would give 397 / 615 * 1000 = 645 here.
    EXPECT_EQ(slider.GetPos(), 647);
    EXPECT_EQ(parent.Take(), (std::vector{Scroll(484), Moving(484), Scroll(647), Moving(647)}));
    // A release within the delay likewise ends where the mouse went.
    SendMouse(&slider, QEvent::MouseButtonRelease, {400, 5});
    parent.Take();
    SendMouse(&slider, QEvent::MouseButtonPress, {100, 5});
    SendMouse(&slider, QEvent::MouseMove, {300, 5});
    SendMouse(&slider, QEvent::MouseButtonRelease, {300, 5});
    // The thumb was left at 647, so the press at 100 is a jump: 98 / 615 * 1000 = 159.3. The move
    // to 300 is reported only after it.
    EXPECT_EQ(parent.Take(),
              (std::vector{Scroll(159), Moving(159), Scroll(484), Moving(484), Released(484)}));
}

TEST_F(SliderTest, PressOnTheThumbKeepsItsGrip) {
    slider.SetPos(500);  // thumb centre 309
    parent.Take();
    // The thumb covers 307 to 311, so this press grips it one pixel right of its centre, and that
    // offset is kept while dragging.
    PressAndWait({310, 5});
    EXPECT_EQ(slider.GetPos(), 500);
    EXPECT_TRUE(parent.Take().empty()) << "the thumb does not jump to the press";
    // Dragging by 10 pixels moves the centre by 10: 319 -> (317 / 615) * 1000 = 515.
    SendMouse(&slider, QEvent::MouseMove, {320, 5});
    EXPECT_EQ(parent.Take(), (std::vector{Scroll(515), Moving(515)}));
}

TEST_F(SliderTest, DragPastTheEndStopsAtTheMaximum) {
    PressAndWait({3, 5});  // on the thumb at 2, offset 1
    EXPECT_TRUE(parent.Take().empty());
    SendMouse(&slider, QEvent::MouseMove, {700, 5});
    // The centre stops at the last pixel, 618, whose value 1001 is asked for and clamped.
    EXPECT_EQ(slider.GetPos(), 1000);
    EXPECT_EQ(parent.Take(), (std::vector{Scroll(1001), Moving(1000)}));
    SendMouse(&slider, QEvent::MouseButtonRelease, {700, 5});
    EXPECT_EQ(parent.Take(), std::vector{Released(1000)});
}

TEST_F(SliderTest, SetPositionBeyondMaximumReportsTheValueAsked) {
    slider.SetPos(1500);
    EXPECT_EQ(slider.GetPos(), 1000);
    const auto messages = parent.Take();
    // Setting the position from code posts the scroll message alone, with no moving or released
    // message.
    ASSERT_EQ(messages, std::vector{Scroll(1500)});
    EXPECT_EQ(ScrollHighWord(messages[0].wparam), 1500);
    EXPECT_EQ(messages[0].wparam & 0xFFFF, 0);
    slider.SetPos(-1);
    EXPECT_EQ(slider.GetPos(), 0);
    // The high word has 16 bits, so -1 reads back as 65535.
    EXPECT_EQ(ScrollHighWord(parent.Take().at(0).wparam), 65535);
}

TEST_F(SliderTest, DisabledSliderIgnoresTheMouseAndDrawsNoThumb) {
    slider.SetPos(500);
    slider.Enable(false);
    parent.Take();
    // The helper expects a press timer here too: a disabled slider still starts the delay, but its
    // expiry changes nothing.
    PressAndWait({100, 5});
    SendMouse(&slider, QEvent::MouseMove, {200, 5});
    SendMouse(&slider, QEvent::MouseButtonRelease, {200, 5});
    EXPECT_TRUE(parent.Take().empty());
    EXPECT_EQ(slider.GetPos(), 500);
    // Only the normal channel is drawn: no filled part, no thumb.
    const QImage shown = Render();
    const QImage channel = LoadJpgResource(723);
    // An enabled slider at 500 would show the filled channel at 100 and the thumb's centre at 309.
    EXPECT_EQ(shown.pixel(100, 5), channel.pixel(100, 5));
    EXPECT_EQ(shown.pixel(309, 5), channel.pixel(309, 5));
}

TEST_F(SliderTest, DrawsFilledChannelUpToTheThumbAndTheActiveThumbWhileDragged) {
    PressAndWait({300, 5});  // centre 299, thumb 297..301
    const QImage shown = Render();
    const QImage channel = LoadJpgResource(723);
    const QImage active = LoadJpgResource(724);
    const QImage thumbActive = LoadJpgResource(726);
    EXPECT_EQ(shown.pixel(100, 5), active.pixel(100, 5));
    EXPECT_EQ(shown.pixel(400, 5), channel.pixel(400, 5));
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(shown.pixel(297 + x, 5), thumbActive.pixel(x, 5)) << x;
    }
    SendMouse(&slider, QEvent::MouseButtonRelease, {300, 5});
    slider.DrawFocusRect(false);
    // Pixel 299 is column 2 of the thumb, which starts at 297.
    EXPECT_EQ(Render().pixel(299, 5), LoadJpgResource(725).pixel(2, 5)) << "normal thumb again";
}

TEST_F(SliderTest, KeysAreNotHandled) {
    slider.SetPos(500);
    parent.Take();
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    // Sent straight to the slider, so the result does not depend on keyboard focus.
    QCoreApplication::sendEvent(&slider, &right);
    EXPECT_EQ(slider.GetPos(), 500);
    EXPECT_TRUE(parent.Take().empty());
}

TEST(SliderGeometry, VerticalUsesHeightsAndTopBottomMargins) {
    test::message_recorder parent;
    CBitmapSlider slider(skin::IDC_VOLUME_SLIDER, &parent);
    // No channel image is set in this test, so the length comes from this size.
    slider.resize(10, 157);
    slider.SetVertical(true);
    ASSERT_TRUE(slider.SetBitmapThumb(767, 768));  // 5 x 10: 10 pixels along the channel
    slider.SetRange(-3750, 0);
    slider.SetMargin(0, 2, 0, 5);  // usable 157 - 5 - 10 - 2 = 140
    EXPECT_EQ(slider.PixelOf(-3750), 2 + 5);
    // -1875 is halfway through the range, so it lies 70 of the 140 usable pixels down; 5 is half
    // the thumb's length.
    EXPECT_EQ(slider.PixelOf(-1875), 2 + 70 + 5);
    EXPECT_EQ(slider.ValueOf(2 + 70 + 5), -1875);
    slider.SetPos(-1875);
    parent.Take();
    SendMouse(&slider, QEvent::MouseButtonPress, {5, 147});  // far below the thumb
    FireTimer(&slider, slider.PressTimerId());
    // The minimum is at the top: 147 - 2 - 5 = 140, the whole usable length, which is the maximum,
    // 0.
    EXPECT_EQ(slider.GetPos(), 0);
}

TEST(SliderSkin, MissingImageLeavesNoChannel) {
    test::message_recorder parent;
    CBitmapSlider slider(skin::IDC_SPEED_SLIDER, &parent);
    slider.resize(157, 10);
    EXPECT_FALSE(slider.SetBitmapChannel(760, 1));
    // The thumb loads independently of the failed channel, and its width still counts below.
    EXPECT_TRUE(slider.SetBitmapThumb(763, 762));
    // Without a channel the client size stands for it: 157 - 5 usable pixels.
    slider.SetRange(0, 40);
    // 152 * 20 / 40 = 76, plus 2 for half the thumb.
    EXPECT_EQ(slider.PixelOf(20), 78);
}

}  // namespace
}  // namespace zeb
