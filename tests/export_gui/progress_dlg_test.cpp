// The progress dialog: what its bar shows for each message, its window, and a worker's run under
// it (started only once the dialog is up, never closed by the user, closed by the worker's last
// message even when the worker forgets it).

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <future>
#include <stdexcept>
#include <thread>

#include "backup_driver.h"
#include "export/progress_dlg.h"

namespace zeb {
namespace {

using testing::progress_event;
using testing::progress_recorder;

// One row of the table below: a message with its amounts, and the position and text the bar must
// show once it is handled. The amounts are 64-bit because two rows go past what 32 bits hold.
struct shown_case {
    int message;
    uint64_t done;
    uint64_t total;
    int pos;
    const char* text;
};

TEST(ProgressDlg, BarShowsTheTruncatedShareOfEachMessage) {
    // The share is cut, not rounded: 2 of 3 is 66.7% and shows 66. In the 3 << 62 row, multiplying
    // by 100 before dividing would overflow 64 bits. In the 5 << 32 row, the low 32 bits of both
    // amounts are zero, so a cut to 32 bits would leave 0 of 0. Loading 50 of 100 sets 50 and then
    // steps to 51.
    const shown_case cases[] = {
        {WM_PROGRESS_SAVE, 1, 3, 33, "Saving 33%..."},
        {WM_PROGRESS_SAVE, 2, 3, 66, "Saving 66%..."},
        {WM_PROGRESS_SAVE, 3, 3, 100, "Saving 100%..."},
        {WM_PROGRESS_SAVE, 0, 7, 0, "Saving 0%..."},
        {WM_PROGRESS_SAVE, 9, 3, 100, "Saving 100%..."},  // more than the total: held at the end
        // 64-bit amounts beyond a message parameter keep their share.
        {WM_PROGRESS_SAVE, uint64_t(3) << 62, UINT64_MAX, 75, "Saving 75%..."},
        {WM_PROGRESS_SAVE, uint64_t(5) << 32, uint64_t(10) << 32, 50, "Saving 50%..."},
        // Loading advances the bar by its step after setting it.
        {WM_PROGRESS_LOAD, 50, 100, 51, "Loading 51%..."},
        {WM_PROGRESS_LOAD, 0, 100, 1, "Loading 1%..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new dialog for each row, so that no position or text is left over from the row before.
        CProgressDlg dlg(CProgressDlg::kModeExport);
        dlg.PostProgress(c.message, c.done, c.total);
        // No event loop runs here, so the posted message has to be delivered by hand before the
        // bar is read.
        QCoreApplication::sendPostedEvents(&dlg);
        EXPECT_EQ(dlg.bar().GetPos(), c.pos);
        EXPECT_EQ(dlg.bar().GetText(), QString::fromLatin1(c.text));
    }
}

// A total of zero has no share and must not be divided by. The first message sets 2 of 4, so the
// bar has a state to keep: a reset to 0 or a loading step to 51 would both show.
TEST(ProgressDlg, MessageWithoutTotalChangesNothing) {
    CProgressDlg dlg(CProgressDlg::kModeExport);
    dlg.PostProgress(WM_PROGRESS_SAVE, 2, 4);
    dlg.PostProgress(WM_PROGRESS_SAVE, 3, 0);
    dlg.PostProgress(WM_PROGRESS_LOAD, 3, 0);
    QCoreApplication::sendPostedEvents(&dlg);
    EXPECT_EQ(dlg.bar().GetPos(), 50);
    EXPECT_EQ(dlg.bar().GetText(), QStringLiteral("Saving 50%..."));
}

// The dialog is never shown here, so its flags, modality, caption and first text must all come
// from the constructor.
TEST(ProgressDlg, WindowIsAFramelessTopmostModalWithTheModeCaption) {
    CProgressDlg exporting(CProgressDlg::kModeExport);
    CProgressDlg loading(CProgressDlg::kModeLoadGSensor);
    EXPECT_EQ(exporting.windowTitle(), QStringLiteral(" AVI Converting..."));
    EXPECT_EQ(loading.windowTitle(), QStringLiteral(" G-Sensor Value Loading..."));
    const Qt::WindowFlags flags = exporting.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(exporting.isModal());
    EXPECT_EQ(exporting.bar().GetText(), QStringLiteral("0%"));
}

// Colours along the middle row of the bar as drawn.
QImage RenderBar(const CProgressDlg& dlg) {
    // Rendering a widget is not a const operation, while the dialog hands out its bar as const.
    // The caller gets the whole bar as an image and picks its own pixels.
    auto& bar = const_cast<CProgressCtrlX&>(dlg.bar());
    QImage image(bar.size(), QImage::Format_RGB32);
    // Magenta is no grey, so a pixel the bar leaves unpainted cannot pass for its background.
    image.fill(Qt::magenta);
    bar.render(&image);
    return image;
}

// At 1 of 2 the position is 50, so the segment covers 10 to 50 and the background shows on both
// sides of it.
TEST(ProgressDlg, BarIsAGreySegmentTrailingFortyBehindThePosition) {
    CProgressDlg dlg(CProgressDlg::kModeExport);
    dlg.PostProgress(WM_PROGRESS_SAVE, 1, 2);
    QCoreApplication::sendPostedEvents(&dlg);
    const QImage image = RenderBar(dlg);
    // A share is turned into a column inside the borders: on a bar 108 pixels wide, inner is 100
    // and a share of 0.05 reads column 9.
    const int inner = image.width() - 8;  // 4-pixel borders on both sides
    const auto at = [&](double share) {
        return QColor(image.pixel(4 + int(share * inner), 1));  // in the top border
    };
    const auto onBar = [&](double share) {
        return QColor(image.pixel(4 + int(share * inner), 4));  // above the text
    };
    EXPECT_EQ(at(0.3), QColor(0xC0, 0xC0, 0xC0)) << "the background shows in the border";
    EXPECT_EQ(onBar(0.05), QColor(0xC0, 0xC0, 0xC0)) << "before the segment's tail at 10";
    EXPECT_EQ(onBar(0.7), QColor(0xC0, 0xC0, 0xC0)) << "after the position";
    // The gradient runs over the segment alone: light at its tail, dark at its head.
    const QColor head = onBar(0.48);
    // Both samples lie just inside the ends of the segment, 0.10 and 0.50. The limits below are
    // loose, so they fix the direction of the gradient and not its exact colours.
    const QColor tail = onBar(0.12);
    EXPECT_LT(head.red(), 0x88);
    EXPECT_GT(tail.red(), 0xB8);
    EXPECT_EQ(head.red(), head.blue()) << "grey";
}

TEST(ProgressDlg, WorkerRunsOnItsOwnThreadOnceTheDialogIsShown) {
    // The recorder has to exist before the dialog, because the caption set by the dialog's
    // constructor is the first event expected below.
    progress_recorder recorder;
    CProgressDlg dlg(CProgressDlg::kModeExport);
    dlg.m_files = {QStringLiteral("/a"), QStringLiteral("/b")};
    std::thread::id workerThread;
    int shownAtStart = -1;
    std::vector<QString> seenFiles;
    // The worker fills the locals above by reference, and the test reads them only after DoModal
    // has returned.
    dlg.DoModal([&](CProgressDlg& d) {
        workerThread = std::this_thread::get_id();
        shownAtStart = recorder.dialogsShown;  // the UI thread is in the modal loop: no race
        seenFiles = d.m_files;
        d.PostCaption(QStringLiteral("first"));
        d.PostProgress(WM_PROGRESS_SAVE, 1, 2);
        d.PostCaption(QStringLiteral("second"));
        d.PostProgress(WM_PROGRESS_SAVE, 2, 2);
        d.PostProgress(WM_PROGRESS_DONE, 0, 0);
    });
    EXPECT_NE(workerThread, std::this_thread::get_id());
    EXPECT_EQ(shownAtStart, 1);
    EXPECT_EQ(seenFiles, dlg.m_files);
    EXPECT_FALSE(dlg.isVisible());

    // Captions and messages are flattened into one list, with 0 standing for a caption, so the
    // comparison also checks how they interleave. The last message keeps the text of the one
    // before it.
    std::vector<std::pair<int, QString>> order;
    for (const progress_event& e : recorder.events)
        order.push_back({e.what == progress_event::caption ? 0 : e.id, e.text});
    const std::vector<std::pair<int, QString>> expected = {
        {0, QStringLiteral(" AVI Converting...")},  // set when the dialog is made
        {0, QStringLiteral("first")},
        {WM_PROGRESS_SAVE, QStringLiteral("Saving 50%...")},
        {0, QStringLiteral("second")},
        {WM_PROGRESS_SAVE, QStringLiteral("Saving 100%...")},
        {WM_PROGRESS_DONE, QStringLiteral("Saving 100%...")},
    };
    EXPECT_EQ(order, expected);
}

TEST(ProgressDlg, EnterEscapeAndCloseLeaveItOpenUntilTheWorkerIsDone) {
    CProgressDlg dlg(CProgressDlg::kModeLoadGSensor);
    // The worker waits on this promise, so it cannot close the dialog before every attempt below
    // has been made.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<std::pair<const char*, bool>> visibleAfter;

    // The timer fires inside DoModal's modal loop, the only time the dialog is up and the UI
    // thread can still run test code.
    QTimer::singleShot(0, &dlg, [&] {
        const auto note = [&](const char* what) {
            visibleAfter.push_back({what, dlg.isVisible()});
        };
        QTest::keyClick(&dlg, Qt::Key_Escape);
        note("Escape");
        QTest::keyClick(&dlg, Qt::Key_Return);
        note("Return");
        // The keypad's Enter is a different key code from Return, so it needs its own attempt.
        QTest::keyClick(&dlg, Qt::Key_Enter, Qt::KeypadModifier);
        note("Enter");
        dlg.close();
        note("close");
        QCloseEvent systemClose;
        QCoreApplication::sendEvent(&dlg, &systemClose);
        note("close event");
        dlg.reject();
        note("reject");
        dlg.accept();
        note("accept");
        // This must stay the last step: without it the worker waits for ever and DoModal does not
        // return.
        release.set_value();
    });
    const int result = dlg.DoModal([&](CProgressDlg& d) {
        released.wait();
        d.PostProgress(WM_PROGRESS_DONE, 0, 0);
    });

    // Shows that the timer's code ran to its end; with an empty list the loop below would pass
    // without checking anything.
    ASSERT_EQ(visibleAfter.size(), 7u);
    for (const auto& [what, visible] : visibleAfter)
        EXPECT_TRUE(visible) << what;
    // The result comes from the worker's last message, not from the reject() tried earlier.
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
}

// Whether the worker returns or throws, DoModal has to supply the closing message itself. An
// exception that escaped from the worker's thread would end the whole test program.
TEST(ProgressDlg, WorkerThatEndsWithoutTheLastMessageStillClosesIt) {
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "throws" : "returns");
        progress_recorder recorder;
        CProgressDlg dlg(CProgressDlg::kModeExport);
        dlg.DoModal([&](CProgressDlg& d) {
            d.PostProgress(WM_PROGRESS_SAVE, 1, 4);
            if (throws)
                throw std::runtime_error("worker failed");
        });
        const auto messages = recorder.messages();
        // messages() leaves out the caption events, so the worker's own message and the added
        // closing one make exactly two.
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].id, WM_PROGRESS_SAVE);
        EXPECT_EQ(messages[1].id, WM_PROGRESS_DONE);
        EXPECT_FALSE(dlg.isVisible());
    }
}

// The empty braces pass a job with nothing to call; DoModal must still return, and with the
// accepted result.
TEST(ProgressDlg, EmptyJobClosesAtOnce) {
    CProgressDlg dlg(CProgressDlg::kModeExport);
    EXPECT_EQ(dlg.DoModal({}), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
}

// The worker posts the closing message twice, and its return must not add a third: only one may
// arrive.
TEST(ProgressDlg, SecondDoneMessageIsNotPosted) {
    progress_recorder recorder;
    CProgressDlg dlg(CProgressDlg::kModeExport);
    dlg.DoModal([](CProgressDlg& d) {
        d.PostProgress(WM_PROGRESS_DONE, 0, 0);
        d.PostProgress(WM_PROGRESS_DONE, 0, 0);
    });
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages()[0].id, WM_PROGRESS_DONE);
}

}  // namespace
}  // namespace zeb
