#include "app/main_frame.h"

#include <gtest/gtest.h>

#include <QTest>

#include "app/main_view.h"

namespace zeb {
namespace {

TEST(MainFramePlacement, CentredOnThePrimaryScreen) {
    EXPECT_EQ(CMainFrame::InitialPosition(QRect(0, 0, 1280, 1024)), QPoint(128, 128));
    EXPECT_EQ(CMainFrame::InitialPosition(QRect(0, 0, 1024, 768)), QPoint(0, 0));
    EXPECT_EQ(CMainFrame::InitialPosition(QRect(0, 0, 1920, 1080)), QPoint(448, 156));
    EXPECT_EQ(CMainFrame::InitialPosition(QRect(0, 0, 1023, 767)), QPoint(-1, -1));  // 511 - 512
    const QPoint narrow = CMainFrame::InitialPosition(QRect(0, 0, 800, 600));
    EXPECT_EQ(narrow, QPoint(-112, -84));
    EXPECT_LT(narrow.x(), 0);
}

// The primary screen need not start at the origin (a monitor right of another, a panel along the
// top edge): the frame is centred in that screen's available area.
TEST(MainFramePlacement, CentredOnTheAvailableAreaWhereverItLies) {
    EXPECT_EQ(CMainFrame::InitialPosition(QRect(1920, 0, 1280, 1024)), QPoint(2048, 128));
    EXPECT_EQ(CMainFrame::InitialPosition(QRect(0, 32, 1280, 992)), QPoint(128, 144));
    EXPECT_EQ(CMainFrame::InitialPosition(QRect(-1280, -200, 1280, 1024)), QPoint(-1152, -72));
    CMainFrame frame;
    frame.PreCreateWindow(QRect(1920, 0, 1280, 1024));
    EXPECT_EQ(frame.geometry(), QRect(2048, 128, 1024, 768));
}

TEST(MainFramePlacement, WindowIsBorderless1024By768) {
    CMainFrame frame;
    frame.PreCreateWindow(QRect(0, 0, 1280, 1024));
    EXPECT_EQ(frame.windowTitle(), u"ZEB Manager");
    EXPECT_TRUE(frame.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(frame.geometry(), QRect(128, 128, 1024, 768));
    frame.CreateView();
    frame.show();
    EXPECT_EQ(frame.pos(), QPoint(128, 128));
    ASSERT_NE(frame.GetActiveView(), nullptr);
    EXPECT_EQ(frame.GetActiveView()->geometry(), QRect(0, 0, 1024, 768));

    CMainFrame narrow;
    narrow.PreCreateWindow(QRect(0, 0, 800, 600));
    narrow.show();
    EXPECT_EQ(narrow.pos(), QPoint(-112, -84));
}

class FrameDrag : public testing::Test {
  protected:
    void SetUp() override {
        m_frame.PreCreateWindow(QRect(0, 0, 1280, 1024));
        m_frame.CreateView();
        m_frame.show();
        m_view = m_frame.GetActiveView();
        m_start = m_frame.pos();
    }

    CMainFrame m_frame;
    C_vela_eye_player_exe_view* m_view = nullptr;
    QPoint m_start;
};

TEST_F(FrameDrag, PressAndMoveOnTheBackgroundMovesTheFrameByTheSameDistance) {
    QTest::mousePress(m_view, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(m_frame.dragging());
    EXPECT_EQ(m_frame.pos(), m_start);
    // The mouse goes 60 right and 30 down: the view, still where it was, sees (160, 130).
    QTest::mouseMove(m_view, QPoint(160, 130));
    EXPECT_EQ(m_frame.pos(), m_start + QPoint(60, 30));
    // Another 20 right and 50 up, now relative to the moved frame.
    QTest::mouseMove(m_view, QPoint(120, 50));
    EXPECT_EQ(m_frame.pos(), m_start + QPoint(80, -20));
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, QPoint(120, 50));
    EXPECT_FALSE(m_frame.dragging());
    // After the release, moves leave the frame where it is.
    QTest::mouseMove(m_view, QPoint(300, 300));
    EXPECT_EQ(m_frame.pos(), m_start + QPoint(80, -20));
}

// A mouse event whose window position and screen position are given apart.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint local, QPoint global,
               Qt::MouseButtons held) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(local), QPointF(global), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

TEST_F(FrameDrag, FollowsTheScreenPositionWhenWindowPositionsLag) {
    // A window system that moves windows later than asked (X11) reports moves relative to where
    // the frame was: the frame still follows the mouse on the screen.
    SendMouse(m_view, QEvent::MouseButtonPress, {100, 100}, m_start + QPoint(100, 100),
              Qt::LeftButton);
    SendMouse(m_view, QEvent::MouseMove, {160, 130}, m_start + QPoint(160, 130), Qt::LeftButton);
    EXPECT_EQ(m_frame.pos(), m_start + QPoint(60, 30));
    // Reported before the first move took effect: relative to the old place.
    SendMouse(m_view, QEvent::MouseMove, {180, 80}, m_start + QPoint(180, 80), Qt::LeftButton);
    EXPECT_EQ(m_frame.pos(), m_start + QPoint(80, -20));
    SendMouse(m_view, QEvent::MouseButtonRelease, {100, 100}, m_start + QPoint(180, 80),
              Qt::NoButton);
    EXPECT_FALSE(m_frame.dragging());
    EXPECT_EQ(m_frame.pos(), m_start + QPoint(80, -20));
}

TEST_F(FrameDrag, OtherButtonsDoNotDrag) {
    QTest::mousePress(m_view, Qt::RightButton, {}, QPoint(100, 100));
    EXPECT_FALSE(m_frame.dragging());
    QTest::mouseMove(m_view, QPoint(200, 150));
    QTest::mouseRelease(m_view, Qt::RightButton, {}, QPoint(200, 150));
    EXPECT_EQ(m_frame.pos(), m_start);
}

TEST_F(FrameDrag, PressOnTheFrameItselfDragsToo) {
    QTest::mousePress(&m_frame, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(&m_frame, QPoint(15, 30));
    QTest::mouseRelease(&m_frame, Qt::LeftButton, {}, QPoint(15, 30));
    EXPECT_EQ(m_frame.pos(), m_start + QPoint(5, 20));
}

}  // namespace
}  // namespace zeb
