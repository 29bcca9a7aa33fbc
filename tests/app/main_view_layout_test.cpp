// The main window as the user first sees it: every control at its place with its looks and
// enabled state, the sliders' ranges, the two timers, and the mouse and focus rules of the
// foundation (labels let the mouse through, a click elsewhere takes a slider's focus away).

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "app/view_ids.h"
#include "controls/bitmap_slider.h"
#include "controls/label.h"
#include "controls/skin_layout.h"
#include "controls/ui_track_look_button.h"
#include "display/video_messages.h"
#include "display/video_wnd.h"
#include "platform/post_message.h"
#include "view_fixture.h"

namespace zeb {
namespace {

using testing::Pump;
using testing::view_fixture;

// QRect's four-number constructor takes a width and a height, not a right and bottom edge, so the
// skin's fields go in as they are.
QRect Rect(const skin::rect_px& r) {
    return QRect(r.left, r.top, r.width, r.height);
}

class MainViewLayout : public view_fixture {
  protected:
    // The fixture's own set-up comes first, then the start, so every test below begins with a
    // running view and no recording opened by the test.
    void SetUp() override {
        view_fixture::SetUp();
        Start();
    }
};

// Driven by the skin table, so a button added there is checked without a change here; the trace
// names the id of the one that fails.
TEST_F(MainViewLayout, ButtonsAtTheirPlacesWithTheirStartingStates) {
    for (const skin::button_skin& b : skin::kButtons) {
        SCOPED_TRACE(b.id);
        CUITrackLookButton* button = m_view->controls().button(b.id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->geometry(), Rect(b.rect));
        EXPECT_TRUE(button->HasRegion());
        EXPECT_EQ(button->isEnabled(), b.initially_enabled);
        EXPECT_FALSE(button->CurrentImage().isNull()) << "skinned";
    }
    // The lookup gives null for an id that has no button, so a caller must not follow the result
    // unchecked for this one.
    EXPECT_EQ(m_view->controls().button(skin::IDC_LAST), nullptr) << "LAST is never shown";
}

TEST_F(MainViewLayout, SlidersWithTheirRangesAndImages) {
    for (const skin::slider_skin& s : skin::kSliders)
        EXPECT_EQ(m_view->controls().slider(s.id)->geometry(), Rect(s.rect)) << s.id;
    // Speed and volume both start in the middle of their range: 20 of 0 to 40, and -1875 between
    // -3750 and 0. They can be used at once, while the position slider stays disabled as no file
    // is open.
    CBitmapSlider* speed = m_view->controls().slider(skin::IDC_SPEED_SLIDER);
    EXPECT_EQ(speed->GetRangeMin(), 0);
    EXPECT_EQ(speed->GetRangeMax(), 40);
    EXPECT_EQ(speed->GetPos(), 20);
    EXPECT_TRUE(speed->IsSliderEnabled());
    CBitmapSlider* volume = m_view->controls().slider(skin::IDC_VOLUME_SLIDER);
    EXPECT_EQ(volume->GetRangeMin(), -3750);
    EXPECT_EQ(volume->GetRangeMax(), 0);
    EXPECT_EQ(volume->GetPos(), -1875);
    EXPECT_TRUE(volume->IsSliderEnabled());
    EXPECT_FALSE(m_view->controls().slider(skin::IDC_POSITION_SLIDER)->IsSliderEnabled());
}

TEST_F(MainViewLayout, LabelsWithTheirTextsColoursAndGrounds) {
    struct row {
        int id;
        QRect rect;
        const char16_t* text;
        QRgb colour;
        // No value means the label is transparent and has no background colour to compare.
        std::optional<QRgb> ground;
    };
    const QRgb white = qRgb(255, 255, 255);
    const QRgb red = qRgb(255, 27, 38);
    const QRgb readout = qRgb(25, 25, 25);
    const QRgb deck = qRgb(43, 43, 43);
    // Neighbouring rectangles may overlap: the "X : " caption covers x 80 to 129 while its value
    // label starts at 98, so moving or widening one label can affect how its neighbour looks.
    const row rows[] = {
        {view_id::kGXCaption, {80, 669, 50, 12}, u"X : ", white, readout},
        {view_id::kGX, {98, 669, 50, 12}, u"", white, readout},
        {view_id::kGYCaption, {180, 669, 50, 12}, u"Y : ", red, readout},
        {view_id::kGZCaption, {280, 669, 50, 12}, u"Z : ", qRgb(0, 126, 0), readout},
        {view_id::kSpeedKmh, {370, 669, 45, 12}, u"0.0", white, readout},
        {view_id::kKmhUnit, {420, 669, 45, 12}, u"km/h", red, readout},
        {view_id::kSpeedMph, {450, 669, 45, 12}, u"0.0", white, readout},
        {view_id::kMphUnit, {500, 669, 45, 12}, u"m/h", red, readout},
        {view_id::kExtra, {580, 669, 30, 12}, u"0", qRgb(55, 155, 55), readout},
        {view_id::kGpsIndicator, {615, 669, 60, 20}, u"", white, std::nullopt},
        {view_id::kElapsed, {24, 699, 50, 10}, u"", qRgb(225, 225, 225), deck},
        {view_id::kLatitude, {680, 753, 120, 20}, u"", qRgb(225, 225, 225), deck},
        {view_id::kLongitude, {800, 753, 130, 20}, u"", qRgb(225, 225, 225), deck},
        {view_id::kListTitle, {676, 56, 100, 20}, u"File List", white, std::nullopt},
        {view_id::kTimeCaption, {787, 76, 95, 20}, u"Time", white, std::nullopt},
        {view_id::kDescriptionCaption, {885, 76, 105, 20}, u"Description", white, std::nullopt},
        {view_id::kVersion, {930, 753, 91, 20}, u"Ver. 1. 4. 8. 1", white, std::nullopt},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.id);
        CLabel* l = m_view->controls().label(r.id);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->geometry(), r.rect);
        EXPECT_EQ(l->GetText(), QString::fromUtf16(r.text));
        EXPECT_EQ(l->GetTextColor().rgb(), r.colour);
        // Transparent exactly when the row names no ground; the colour itself is compared only for
        // the opaque labels.
        EXPECT_EQ(l->IsTransparent(), !r.ground.has_value());
        if (r.ground) {
            EXPECT_EQ(l->GetBkColor().rgb(), *r.ground);
        }
    }
    EXPECT_EQ(m_view->controls().label(view_id::kSpeedKmh)->GetLabelFont().pixelSize(), 12);
    EXPECT_TRUE(m_view->controls().label(view_id::kSpeedKmh)->GetLabelFont().bold());
    EXPECT_EQ(m_view->controls().label(view_id::kGpsIndicator)->GetLabelFont().pixelSize(), 10);
}

// The "Date" caption and the tick-all box used to overlap; no caption lies over the box now,
// and no two controls that take the mouse overlap each other.
TEST_F(MainViewLayout, CaptionsLeaveTheTickAllBoxFreeAndControlsDoNotOverlap) {
    const QRect box = m_view->records().checkAllBox()->geometry();
    EXPECT_EQ(box, Rect(skin::kTickAll));
    CLabel* date = m_view->controls().label(view_id::kDateCaption);
    EXPECT_EQ(date->GetText(), u"Date");
    EXPECT_FALSE(date->geometry().intersects(box));
    // Everything that takes the mouse, with its id so that a failure names the pair: the skin's
    // buttons and sliders, the record list and the tick-all box.
    std::vector<std::pair<int, QRect>> interactive;
    for (const skin::button_skin& b : skin::kButtons)
        interactive.emplace_back(b.id, Rect(b.rect));
    for (const skin::slider_skin& s : skin::kSliders)
        interactive.emplace_back(s.id, Rect(s.rect));
    interactive.emplace_back(view_id::kRecordList, m_view->records().recordList()->geometry());
    interactive.emplace_back(view_id::kCheckAll, box);
    for (size_t i = 0; i < interactive.size(); ++i) {
        // Starting at i + 1 compares each pair once and no control with itself. Rectangles that
        // merely touch pass: one whose last column is 49 does not intersect one that starts at 50.
        for (size_t j = i + 1; j < interactive.size(); ++j)
            EXPECT_FALSE(interactive[i].second.intersects(interactive[j].second))
                << interactive[i].first << " and " << interactive[j].first;
    }
    // Only the captions around the list are held to this. The kGpsIndicator label does lie over
    // the position slider, and a test below relies on that.
    for (int caption : {view_id::kListTitle, view_id::kDateCaption, view_id::kTimeCaption,
                        view_id::kDescriptionCaption}) {
        for (const auto& [id, rect] : interactive)
            EXPECT_FALSE(m_view->controls().label(caption)->geometry().intersects(rect))
                << caption << " over " << id;
    }
}

TEST_F(MainViewLayout, RecordListHasHiddenHeaderThreeColumnsAndItsColours) {
    QTreeWidget* list = m_view->records().recordList();
    EXPECT_EQ(list->geometry(), Rect(skin::kRecordList));
    EXPECT_TRUE(list->isHeaderHidden());
    ASSERT_EQ(list->columnCount(), 3);
    // The three widths add up to 302 pixels, so a change to one column changes the total unless
    // another makes up for it.
    EXPECT_EQ(list->columnWidth(0), 100);
    EXPECT_EQ(list->columnWidth(1), 100);
    EXPECT_EQ(list->columnWidth(2), 102);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(list->palette().color(QPalette::Base), QColor(63, 63, 63));
    EXPECT_EQ(list->palette().color(QPalette::Text), QColor(162, 162, 162));
    // Qt paints with the Inactive colours while the window is not the active one, so equal colours
    // keep the selected row looking the same.
    EXPECT_EQ(list->palette().color(QPalette::Inactive, QPalette::Highlight),
              list->palette().color(QPalette::Active, QPalette::Highlight))
        << "the selection stays shown";
}

// Both timers run from the start at their periods, and a tick of each does its own work: the
// 33 ms one the G values, the one-second one the position labels. Each tick is delivered by hand
// right after its label was emptied, so no real tick can come between.
TEST_F(MainViewLayout, BothTimersRunAtTheirPeriodsAndEachTickDoesItsOwnWork) {
    const QTimer& readout = m_view->readouts().readoutTimer();
    const QTimer& position = m_view->readouts().positionTimer();
    EXPECT_TRUE(readout.isActive());
    EXPECT_EQ(readout.interval(), 33);
    EXPECT_EQ(readout.timerType(), Qt::PreciseTimer);
    EXPECT_TRUE(position.isActive());
    EXPECT_EQ(position.interval(), 1000);

    Write('C', testing::StartAt(14, 8, 30, 5), 2, 10, 10);
    // The view was started in SetUp, before this recording was written, so the folder has to be
    // scanned again for the row to exist.
    m_view->records().ScanRecordFolder(Folder());
    DoubleClick(0);
    ASSERT_TRUE(testing::PumpUntil([&] { return m_view->controls().mainVideo->HasPicture(); }));
    Click(skin::IDC_PAUSE);
    // The position is posted as whole numbers in ten-thousandths of a degree: 375123 is shown as
    // 37.5123 below. Pump then delivers the message, so the value is in place before a tick reads
    // it.
    PostMessage(m_view, WM_VIDEO_POSITION, 375123, 1270456);
    Pump();
    CLabel* gx = m_view->controls().label(view_id::kGX);
    CLabel* latitude = m_view->controls().label(view_id::kLatitude);
    // Sends the timer an event carrying its own id, which makes it emit timeout at once, inside
    // this call. The accessors return const references, hence the cast.
    auto tick = [](const QTimer& timer) {
        QTimerEvent due(timer.timerId());
        QCoreApplication::sendEvent(const_cast<QTimer*>(&timer), &due);
    };
    // Both labels are emptied first, so any text found afterwards was written by the tick just
    // sent: the first tick must fill only the G value, the second only the latitude.
    gx->SetText(QString());
    latitude->SetText(QString());
    tick(readout);
    EXPECT_FALSE(gx->GetText().isEmpty());
    EXPECT_EQ(latitude->GetText(), u"");
    gx->SetText(QString());
    tick(position);
    EXPECT_EQ(latitude->GetText(), u"Latitude : 37.5123");
    EXPECT_EQ(gx->GetText(), u"");
}

// Label 1140 lies over the right end of the position slider, label 869's old place over the
// tick-all box: presses there reach the control, not the frame.
TEST_F(MainViewLayout, LabelsLetTheMouseThroughToTheControlUnderThem) {
    CLabel* indicator = m_view->controls().label(view_id::kGpsIndicator);
    CBitmapSlider* position = m_view->controls().slider(skin::IDC_POSITION_SLIDER);
    // The indicator covers x 615 to 674 and y 669 to 688, so this point is on its bottom row;
    // moving either control may mean choosing another point.
    const QPoint overlap(650, 688);
    ASSERT_TRUE(indicator->geometry().contains(overlap));
    ASSERT_TRUE(position->geometry().contains(overlap));
    // childAt passes over widgets that are transparent for mouse events, so it finds the slider
    // although the label covers the point.
    EXPECT_EQ(m_view->childAt(overlap), position);
    EXPECT_TRUE(indicator->testAttribute(Qt::WA_TransparentForMouseEvents));
    // A caption over the background: the press goes to the view, which drags the frame.
    const QPoint onTitle = m_view->controls().label(view_id::kListTitle)->geometry().center();
    // Null means no child takes the mouse at this point, which leaves it to the view itself.
    EXPECT_EQ(m_view->childAt(onTitle), nullptr);
    // The view starts at the frame's top left corner, so the point needs no conversion between the
    // two.
    QTest::mousePress(m_view->window(), Qt::LeftButton, {}, onTitle);
    EXPECT_TRUE(m_frame->dragging());
    QTest::mouseRelease(m_view->window(), Qt::LeftButton, {}, onTitle);
}

TEST_F(MainViewLayout, AClickOnAButtonOrTheBackgroundTakesTheFocusFromASlider) {
    CBitmapSlider* speed = m_view->controls().slider(skin::IDC_SPEED_SLIDER);
    // Gives the slider the focus without waiting for real time: the press starts its timer, whose
    // event is sent by hand while the button is still down, and only then comes the release.
    auto pressSlider = [&] {
        QTest::mousePress(speed, Qt::LeftButton, {}, QPoint(78, 5));
        // The press takes effect after the slider's delay; its timer is delivered at once.
        QTimerEvent due(speed->PressTimerId());
        QCoreApplication::sendEvent(speed, &due);
        QTest::mouseRelease(speed, Qt::LeftButton, {}, QPoint(78, 5));
        Pump();
    };
    // A widget reports the focus only while its window is the active one, so the frame is
    // activated before the first press.
    m_frame->activateWindow();
    pressSlider();
    ASSERT_TRUE(speed->hasFocus());
    QTest::mouseClick(m_view->controls().button(skin::IDC_CAPTURE), Qt::LeftButton, {},
                      QPoint(18, 16));
    EXPECT_FALSE(speed->hasFocus()) << "a button takes it";
    // The click on the button took the focus away, so the slider must get it back; the assertion
    // after it makes sure there is a focus for the background click to take.
    pressSlider();
    ASSERT_TRUE(speed->hasFocus());
    QTest::mouseClick(m_view, Qt::LeftButton, {}, QPoint(10, 300));
    EXPECT_FALSE(speed->hasFocus()) << "the background takes it";
}

}  // namespace
}  // namespace zeb
