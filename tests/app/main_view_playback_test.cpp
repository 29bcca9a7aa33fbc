// The playback panel driven as the user drives it: transport buttons and their enabled states,
// the speed levels, the position slider, the keys, EXIT.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QTest>

#include "app/view_ids.h"
#include "controls/bitmap_slider.h"
#include "controls/label.h"
#include "controls/skin_layout.h"
#include "controls/ui_track_look_button.h"
#include "display/video_wnd.h"
#include "engine/playback_mode.h"
#include "platform/post_message.h"
#include "view_fixture.h"
#include "views/c_vela_chart.h"

namespace zeb {
namespace {

using testing::Pump;
using testing::PumpUntil;
using testing::StartAt;
using testing::view_fixture;

constexpr std::array<int, 8> kGroupA{skin::IDC_FIRST,  skin::IDC_BACK_STEP, skin::IDC_BACK_PLAY,
                                     skin::IDC_PLAY,   skin::IDC_PLAY_STEP, skin::IDC_PRINT,
                                     skin::IDC_BACKUP, skin::IDC_CAPTURE};

// The threads of the process that carry its own name: the main thread and every std::thread
// of ours (the engine's reader, decode, display and timer threads). The web engine of the map
// names its threads and keeps them for the life of the process, so they are not counted.
int ThreadCount() {
    auto comm = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    };
    const QByteArray ours = comm(u"/proc/self/comm"_qs);
    int count = 0;
    const QDir tasks(u"/proc/self/task"_qs);
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        count += comm(tasks.filePath(task) + u"/comm"_qs) == ours;
    }
    return count;
}

class PlaybackPanel : public view_fixture {
  protected:
    // One recording of 4 one-second groups of 10 frames, opened for playing and paused.
    void OpenPaused() {
        m_file = Write('C', StartAt(14, 8, 30, 5), 4, 10, 10);
        Start();
        DoubleClick(0);
        ASSERT_EQ(m_view->player().get_mode(), 3);
        Click(skin::IDC_PAUSE);
        ASSERT_EQ(m_view->player().get_mode(), 1);
    }
    bool Enabled(int id) const { return m_view->controls().button(id)->isEnabled(); }
    void ExpectGroupAAndPause(bool pause) {
        for (int id : kGroupA)
            EXPECT_TRUE(Enabled(id)) << id;
        EXPECT_EQ(Enabled(skin::IDC_PAUSE), pause);
    }
    void Post(int id, intptr_t wparam, intptr_t lparam) {
        PostMessage(m_view, id, wparam, lparam);
        Pump();
    }
    CBitmapSlider* Speed() const { return m_view->controls().slider(skin::IDC_SPEED_SLIDER); }
    CBitmapSlider* Position() const { return m_view->controls().slider(skin::IDC_POSITION_SLIDER); }
    void Key(int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(m_view, &press);
        Pump();
    }

    QString m_file;
};

TEST_F(PlaybackPanel, TransportButtonsCallThePlayerAndSetTheEnabledStates) {
    OpenPaused();
    ExpectGroupAAndPause(false);
    struct row {
        int button;
        int mode;  // of the player afterwards
        bool pause;
    };
    const row rows[] = {
        {skin::IDC_PLAY, 3, true},       {skin::IDC_PAUSE, 1, false},
        {skin::IDC_BACK_PLAY, 4, true},  {skin::IDC_FIRST, 6, false},
        {skin::IDC_PLAY_STEP, 7, false}, {skin::IDC_BACK_STEP, 8, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.button);
        Click(r.button);
        EXPECT_EQ(m_view->player().get_mode(), r.mode);
        ExpectGroupAAndPause(r.pause);
    }
}

TEST_F(PlaybackPanel, SpeedSliderSnapsToItsLevelsAndSetsTheirCodes) {
    OpenPaused();
    struct row {
        int dragged;
        int snapped;
        int code;
    };
    const row rows[] = {{14, 10, -2}, {36, 40, 4}, {3, 0, -4}, {29, 30, 2}, {16, 20, 1}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.dragged);
        Speed()->SetPos(r.dragged);
        Post(WM_SLIDER_RELEASED, skin::IDC_SPEED_SLIDER, r.dragged);
        EXPECT_EQ(Speed()->GetPos(), r.snapped);
        EXPECT_EQ(m_view->player().get_speed(), r.code);
    }
    // Left at 25 without a release: PLAY snaps it to 20 and plays at normal speed.
    Speed()->SetPos(25);
    Click(skin::IDC_PLAY);
    EXPECT_EQ(Speed()->GetPos(), 20);
    EXPECT_EQ(m_view->player().get_speed(), 1);
    // While dragged the thumb snaps, the code stays.
    Speed()->SetPos(38);
    Post(WM_SLIDER_MOVING, skin::IDC_SPEED_SLIDER, 38);
    EXPECT_EQ(Speed()->GetPos(), 40);
    EXPECT_EQ(m_view->player().get_speed(), 1);
}

TEST_F(PlaybackPanel, PositionSliderReleasedAtItsRightEndGoesToTheLastGroup) {
    OpenPaused();
    const int count = static_cast<int>(m_view->playback().frameOffsets().size());
    ASSERT_EQ(count, 40);
    Position()->SetPos(count);
    Post(WM_SLIDER_RELEASED, skin::IDC_POSITION_SLIDER, count);
    EXPECT_EQ(m_view->player().get_mode(), 3) << "the release plays";
    const int64_t last = m_view->player().get_last_index_offset();
    EXPECT_TRUE(PumpUntil([&] { return m_view->player().get_current_index_offset() == last; }));
}

TEST_F(PlaybackPanel, PositionSliderReleasedInsideSeeksToThatFrame) {
    OpenPaused();
    const int64_t target = m_view->playback().frameOffsets()[25];
    Position()->SetPos(25);
    Post(WM_SLIDER_RELEASED, skin::IDC_POSITION_SLIDER, 25);
    EXPECT_TRUE(PumpUntil([&] { return m_view->player().get_current_frame_offset() >= target; }));
    // Seeking starts at the group of the frame, so the first picture is at most a group early.
    EXPECT_GE(m_view->player().get_current_frame_offset(), m_view->playback().frameOffsets()[20]);
}

// The thumb held while the recording plays stays where the user puts it, however the played
// position moves meanwhile, and letting it go there seeks there.
TEST_F(PlaybackPanel, DraggingThePositionThumbWhilePlayingKeepsItAndSeeksWhereItIsLetGo) {
    m_file = Write('C', StartAt(14, 8, 30, 5), 8, 10, 10);
    Start();
    DoubleClick(0);
    ASSERT_EQ(m_view->player().get_mode(), 3);
    CBitmapSlider* position = Position();
    const int count = static_cast<int>(m_view->playback().frameOffsets().size());
    ASSERT_EQ(count, 80);
    // Held near the start, then dragged to frame 60 of 80 (three quarters along).
    const QPoint start(position->PixelOf(0), position->height() / 2);
    const QPoint target(position->PixelOf(60), position->height() / 2);
    QTest::mousePress(position, Qt::LeftButton, {}, start);
    ASSERT_TRUE(PumpUntil([&] { return position->IsDragging(); }));
    QTest::mouseMove(position, target);
    Pump();
    const int dragged = position->GetPos();
    ASSERT_GE(dragged, 58);
    ASSERT_LE(dragged, 61);
    // Playing on: every tick sees a new played position while the thumb is held.
    ASSERT_TRUE(PumpUntil([&] {
        m_view->readouts().OnReadoutTimer();
        return m_view->player().get_current_frame_offset() >= m_view->playback().frameOffsets()[3];
    }));
    m_view->readouts().OnReadoutTimer();
    Pump();
    EXPECT_EQ(position->GetPos(), dragged) << "the timer leaves the held thumb alone";
    QTest::mouseRelease(position, Qt::LeftButton, {}, target);
    Pump();
    EXPECT_EQ(m_view->player().get_mode(), 3);
    // The seek starts at the group of the frame, a group early at most.
    const int64_t from = m_view->playback().frameOffsets()[static_cast<size_t>(dragged - 10)];
    EXPECT_TRUE(PumpUntil([&] { return m_view->player().get_current_frame_offset() >= from; }));
}

TEST_F(PlaybackPanel, AClickOnTheChartPlaysFromThatPointOfTheRecording) {
    OpenPaused();
    CVelaChart* chart = m_view->controls().chart;
    ASSERT_EQ(chart->width(), 620);
    // The click is handled at once; the position is read before the timer moves it on.
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(310, 50));  // the middle: frame 20 of 40
    EXPECT_EQ(Position()->GetPos(), 20);
    Pump();
    EXPECT_FALSE(m_frame->dragging()) << "the click does not drag the window";
    EXPECT_EQ(m_view->player().get_mode(), 3);
    const int64_t target = m_view->playback().frameOffsets()[20];
    EXPECT_TRUE(PumpUntil([&] { return m_view->player().get_current_frame_offset() >= target; }));
    EXPECT_LT(m_view->player().get_current_frame_offset(), m_view->playback().frameOffsets()[30]);
    // The right edge is the last frame, not one past it.
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(619, 50));
    EXPECT_EQ(Position()->GetPos(), 39);
}

TEST_F(PlaybackPanel, SliderPositionMovesTheElapsedTimeLabelAlong) {
    OpenPaused();
    // Only the slider's own report is delivered here, no timer that would set it again.
    auto setPos = [&](int value) {
        Position()->SetPos(value);
        QCoreApplication::sendPostedEvents(m_view);
        return m_view->controls().label(view_id::kElapsed)->geometry();
    };
    EXPECT_EQ(setPos(20), QRect(334, 699, 50, 10));  // 620 / 40 x 20 = 310
    // The right end (a jump to the end): 620 -> 644, kept at 618 with the thumb.
    EXPECT_EQ(setPos(40), QRect(618, 699, 50, 10));
    EXPECT_EQ(setPos(24), QRect(396, 699, 50, 10));  // 372 -> 396
    EXPECT_EQ(setPos(39), QRect(618, 699, 50, 10));  // 604.5 -> 628, kept at 618
    EXPECT_EQ(setPos(38), QRect(613, 699, 50, 10));  // 589 -> 613
    // -1 (no frame on show) arrives as 65535 and moves nothing.
    EXPECT_EQ(setPos(-1), QRect(613, 699, 50, 10));
    EXPECT_TRUE(Enabled(skin::IDC_PAUSE)) << "a slider move enables PAUSE";
}

TEST_F(PlaybackPanel, KeysDoWhatTheirButtonsDo) {
    OpenPaused();
    Key(Qt::Key_Space);
    EXPECT_EQ(m_view->player().get_mode(), 3);
    Key(Qt::Key_Space);
    EXPECT_EQ(m_view->player().get_mode(), 1);
    Key(Qt::Key_Right);
    EXPECT_EQ(m_view->player().get_mode(), 7);
    Key(Qt::Key_Left);
    EXPECT_EQ(m_view->player().get_mode(), 8);
    Key(Qt::Key_Home);
    EXPECT_EQ(m_view->player().get_mode(), 6);
    // Space in the list plays too instead of ticking the current row.
    Key(Qt::Key_Space);
    ASSERT_EQ(m_view->player().get_mode(), 3);
    m_view->records().recordList()->setFocus();
    QTest::keyClick(m_view->records().recordList(), Qt::Key_Space);
    Pump();
    EXPECT_EQ(m_view->player().get_mode(), 1);
    EXPECT_EQ(m_view->records().recordList()->topLevelItem(0)->checkState(0), Qt::Checked)
        << "the double-click's tick stays";
}

TEST_F(PlaybackPanel, KeysOfDisabledButtonsDoNothing) {
    m_file = Write('C', StartAt(14, 8, 30, 5), 2, 10, 10);
    Start();
    Key(Qt::Key_Space);
    Key(Qt::Key_Right);
    Key(Qt::Key_Home);
    EXPECT_FALSE(m_view->player().is_open());
    EXPECT_EQ(m_view->player().get_mode(), 0);
}

TEST_F(PlaybackPanel, ExitClosesTheWindowAndEndsEveryThreadOfThePlayer) {
    const int before = ThreadCount();
    m_file = Write('C', StartAt(14, 8, 30, 5), 4, 10, 10);
    Start();
    DoubleClick(0);
    ASSERT_EQ(m_view->player().get_mode(), 3);
    EXPECT_GT(ThreadCount(), before) << "the player's threads run";
    Click(skin::IDC_EXIT);
    EXPECT_TRUE(PumpUntil([&] { return !m_frame->isVisible(); }));
    m_frame.reset();
    m_view = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return ThreadCount() <= before; }))
        << ThreadCount() << " threads, " << before << " before";
}

TEST_F(PlaybackPanel, MinimizeMinimizesTheFrame) {
    Start();
    Click(skin::IDC_MINIMIZE);
    EXPECT_TRUE(m_frame->isMinimized());
}

}  // namespace
}  // namespace zeb

namespace zeb {
namespace {

using testing::PumpUntil;
using testing::StartAt;
using testing::view_fixture;

class StillCommands : public view_fixture {
  protected:
    // Playing forward, with a picture on show.
    void Playing() {
        m_file = Write('C', StartAt(14, 8, 30, 5), 4, 10, 10);
        Start();
        DoubleClick(0);
        ASSERT_EQ(m_view->player().get_mode(), kModeForward);
        ASSERT_TRUE(PumpUntil([&] { return m_view->controls().mainVideo->HasPicture(); }));
    }
    QString m_file;
};

TEST_F(StillCommands, CaptureProposesATimeNameAtHomeSavesThePictureAndPlaysOn) {
    Playing();
    const QString chosen = QDir(Folder()).filePath(u"still.bmp"_qs);
    m_dialogs.QueueSaveFileName(chosen);
    Click(skin::IDC_CAPTURE);
    ASSERT_EQ(m_dialogs.requests().size(), 1u);
    const QString proposed = m_dialogs.requests()[0].text;
    EXPECT_EQ(QFileInfo(proposed).absolutePath(), QFileInfo(QDir::homePath()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(proposed).fileName().startsWith(u"20250614083"_qs))
        << proposed.toStdString();
    const QImage saved(chosen);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(640, 480));
    EXPECT_EQ(m_view->player().get_mode(), kModeForward) << "forward play goes on";
}

TEST_F(StillCommands, PrintWhilePausedPrintsOnePageAndStaysPaused) {
    Playing();
    Click(skin::IDC_PAUSE);
    ASSERT_EQ(m_view->player().get_mode(), kModeStopped);
    const QString pdf = QDir(Folder()).filePath(u"report.pdf"_qs);
    m_dialogs.QueuePrinterPdf(pdf);
    Click(skin::IDC_PRINT);
    EXPECT_TRUE(QFileInfo(pdf).size() > 0);
    EXPECT_EQ(m_view->player().get_mode(), kModeStopped);
}

}  // namespace
}  // namespace zeb
