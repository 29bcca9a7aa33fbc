// The clip from the window: I and O mark the pictures on show, the range is drawn on the position
// slider and the chart, X and another recording's open clear it; the Export clip dialog proposes
// its name, exports the marked range or the merged play list (checked with ffprobe), and its
// Cancel leaves no file.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>

#include "app/clip_export_dlg.h"
#include "app/clip_job.h"
#include "app/command_line.h"
#include "app/key_commands.h"
#include "controls/bitmap_slider.h"
#include "controls/skin_layout.h"
#include "display/burn_in_overlay.h"
#include "display/video_wnd.h"
#include "export/clip_test_support.h"
#include "export/export_test_support.h"
#include "recfile/file_io.h"
#include "view_fixture.h"
#include "views/c_vela_chart.h"
#include "views/chart_geometry.h"

namespace zeb::testing {
namespace {

using exporting::clip_format;
using exporting::testing::run_command;
using exporting::testing::shell_quoted;

int FrameCount(const QString& file) {
    const auto r = run_command(
        "ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames "
        "-of csv=p=0 " +
        shell_quoted(file.toStdString()));
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out.empty() ? -1 : std::stoi(r.out);
}

// Runs `act` once on the first modal window of type T to come up (polled on the user-interface
// thread while the code under test waits in its own loop).
template <typename T>
void OnModal(QObject* owner, std::function<void(T*)> act) {
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        T* window = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!window || !window->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(window);
    });
    timer->start(5);
}

// Holds every read of a thread other than the user-interface thread while set (a hang guard of
// a few seconds), so that an export is still reading when its Cancel is pressed.
std::atomic<bool> g_hold{false};
void HoldWorkerReads() {
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (g_hold && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class ClipWindow : public view_fixture {
  protected:
    void TearDown() override {
        g_hold = false;
        view_fixture::TearDown();
        SetFileReadHook(nullptr);
    }

    void Key(Qt::Key key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(m_view, &e);
        Pump();
    }
    const std::vector<int64_t>& Offsets() { return m_view->playback().frameOffsets(); }
    // The index of the picture on show in the slider's list; -1 when none.
    int64_t ShownFrame() {
        CVideoWnd* video = m_view->controls().mainVideo;
        if (!video->HasPicture())
            return -1;
        const int64_t offset = video->Picture().frame_offset;
        const auto& o = Offsets();
        const auto at = std::find(o.begin(), o.end(), offset);
        return at == o.end() ? -1 : at - o.begin();
    }
    void OpenPaused(const QString& path) {
        DoubleClick(RowOf(path));
        ASSERT_TRUE(PumpUntil([&] { return m_view->controls().position->IsSliderEnabled(); }));
        ASSERT_TRUE(PumpUntil([&] { return ShownFrame() >= 0; }));
        Click(skin::IDC_PAUSE);
    }
    // Plays from `frame`, pauses once a picture at or after it is on show; that picture's frame.
    int64_t ShowFrameAround(int64_t frame) {
        m_view->SeekToFrame(frame);
        EXPECT_TRUE(PumpUntil([&] { return ShownFrame() >= frame; }));
        Click(skin::IDC_PAUSE);
        QTest::qWait(100);
        return ShownFrame();
    }
    QString OutFolder() {
        QDir(Folder()).mkpath(u"out"_qs);
        return Folder() + u"out"_qs;
    }
    // Files in the output folder, hidden ones (temporary files) included.
    QStringList OutFiles() {
        return QDir(OutFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    // Opens the dialog with E, lets `act` look at it, then exports to `path` unless `act` has
    // closed it.
    void ExportWithDialog(const QString& path,
                          const std::function<void(clip_export_dialog*)>& act = {}) {
        m_dialogs.QueueSaveFileName(path);
        OnModal<clip_export_dialog>(m_view, [act](clip_export_dialog* d) {
            if (act)
                act(d);
            if (!d->isVisible())
                return;
            d->saveAsButton()->click();
            d->exportButton()->click();
        });
        Key(Qt::Key_E);
    }
};

TEST(ClipMarks, ALateStartOrAnEarlyEndSwapsAndTheOthersFrameReplaces) {
    auto at = [](int64_t frame) { return clip_mark{frame, 500000 + frame * 100, {}}; };
    const struct {
        const char* name;
        std::vector<std::pair<char, int64_t>> steps;  // 'I' start, 'O' end
        std::optional<int64_t> start, end;
    } cases[] = {
        {"in order", {{'I', 20}, {'O', 50}}, 20, 50},
        {"moved", {{'I', 20}, {'O', 50}, {'I', 30}, {'O', 40}}, 30, 40},
        {"end before start", {{'I', 50}, {'O', 20}}, 20, 50},
        {"start after end", {{'O', 20}, {'I', 50}}, 20, 50},
        {"end on the start", {{'I', 20}, {'O', 20}}, std::nullopt, 20},
        {"start on the end", {{'O', 20}, {'I', 20}}, 20, std::nullopt},
    };
    for (const auto& c : cases) {
        clip_marks marks;
        for (const auto& [key, frame] : c.steps)
            key == 'I' ? marks.SetStart(at(frame)) : marks.SetEnd(at(frame));
        auto frameOf = [](const std::optional<clip_mark>& m) {
            return m ? std::optional<int64_t>(m->frame) : std::nullopt;
        };
        EXPECT_EQ(frameOf(marks.start()), c.start) << c.name;
        EXPECT_EQ(frameOf(marks.end()), c.end) << c.name;
    }
    clip_marks marks;
    marks.SetStart(at(25));
    marks.SetEnd(at(55));
    const exporting::clip_range range = marks.Range(500000);
    EXPECT_EQ(range.from_us, 2'500'000);
    EXPECT_EQ(range.to_us, 5'500'000);
    marks.Clear();
    EXPECT_FALSE(marks.any());
    EXPECT_EQ(marks.Range(500000).from_us, 0);
    EXPECT_FALSE(marks.Range(500000).to_us);
}

TEST(ClipNames, TheNameIsTheDateTimeAndTheLengthInSeconds) {
    const calendar_time t = StartAt(14, 8, 30, 12);
    EXPECT_EQ(ProposedClipName(t, 10'000, clip_format::mp4), u"20250614-083012_10s.mp4"_qs);
    EXPECT_EQ(ProposedClipName(t, 9'600, clip_format::matroska), u"20250614-083012_10s.mkv"_qs);
    EXPECT_EQ(ProposedClipName(t, 200, clip_format::mp4), u"20250614-083012_1s.mp4"_qs);
    EXPECT_EQ(WithClipExtension(u"/a/b.MP4"_qs, clip_format::matroska), u"/a/b.mkv"_qs);
    EXPECT_EQ(WithClipExtension(u"/a.d/b"_qs, clip_format::mp4), u"/a.d/b.mp4"_qs);
    EXPECT_EQ(WithClipExtension(u"/a/b.final"_qs, clip_format::mp4), u"/a/b.final.mp4"_qs);
}

TEST(ClipNames, TheFolderLastUsedIsKeptInTheSettings) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const settings_files files{QString(), dir.path() + u"/cfg/settings.ini"_qs};
    EXPECT_TRUE(ClipFolder(files).isEmpty());
    ASSERT_TRUE(SetClipFolder(files, u"/media/clips"_qs));
    EXPECT_EQ(ClipFolder(files), u"/media/clips"_qs);
}

TEST(ClipKeys, TheKeysAreBoundAndListedInTheHelp) {
    EXPECT_EQ(CommandForKey(Qt::Key_I, Qt::NoModifier), kClipStartCommand);
    EXPECT_EQ(CommandForKey(Qt::Key_O, Qt::NoModifier), kClipEndCommand);
    EXPECT_EQ(CommandForKey(Qt::Key_X, Qt::NoModifier), kClearMarksCommand);
    EXPECT_EQ(CommandForKey(Qt::Key_E, Qt::NoModifier), kExportClipCommand);
    const QString help = UsageText();
    for (const char* text : {"I and O set the clip's start and end", "X clears", "E exports"})
        EXPECT_TRUE(help.contains(QString::fromUtf8(text))) << text;
}

TEST_F(ClipWindow, IAndOMarkTheShownPicturesOnTheSliderAndChartAndXOrAnotherOpenClears) {
    const QString path = Write('C', StartAt(14, 8, 30, 5), 8, 10, 10);
    const QString other = Write('C', StartAt(14, 9, 0, 0), 3, 10, 10);
    Start();
    OpenPaused(path);
    CBitmapSlider* slider = m_view->controls().position;
    CVelaChart* chart = m_view->controls().chart;

    const int64_t start = ShowFrameAround(20);
    Key(Qt::Key_I);
    const int64_t end = ShowFrameAround(55);
    Key(Qt::Key_O);
    ASSERT_GE(start, 20);
    ASSERT_GT(end, start);
    const clip_marks& marks = m_view->clips().marks();
    ASSERT_TRUE(marks.start() && marks.end());
    EXPECT_EQ(marks.start()->frame, start);
    EXPECT_EQ(marks.end()->frame, end);
    EXPECT_EQ(marks.end()->time_ms - marks.start()->time_ms, (end - start) * 100);
    EXPECT_EQ(slider->ClipStart(), std::optional<int>(static_cast<int>(start)));
    EXPECT_EQ(slider->ClipEnd(), std::optional<int>(static_cast<int>(end)));
    EXPECT_EQ(chart->ClipStartFrame(), std::optional<int64_t>(start));
    EXPECT_EQ(chart->ClipEndFrame(), std::optional<int64_t>(end));

    // Drawn: cleared with X, a column inside the range changes and one outside stays as it
    // was (the thumb and the play cursor stay at the end mark).
    const QImage sliderMarked = slider->grab().toImage();
    const QImage chartMarked = chart->grab().toImage();
    Key(Qt::Key_X);
    EXPECT_FALSE(m_view->clips().marks().any());
    EXPECT_FALSE(slider->ClipStart() || slider->ClipEnd());
    EXPECT_FALSE(chart->ClipStartFrame() || chart->ClipEndFrame());
    const QImage sliderCleared = slider->grab().toImage();
    const QImage chartCleared = chart->grab().toImage();
    const int sliderIn = (slider->PixelOf(int(start)) + slider->PixelOf(int(end))) / 2;
    const int sliderOut = slider->PixelOf(slider->GetRangeMax()) - 2;
    const int row = slider->height() / 2;
    EXPECT_NE(sliderMarked.pixel(sliderIn, row), sliderCleared.pixel(sliderIn, row));
    EXPECT_EQ(sliderMarked.pixel(sliderOut, row), sliderCleared.pixel(sliderOut, row));
    const int64_t count = slider->GetRangeMax();
    const int chartIn = FrameColumn((start + end) / 2, count, chart->width());
    const int chartOut = chart->width() - 3;
    for (int y : {chart->height() / 3, chart->height() / 2}) {
        EXPECT_NE(chartMarked.pixel(chartIn, y), chartCleared.pixel(chartIn, y)) << y;
        EXPECT_EQ(chartMarked.pixel(chartOut, y), chartCleared.pixel(chartOut, y)) << y;
    }

    Key(Qt::Key_I);
    ASSERT_TRUE(m_view->clips().marks().any());
    OpenPaused(other);
    EXPECT_FALSE(m_view->clips().marks().any());
    EXPECT_FALSE(chart->ClipStartFrame() || chart->ClipEndFrame());
}

TEST_F(ClipWindow, TheDialogProposesTheNameAndExportsTheMarkedRangeAsMp4) {
    // 8 groups of 10 frames at 10 a second, each group beginning with a key frame.
    const QString path = Write('C', StartAt(14, 8, 30, 5), 8, 10, 10);
    Start();
    OpenPaused(path);
    const int64_t start = ShowFrameAround(25);
    Key(Qt::Key_I);
    const int64_t end = ShowFrameAround(55);
    Key(Qt::Key_O);
    ASSERT_GT(end, start);
    // Its group's second, and the length between the two marks.
    const calendar_time t = StartAt(14, 8, 30, 5 + int(start / 10));
    const QString expectedName = ProposedClipName(t, (end - start) * 100, clip_format::mp4);
    EXPECT_TRUE(expectedName.startsWith(u"20250614-0830"_qs)) << expectedName.toStdString();

    const QString out = OutFolder() + u"/clip.mp4"_qs;
    QString proposed, proposedMkv, text;
    bool burnInOff = false, mp4First = false;
    ExportWithDialog(out, [&](clip_export_dialog* d) {
        proposed = d->pathEdit()->text();
        text = d->jobLabel()->text();
        burnInOff = !d->burnInBox()->isChecked();
        mp4First = d->formatBox()->currentIndex() == 0;
        d->formatBox()->setCurrentIndex(1);
        proposedMkv = d->pathEdit()->text();
        d->formatBox()->setCurrentIndex(0);
    });
    EXPECT_EQ(QFileInfo(proposed).fileName(), expectedName);
    EXPECT_EQ(QFileInfo(proposedMkv).fileName(),
              ProposedClipName(t, (end - start) * 100, clip_format::matroska));
    EXPECT_TRUE(text.contains(QFileInfo(path).fileName())) << text.toStdString();
    EXPECT_TRUE(burnInOff);
    EXPECT_TRUE(mp4First);
    ASSERT_TRUE(QFileInfo::exists(out));
    // [start, end) extended back to the key frame at the start of its group.
    EXPECT_EQ(FrameCount(out), int(end - start / 10 * 10));

    // The next dialog proposes the folder just used.
    QString again;
    OnModal<clip_export_dialog>(m_view, [&](clip_export_dialog* d) {
        again = d->pathEdit()->text();
        d->reject();
    });
    Key(Qt::Key_E);
    EXPECT_EQ(QFileInfo(again).absolutePath(), QFileInfo(out).absolutePath());
}

// The luma pictures of an MP4 of 640 x 480 pictures.
std::vector<std::vector<uint8_t>> Luma(const QString& file) {
    return exporting::testing::decoded_gray(file.toStdString(), file.toStdString() + ".gray", 640,
                                            480);
}

// Pixels of rows [top, bottom) that differ by more than 60 between two pictures.
int StrongDifferences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int top,
                      int bottom) {
    int n = 0;
    for (size_t i = size_t(top) * 640; i < size_t(bottom) * 640; ++i)
        n += std::abs(int(a[i]) - int(b[i])) > 60;
    return n;
}

TEST_F(ClipWindow, TheBurnInBoxDrawsTheOverlayIntoTheExportedPictures) {
    const QString path = Write('C', StartAt(14, 8, 30, 5), 2, 10, 10);
    Start();
    OpenPaused(path);
    const QString copied = OutFolder() + u"/copied.mp4"_qs;
    const QString burnt = OutFolder() + u"/burnt.mp4"_qs;
    ExportWithDialog(copied);
    ExportWithDialog(burnt, [](clip_export_dialog* d) { d->burnInBox()->setChecked(true); });
    ASSERT_TRUE(QFileInfo::exists(copied));
    ASSERT_TRUE(QFileInfo::exists(burnt));
    const auto plain = Luma(copied);
    const auto drawn = Luma(burnt);
    ASSERT_EQ(plain.size(), 20u);
    ASSERT_EQ(drawn.size(), plain.size());
    const int band = burn_in_overlay().band_rows(640, 480);
    ASSERT_GT(band, 0);
    ASSERT_LT(band, 480);
    for (size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE(i);
        // The outlined texts in the overlay's rows; the rest of the picture as it was.
        EXPECT_GT(StrongDifferences(plain[i], drawn[i], 0, band), 200);
        EXPECT_LT(StrongDifferences(plain[i], drawn[i], band, 480), 640 * (480 - band) / 100);
    }
}

TEST_F(ClipWindow, CancelStopsTheExportAndLeavesNoFile) {
    const QString path = Write('C', StartAt(14, 8, 30, 5), 6, 10, 10);
    Start();
    OpenPaused(path);
    QTest::qWait(200);  // the paused reader has read to the end of this small file
    SetFileReadHook(&HoldWorkerReads);
    bool sawProgress = false;
    OnModal<QProgressDialog>(m_view, [&](QProgressDialog* p) {
        sawProgress = true;
        for (QPushButton* b : p->findChildren<QPushButton*>())
            b->click();
        g_hold = false;
    });
    // Held from when the dialog is up: the export's reads, not those that made the job.
    ExportWithDialog(OutFolder() + u"/cancelled.mp4"_qs,
                     [](clip_export_dialog*) { g_hold = true; });
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(OutFiles().isEmpty()) << OutFiles().join(u' ').toStdString();
    // Nothing was said about a failure.
    for (const auto& r : m_dialogs.requests())
        EXPECT_NE(r.what, ScriptedDialogs::kind::message_box) << r.text.toStdString();
}

TEST_F(ClipWindow, ThePlayListIsExportedMergedInItsOrder) {
    const QString a = Write('C', StartAt(14, 8, 30, 0), 3, 10, 10);
    const QString b = Write('C', StartAt(14, 8, 31, 0), 4, 10, 10);
    const QString c = Write('C', StartAt(14, 8, 32, 0), 2, 10, 10);
    Start();
    for (const QString& p : {a, b, c})
        Tick(RowOf(p), true);
    Click(skin::IDC_ADD);
    ASSERT_TRUE(PumpUntil([&] { return m_view->controls().position->IsSliderEnabled(); }));
    Click(skin::IDC_PAUSE);
    ASSERT_EQ(m_view->playback().playList().size(), 3);
    const QString first = m_view->playback().playList().front();
    const QString out = OutFolder() + u"/merged.mp4"_qs;
    QString text, proposed;
    ExportWithDialog(out, [&](clip_export_dialog* d) {
        text = d->jobLabel()->text();
        proposed = QFileInfo(d->pathEdit()->text()).fileName();
    });
    EXPECT_TRUE(text.startsWith(u"3 recordings, merged"_qs)) << text.toStdString();
    // The play list's first recording's start and the three lengths added up.
    const QString firstStart = first == a ? u"083000"_qs : first == b ? u"083100"_qs : u"083200"_qs;
    EXPECT_EQ(proposed, u"20250614-"_qs + firstStart + u"_9s.mp4"_qs);
    ASSERT_TRUE(QFileInfo::exists(out));
    EXPECT_EQ(FrameCount(out), 90);
}

TEST_F(ClipWindow, DifferentPictureSizesAreSaidBeforeAnyExport) {
    const QString small = Write('C', StartAt(14, 8, 30, 0), 2, 10, 10);
    const QString large = Write('C', StartAt(14, 8, 31, 0), gen::simple_plan(2, 10, 10, true));
    Start();
    Tick(RowOf(small), true);
    Tick(RowOf(large), true);
    Click(skin::IDC_ADD);
    ASSERT_TRUE(PumpUntil([&] { return m_view->controls().position->IsSliderEnabled(); }));
    Click(skin::IDC_PAUSE);
    bool blocked = false, noticeShown = false, allowedWithBurnIn = false;
    QString notice;
    OnModal<clip_export_dialog>(m_view, [&](clip_export_dialog* d) {
        blocked = !d->exportButton()->isEnabled();
        noticeShown = d->notice()->isVisibleTo(d);
        notice = d->notice()->text();
        d->burnInBox()->setChecked(true);
        allowedWithBurnIn = d->exportButton()->isEnabled();
        d->reject();
    });
    Key(Qt::Key_E);
    EXPECT_TRUE(blocked);
    EXPECT_TRUE(noticeShown);
    EXPECT_TRUE(notice.contains(u"640 x 480, 1280 x 1024"_qs) ||
                notice.contains(u"1280 x 1024, 640 x 480"_qs))
        << notice.toStdString();
    EXPECT_TRUE(allowedWithBurnIn);
    EXPECT_TRUE(OutFiles().isEmpty());
}

}  // namespace
}  // namespace zeb::testing
