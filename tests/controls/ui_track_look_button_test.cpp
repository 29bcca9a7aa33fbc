// The image button: the image chosen per state, the region rule, latching, the posted click
// and auto-repeat driven through its timer.

#include <gtest/gtest.h>

#include "control_test_support.h"
#include "controls/skin_layout.h"
#include "controls/ui_track_look_button.h"
#include "platform/jpg_resource.h"

namespace zeb {
namespace {

using test::FireTimer;
using test::Hover;
using test::SendMouse;

// Flat images of one colour each, so a rendered pixel tells which state is shown.
QImage Flat(QRgb color) {
    // The images have the button's size, so the pixel sampled by Shown lies on whichever image is
    // drawn.
    QImage image(33, 33, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The colours all differ from one another and from black, the colour Shown reports when nothing is
// drawn. Their alpha is 0xff to match pixel() on RGB32.
constexpr QRgb kNormal = 0xff102030;
constexpr QRgb kHover = 0xff405060;
constexpr QRgb kDisabled = 0xff708090;
constexpr QRgb kPressed = 0xffa0b0c0;
constexpr QRgb kAlternate = 0xffd0e0f0;
constexpr int kId = skin::IDC_PLAY;

class ButtonTest : public ::testing::Test {
  protected:
    // Qt geometry is relative to the parent, but the region is in the button's own coordinates and
    // so starts at 0, 0. It has to be set, as a button without a region neither draws nor hovers.
    ButtonTest() : button(kId, &parent) {
        button.setGeometry(344, 712, 33, 33);
        button.SetImage(CUITrackLookButton::image_slot::normal, Flat(kNormal));
        button.SetImage(CUITrackLookButton::image_slot::hover, Flat(kHover));
        button.SetImage(CUITrackLookButton::image_slot::disabled, Flat(kDisabled));
        button.SetImage(CUITrackLookButton::image_slot::pressed, Flat(kPressed));
        button.SetImage(CUITrackLookButton::image_slot::alternate, Flat(kAlternate));
        button.SetRegion(QRegion(0, 0, 33, 33));
    }

    // Colour of the button as it is drawn now (black where it draws nothing).
    QRgb Shown() {
        // Rendering goes through the real paint path, so the tests check what is drawn and not
        // just the state flags.
        QImage target(33, 33, QImage::Format_RGB32);
        target.fill(Qt::black);
        button.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        return target.pixel(16, 16);
    }

    // Taking the messages also empties the recorder, so each call returns only what came since the
    // one before.
    std::vector<test::recorded_message> Commands() { return parent.Take(); }

    // The order of these members matters: parent is built before the button that receives its
    // address and destroyed after it, and click needs the address of button.
    test::message_recorder parent;
    CUITrackLookButton button;
    const test::recorded_message click{WM_COMMAND, kId, reinterpret_cast<intptr_t>(&button)};
};

TEST_F(ButtonTest, ShowsTheImageOfEachState) {
    EXPECT_EQ(Shown(), kNormal);
    // The alternate image replaces only the normal one: the steps below show hover and pressed
    // winning over it.
    button.SetAlternate(true);
    EXPECT_EQ(Shown(), kAlternate);
    Hover(&button, {10, 10});
    EXPECT_EQ(Shown(), kHover);
    SendMouse(&button, QEvent::MouseButtonPress, {10, 10});
    EXPECT_EQ(Shown(), kPressed);
    SendMouse(&button, QEvent::MouseButtonRelease, {10, 10});
    EXPECT_EQ(Shown(), kAlternate) << "a click clears the hover until the mouse moves again";
    button.SetAlternate(false);
    // The owner can light the button without any mouse move.
    button.SetOwnerHover(true);
    EXPECT_EQ(Shown(), kHover);
    button.SetOwnerHover(false);
    button.SetLatched(true);
    EXPECT_EQ(Shown(), kPressed);
    button.setEnabled(false);
    EXPECT_EQ(Shown(), kDisabled) << "disabled wins over latched";
}

TEST_F(ButtonTest, MissingImageFallsBackToNormal) {
    // A null image empties the slot. The hover state itself remains, only its picture falls back.
    button.SetImage(CUITrackLookButton::image_slot::hover, QImage());
    Hover(&button, {10, 10});
    EXPECT_EQ(Shown(), kNormal);
    button.SetImage(CUITrackLookButton::image_slot::normal, QImage());
    EXPECT_EQ(Shown(), qRgb(0, 0, 0)) << "without a normal image nothing is drawn";
}

TEST_F(ButtonTest, LeavingClearsHover) {
    Hover(&button, {10, 10});
    EXPECT_TRUE(button.IsHover());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.IsHover());
    EXPECT_EQ(Shown(), kNormal);
}

TEST(ButtonRegion, WithoutRegionNoHoverAndNothingDrawn) {
    test::message_recorder parent;
    CUITrackLookButton button(kId, &parent);
    button.setGeometry(0, 0, 33, 33);
    button.SetImage(CUITrackLookButton::image_slot::normal, Flat(kNormal));
    // The point is inside the widget's rectangle and a normal image is set, so only the missing
    // region can be the cause.
    Hover(&button, {10, 10});
    EXPECT_FALSE(button.IsHover());
    EXPECT_TRUE(button.CurrentImage().isNull());
}

TEST_F(ButtonTest, HoverOnlyInsideTheRegion) {
    // A round region: its bounding box corner is outside the shape.
    button.SetRegion(QRegion(0, 0, 33, 33, QRegion::Ellipse));
    // The circle has a radius of 16.5 around the centre, and (1, 1) is about 22 away from it.
    Hover(&button, {1, 1});
    EXPECT_FALSE(button.IsHover());
    Hover(&button, {16, 16});
    EXPECT_TRUE(button.IsHover());
}

TEST_F(ButtonTest, ClickPostsCommandToParent) {
    SendMouse(&button, QEvent::MouseButtonPress, {10, 10});
    EXPECT_TRUE(Commands().empty()) << "the command comes with the release";
    SendMouse(&button, QEvent::MouseButtonRelease, {10, 10});
    EXPECT_EQ(Commands(), std::vector{click});
}

TEST_F(ButtonTest, ReleaseOutsideDoesNotClick) {
    SendMouse(&button, QEvent::MouseButtonPress, {10, 10});
    // x = 50 is beyond the 33 pixel width. The release must still end the press, or the button
    // would stay down.
    SendMouse(&button, QEvent::MouseButtonRelease, {50, 10});
    EXPECT_TRUE(Commands().empty());
    EXPECT_FALSE(button.IsMouseDown());
}

TEST_F(ButtonTest, DoubleClickClicksTwice) {
    SendMouse(&button, QEvent::MouseButtonPress, {10, 10});
    SendMouse(&button, QEvent::MouseButtonRelease, {10, 10});
    // Qt delivers the second press of a double click as MouseButtonDblClick instead of
    // MouseButtonPress. The button has to treat it as a press too, or fast clicking would lose
    // every second command.
    SendMouse(&button, QEvent::MouseButtonDblClick, {10, 10});
    EXPECT_EQ(button.GetPressState(), CUITrackLookButton::press_state::double_clicked);
    SendMouse(&button, QEvent::MouseButtonRelease, {10, 10});
    EXPECT_EQ(Commands(), (std::vector{click, click}));
    // This differs from a single click, which clears the hover on release.
    EXPECT_TRUE(button.IsHover()) << "after a double click the button stays lit";
}

TEST_F(ButtonTest, LatchedButtonIgnoresPressesUnlessAllowed) {
    // Latching alone shows the pressed image, so the colour below does not mean that the press was
    // accepted.
    button.SetLatched(true);
    SendMouse(&button, QEvent::MouseButtonPress, {10, 10});
    SendMouse(&button, QEvent::MouseButtonRelease, {10, 10});
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(Shown(), kPressed);

    // The button is still latched here; only the permission changes, and the same press and
    // release now give a click.
    button.SetAllowPress(true);
    SendMouse(&button, QEvent::MouseButtonPress, {10, 10});
    SendMouse(&button, QEvent::MouseButtonRelease, {10, 10});
    EXPECT_EQ(Commands(), std::vector{click});
}

TEST_F(ButtonTest, AutoRepeatPostsEveryPeriodWhileHeld) {
    button.SetAutoRepeat(true);
    SendMouse(&button, QEvent::MouseButtonPress, {10, 10});
    // The id is kept because RepeatTimerId falls back to 0 on release, and the stale expiry at the
    // end needs the old one.
    const int timer = button.RepeatTimerId();
    ASSERT_NE(timer, 0);
    // Held for 1.2 s: the 500 ms timer expires twice.
    FireTimer(&button, timer);
    FireTimer(&button, timer);
    EXPECT_EQ(Commands(), (std::vector{click, click}));
    // The release stops the timer and still posts its own click, so a press held for two periods
    // gives three commands in all.
    SendMouse(&button, QEvent::MouseButtonRelease, {10, 10});
    EXPECT_EQ(button.RepeatTimerId(), 0);
    EXPECT_EQ(Commands(), std::vector{click});
    FireTimer(&button, timer);
    EXPECT_TRUE(Commands().empty()) << "a stale expiry after the release posts nothing";
}

TEST_F(ButtonTest, WithoutAutoRepeatNoTimer) {
    // Auto-repeat is off unless it is asked for, so a plain press must not start a timer.
    SendMouse(&button, QEvent::MouseButtonPress, {10, 10});
    EXPECT_EQ(button.RepeatTimerId(), 0);
}

TEST(ButtonSkin, SetImagesLoadsTheFourResourcesPerState) {
    test::message_recorder parent;
    const auto& play = skin::kButtons[0];
    CUITrackLookButton button(play.id, &parent);
    button.setGeometry(play.rect.left, play.rect.top, play.rect.width, play.rect.height);
    button.SetRegion(QRegion(0, 0, play.rect.width, play.rect.height));
    ASSERT_TRUE(button.SetImages(play.normal, play.hover, play.disabled, play.pressed));
    // QImage compares size and pixels, so this checks that each resource number went to the slot
    // of its state. Swapped arguments would show up in one of the four steps.
    EXPECT_EQ(button.CurrentImage(), LoadJpgResource(play.normal));
    Hover(&button, {16, 16});
    EXPECT_EQ(button.CurrentImage(), LoadJpgResource(play.hover));
    SendMouse(&button, QEvent::MouseButtonPress, {16, 16});
    EXPECT_EQ(button.CurrentImage(), LoadJpgResource(play.pressed));
    SendMouse(&button, QEvent::MouseButtonRelease, {16, 16});
    // The mouse has not left the button, but the disabled state is chosen whatever the hover state
    // is.
    button.setEnabled(false);
    EXPECT_EQ(button.CurrentImage(), LoadJpgResource(play.disabled));
    // One number without an image is enough for the call to report failure, although the other
    // three loaded above.
    EXPECT_FALSE(button.SetImages(play.normal, 1, play.disabled, play.pressed));
}

}  // namespace
}  // namespace zeb
