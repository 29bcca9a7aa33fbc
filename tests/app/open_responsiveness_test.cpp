// Opening a recording whose reads are slow (made so by the file reader's read hook, not by a big
// file): the user-interface thread reads nothing of it and keeps beating, the progress dialog
// comes up, and a preview still searching gives way to the next click.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/playback_controller.h"
#include "app/record_opener.h"
#include "engine/playback_mode.h"
#include "export/progress_dlg.h"
#include "heartbeat.h"
#include "recfile/file_io.h"
#include "view_fixture.h"

namespace zeb::testing {
namespace {

// What the read hook sees; plain atomics, as the hook is a plain function.
std::atomic<int> g_delayMs{0};           // each read waits this long first
std::atomic<bool> g_hold{false};         // each read waits while this is set (see SlowRead)
std::atomic<int> g_uiThreadReads{0};     // reads made on the user-interface thread
std::atomic<bool> g_dialogShown{false};  // a progress dialog has been shown

void SlowRead() {
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        ++g_uiThreadReads;
    // Held at most a few seconds: a hang guard, should the thread that waits be the window's.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (g_hold && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(g_delayMs.load()));
}

// Marks the first showing of a progress dialog, on the user-interface thread.
class dialog_watch : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<CProgressDlg*>(watched))
            g_dialogShown = true;
        return false;
    }
};

class SlowRecording : public view_fixture {
  protected:
    void SetUp() override {
        view_fixture::SetUp();
        SetFileReadHook(&SlowRead);
    }
    void TearDown() override {
        g_hold = false;
        g_delayMs = 0;
        view_fixture::TearDown();
        SetFileReadHook(nullptr);
        g_dialogShown = false;
        g_uiThreadReads = 0;
    }
    bool PreviewShown() {
        return PumpUntil([&] {
            return !m_view->opener().PreviewSearching() && m_view->player().is_open() &&
                   m_view->player().get_current_frame_offset() > 0;
        });
    }
};

TEST_F(SlowRecording, DoubleClickOpensWithTheWindowBeatingAndTheDialogUpWhileTheFileIsRead) {
    const QString path = Write('C', StartAt(14, 10, 0, 0), 20, 10, 10);
    Start();
    const int row = RowOf(path);
    ASSERT_GE(row, 0);
    Select(row);
    ASSERT_TRUE(PreviewShown());

    dialog_watch watch;
    qApp->installEventFilter(&watch);
    g_uiThreadReads = 0;
    // Each read takes long enough that two or three of them on the user-interface thread
    // would stop the beat.
    g_delayMs = 45;
    {
        heartbeat beat(std::chrono::milliseconds(100));
        DoubleClick(row);
        ASSERT_TRUE(PumpUntil([&] { return m_view->player().get_mode() == kModeForward; }));
        ASSERT_TRUE(PumpUntil([&] { return beat.beats() > 3; }));
        EXPECT_EQ(beat.missed(), 0) << "the window stood still during the open";
    }
    qApp->removeEventFilter(&watch);
    EXPECT_EQ(g_uiThreadReads.load(), 0) << "the user-interface thread read the recording";
    EXPECT_TRUE(g_dialogShown.load());
    EXPECT_EQ(m_view->playback().frameOffsets().size(),
              m_view->player().get_index_list(kIndexListFrames).size());
    EXPECT_FALSE(m_view->playback().frameOffsets().empty());
    EXPECT_EQ(m_view->readouts().series().size(), m_view->playback().frameOffsets().size());
}

TEST_F(SlowRecording, APreviewStillSearchingShowsABusyCursorAndGivesWayToTheNextRow) {
    const QString first = Write('C', StartAt(14, 10, 0, 0), 3, 10, 10);
    const QString second = Write('C', StartAt(14, 11, 0, 0), 6, 10, 10);
    Start();
    g_uiThreadReads = 0;
    g_hold = true;  // the first row's search waits in its first read
    Select(RowOf(first));
    EXPECT_TRUE(m_view->opener().PreviewSearching());
    EXPECT_EQ(m_view->cursor().shape(), Qt::BusyCursor);
    g_hold = false;
    Select(RowOf(second));
    ASSERT_TRUE(PreviewShown());
    EXPECT_EQ(m_view->player().get_file_size(), QFileInfo(second).size());
    EXPECT_NE(m_view->cursor().shape(), Qt::BusyCursor);
    // The first row's result, had it come, is not applied after the second's.
    Pump();
    EXPECT_EQ(m_view->player().get_file_size(), QFileInfo(second).size());
    EXPECT_EQ(g_uiThreadReads.load(), 0) << "the user-interface thread read a previewed file";
}

}  // namespace
}  // namespace zeb::testing
