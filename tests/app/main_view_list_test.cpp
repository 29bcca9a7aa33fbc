// The record list of the main window on a folder of generator recordings: its rows, their order
// and texts, OPEN, tick all, selection (preview), double-click (play) and ADD.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QStyle>
#include <QTreeWidget>
#include <cerrno>
#include <cstring>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "app/view_ids.h"
#include "controls/bitmap_slider.h"
#include "controls/label.h"
#include "controls/skin_layout.h"
#include "controls/ui_track_look_button.h"
#include "display/video_wnd.h"
#include "view_fixture.h"
#include "views/c_vela_chart.h"
#include "views/map_view.h"

namespace zeb {
namespace {

using testing::Pump;
using testing::PumpUntil;
using testing::StartAt;
using testing::view_fixture;

class RecordListView : public view_fixture {
  protected:
    // Two recordings of each group, written newest first, and the recorder's settings files.
    void WriteCard() {
        m_continuousLate = Write('C', StartAt(14, 15, 0, 2));
        m_continuousEarly = Write('C', StartAt(14, 8, 30, 5));
        m_manual = Write('P', StartAt(14, 9, 40, 18));
        m_sensorLate = Write('S', StartAt(14, 9, 12, 40));
        m_sensorEarly = Write('S', StartAt(13, 23, 59, 59));
        Touch(u"SETUP.CPD"_qs);
        Touch(u"CPD_TIME.CPD"_qs);
        Touch(u"cpd_format.cpd"_qs);
        Touch(u"readme.txt"_qs);
    }
    QString RowText(int row, int column) const { return List()->topLevelItem(row)->text(column); }
    bool Enabled(int id) const { return m_view->controls().button(id)->isEnabled(); }
    QString Label(int id) const { return m_view->controls().label(id)->GetText(); }
    Qt::CheckState Ticked(int row) const { return List()->topLevelItem(row)->checkState(0); }
    // A click on the middle of a row's tick box, where the style draws it: left in the first
    // column, after the item's margin.
    void ClickTickBox(int row) {
        const QRect line = List()->visualItemRect(List()->topLevelItem(row));
        const QStyle* style = List()->style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, List()) + 1;
        const int box = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, List());
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {},
                          QPoint(line.left() + margin + box / 2, line.center().y()));
        Pump();
    }
    void ExpectTransport(bool enabled) {
        for (int id : kTransport)
            EXPECT_EQ(Enabled(id), enabled) << id;
    }
    // Plays `path` until its read-outs are filled in.
    void PlayWithReadouts(const QString& path) {
        DoubleClick(RowOf(path));
        ASSERT_EQ(m_view->player().get_mode(), 3);
        ASSERT_TRUE(PumpUntil([&] {
            m_view->readouts().OnReadoutTimer();
            m_view->readouts().OnPositionTimer();
            return !Label(view_id::kElapsed).isEmpty() && !Label(view_id::kGX).isEmpty() &&
                   !Label(view_id::kLatitude).isEmpty() && m_view->readouts().mapShown();
        }));
    }
    // None of a played file on show: the read-outs as at start-up, no pictures, no chart, no
    // map, the position slider let go at its start.
    void ExpectNothingOfAPlayedFile() {
        for (int id : {view_id::kElapsed, view_id::kGX, view_id::kGY, view_id::kGZ,
                       view_id::kLatitude, view_id::kLongitude, view_id::kGpsIndicator})
            EXPECT_EQ(Label(id), u"") << id;
        EXPECT_EQ(Label(view_id::kSpeedKmh), u"0.0");
        EXPECT_EQ(Label(view_id::kSpeedMph), u"0.0");
        EXPECT_EQ(Label(view_id::kExtra), u"0");
        EXPECT_FALSE(m_view->controls().mainVideo->HasPicture());
        EXPECT_FALSE(m_view->controls().map->isVisible());
        EXPECT_EQ(m_view->controls().previewVideo->geometry(), QRect(679, 252, 320, 240));
        EXPECT_TRUE(m_view->playback().frameOffsets().empty());
        EXPECT_TRUE(m_view->readouts().series().size() == 0);
        EXPECT_TRUE(m_view->readouts().track().empty());
        EXPECT_FALSE(m_view->controls().slider(skin::IDC_POSITION_SLIDER)->IsSliderEnabled());
        EXPECT_EQ(m_view->controls().slider(skin::IDC_POSITION_SLIDER)->GetPos(), 0);
        const QImage chart = m_view->controls().chart->ChartImage();
        bool trace = false;
        for (int x = 0; x < chart.width() && !trace; ++x) {
            for (int y = 0; y < chart.height() && !trace; ++y)
                trace = (chart.pixel(x, y) & 0xFFFFFF) == (kChartTraceZ & 0xFFFFFF);
        }
        EXPECT_FALSE(trace) << "the chart is cleared";
    }

    static constexpr std::array<int, 6> kTransport{skin::IDC_PLAY,      skin::IDC_BACK_PLAY,
                                                   skin::IDC_PAUSE,     skin::IDC_FIRST,
                                                   skin::IDC_PLAY_STEP, skin::IDC_BACK_STEP};

    QString m_continuousLate, m_continuousEarly, m_manual, m_sensorLate, m_sensorEarly;
};

TEST_F(RecordListView, ListsTheRecordingsByGroupOldestFirstWithoutSettingsFiles) {
    WriteCard();
    Start();
    const std::vector<QString> expected{m_sensorEarly, m_sensorLate, m_manual, m_continuousEarly,
                                        m_continuousLate};
    EXPECT_EQ(m_view->records().recordPaths(), expected);
    ASSERT_EQ(Rows(), 5);
    EXPECT_EQ(RowText(0, 0), u"6/13/2025");
    EXPECT_EQ(RowText(0, 1), u"11:59:59 PM");
    EXPECT_EQ(RowText(0, 2), u"Sensor");
    EXPECT_EQ(RowText(2, 2), u"Manual");
    EXPECT_EQ(RowText(3, 1), u"08:30:05 AM");
    EXPECT_EQ(RowText(4, 2), u"Continuous");
    for (int i = 0; i < Rows(); ++i) {
        const QTreeWidgetItem* row = List()->topLevelItem(i);
        EXPECT_EQ(row->checkState(0), Qt::Unchecked);
        EXPECT_EQ(row->data(0, Qt::UserRole).toString(), expected[size_t(i)]) << "path held";
        EXPECT_EQ(row->textAlignment(1), int(Qt::AlignCenter));
    }
}

TEST_F(RecordListView, OpenScansTheChosenFolderAndUnticksTheBox) {
    WriteCard();
    Start();
    QTemporaryDir other;
    const QString elsewhere = QDir(other.path()).filePath(u"EVTp_250701-120000.cpd"_qs);
    ASSERT_TRUE(gen::write_recording(elsewhere.toStdString(), gen::simple_plan(2, 5, 10)));
    m_view->records().checkAllBox()->click();
    ASSERT_TRUE(m_view->records().checkAllBox()->isChecked());
    // A cancelled browser changes nothing.
    m_dialogs.QueueFolder(std::nullopt);
    Click(skin::IDC_OPEN);
    EXPECT_EQ(Rows(), 5);
    EXPECT_TRUE(m_view->records().checkAllBox()->isChecked());
    ASSERT_EQ(m_dialogs.requests().size(), 1u);
    EXPECT_EQ(m_dialogs.requests()[0].text, u"Select Record Folder");
    m_dialogs.QueueFolder(other.path());
    Click(skin::IDC_OPEN);
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(m_view->records().recordPaths()[0], QDir::cleanPath(elsewhere));
    EXPECT_EQ(RowText(0, 2), u"Manual");
    EXPECT_FALSE(m_view->records().checkAllBox()->isChecked());
    // An empty folder empties the list without a message.
    QTemporaryDir empty;
    m_dialogs.QueueFolder(empty.path());
    Click(skin::IDC_OPEN);
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(m_dialogs.requests().size(), 3u);
}

TEST_F(RecordListView, ScanOfAPathWithoutSeparatorKeepsTheRows) {
    WriteCard();
    Start();
    m_view->records().ScanRecordFolder(u"nofolder"_qs);
    EXPECT_EQ(Rows(), 5);
    // The folder part of a path ending in a file name is scanned.
    m_view->records().ScanRecordFolder(m_manual);
    EXPECT_EQ(Rows(), 5);
}

TEST_F(RecordListView, TickAllTicksAndUnticksEveryRow) {
    WriteCard();
    Start();
    auto ticked = [&] {
        int n = 0;
        for (int i = 0; i < Rows(); ++i)
            n += List()->topLevelItem(i)->checkState(0) == Qt::Checked;
        return n;
    };
    m_view->records().checkAllBox()->click();
    Pump();
    EXPECT_EQ(ticked(), 5);
    m_view->records().checkAllBox()->click();
    Pump();
    EXPECT_EQ(ticked(), 0);
}

TEST_F(RecordListView, SelectingARowPreviewsItAndDisablesPlayFirstAndPause) {
    WriteCard();
    Start();
    m_view->controls().label(view_id::kLatitude)->SetText(u"Latitude : 1.0000"_qs);
    Select(RowOf(m_manual));
    EXPECT_EQ(m_view->playback().currentFile(), m_manual);
    EXPECT_TRUE(m_view->playback().playList().isEmpty());
    // The preview's open runs beside the window.
    EXPECT_TRUE(PumpUntil([&] { return m_view->player().is_open(); }));
    EXPECT_EQ(m_view->controls().label(view_id::kLatitude)->GetText(), u"");
    EXPECT_FALSE(Enabled(skin::IDC_PLAY));
    EXPECT_FALSE(Enabled(skin::IDC_FIRST));
    EXPECT_FALSE(Enabled(skin::IDC_PAUSE));
    EXPECT_FALSE(m_view->controls().slider(skin::IDC_POSITION_SLIDER)->IsSliderEnabled());
    EXPECT_TRUE(m_view->playback().frameOffsets().empty()) << "a preview reads no frame offsets";
    // The first picture is stepped to.
    EXPECT_TRUE(PumpUntil([&] { return m_view->player().get_current_frame_offset() > 0; }));
}

TEST_F(RecordListView, DoubleClickTicksOnlyThatRowAndPlaysItFromItsFirstPicture) {
    WriteCard();
    Start();
    m_view->records().checkAllBox()->click();
    Pump();
    const int row = RowOf(m_sensorLate);
    DoubleClick(row);
    for (int i = 0; i < Rows(); ++i)
        EXPECT_EQ(List()->topLevelItem(i)->checkState(0) == Qt::Checked, i == row) << i;
    EXPECT_EQ(m_view->playback().currentFile(), m_sensorLate);
    EXPECT_TRUE(m_view->playback().playList().isEmpty());
    EXPECT_EQ(m_view->player().get_mode(), 3);
    EXPECT_EQ(m_view->playback().frameOffsets().size(), 30u);
    CBitmapSlider* position = m_view->controls().slider(skin::IDC_POSITION_SLIDER);
    EXPECT_TRUE(position->IsSliderEnabled());
    EXPECT_EQ(position->GetRangeMax(), 30);
    for (int id : {skin::IDC_PLAY, skin::IDC_PAUSE, skin::IDC_FIRST, skin::IDC_BACK_PLAY,
                   skin::IDC_PLAY_STEP, skin::IDC_BACK_STEP, skin::IDC_SETUP})
        EXPECT_TRUE(Enabled(id)) << id;
    // The slider follows the picture on show, from the first frame on.
    int seen = -2;
    EXPECT_TRUE(PumpUntil([&] {
        m_view->readouts().OnReadoutTimer();
        seen = position->GetPos();
        return seen >= 5;
    })) << seen;
}

TEST_F(RecordListView, AddWithNothingTickedOnlyClearsThePlayList) {
    WriteCard();
    Start();
    Click(skin::IDC_ADD);
    EXPECT_TRUE(m_view->playback().playList().isEmpty());
    EXPECT_FALSE(m_view->player().is_open());
    EXPECT_FALSE(m_view->readouts().hasGps());
}

TEST_F(RecordListView, AddPlaysTheTickedRowsInRowOrder) {
    WriteCard();
    Start();
    Tick(RowOf(m_continuousLate), true);
    Tick(RowOf(m_sensorEarly), true);
    Tick(RowOf(m_manual), true);
    Click(skin::IDC_ADD);
    EXPECT_EQ(m_view->playback().playList(),
              QStringList({m_sensorEarly, m_manual, m_continuousLate}));
    EXPECT_EQ(m_view->playback().currentFile(), m_sensorEarly);
    EXPECT_EQ(m_view->player().get_mode(), 3);
}

TEST_F(RecordListView, AFileWithoutPicturesIsReportedAndClosed) {
    Touch(u"C_250614-100000.cpd"_qs, QByteArray(4096, '\0'));
    Start();
    ASSERT_EQ(Rows(), 1);
    DoubleClick(0);
    ASSERT_EQ(m_dialogs.requests().size(), 1u);
    EXPECT_EQ(m_dialogs.requests()[0].text, u"Invalid Record File.");
    EXPECT_EQ(m_dialogs.requests()[0].caption, u"ZEB Manager");
    EXPECT_EQ(m_dialogs.requests()[0].style & kMessageBoxIconMask, MB_ICONERROR);
    EXPECT_FALSE(m_view->player().is_open());
    EXPECT_FALSE(m_view->controls().slider(skin::IDC_POSITION_SLIDER)->IsSliderEnabled());
    ExpectTransport(false);
}

// Building a play list while a recording plays: a tick, by a click on its box, by the list's
// own change (the keyboard's) or by tick all, changes only the ticks.
TEST_F(RecordListView, TickingRowsWhilePlayingChangesOnlyTheTicks) {
    WriteCard();
    Start();
    const int played = RowOf(m_manual);
    DoubleClick(played);
    ASSERT_EQ(m_view->player().get_mode(), 3);
    ASSERT_TRUE(PumpUntil([&] { return m_view->controls().mainVideo->HasPicture(); }));
    const int other = RowOf(m_sensorEarly);
    ClickTickBox(other);
    EXPECT_EQ(Ticked(other), Qt::Checked) << "the click ticks the row";
    Tick(RowOf(m_continuousLate), true);
    ClickTickBox(other);
    EXPECT_EQ(Ticked(other), Qt::Unchecked) << "and a second unticks it";
    m_view->records().checkAllBox()->click();
    Pump();
    for (int i = 0; i < Rows(); ++i)
        EXPECT_EQ(Ticked(i), Qt::Checked) << i;
    EXPECT_EQ(List()->currentItem(), List()->topLevelItem(played)) << "the selection stays";
    EXPECT_EQ(m_view->player().get_mode(), 3) << "playing on";
    EXPECT_EQ(m_view->playback().currentFile(), m_manual);
    EXPECT_TRUE(m_view->controls().mainVideo->HasPicture());
    EXPECT_EQ(m_view->playback().frameOffsets().size(), 30u);
    // The play list built so is played by ADD, in row order.
    Click(skin::IDC_ADD);
    EXPECT_EQ(m_view->playback().playList().size(), 5);
    EXPECT_EQ(m_view->playback().currentFile(), m_sensorEarly);
}

// A row selected after a file was played previews it; the transport and the read-outs belong to
// a file opened for playing, so none of the played file stays and the transport is off.
TEST_F(RecordListView, APreviewAfterPlayingShowsNothingOfThePlayedFileAndNoTransport) {
    WriteCard();
    Start();
    PlayWithReadouts(m_manual);
    Select(RowOf(m_sensorEarly));
    ASSERT_TRUE(PumpUntil([&] { return m_view->controls().previewVideo->HasPicture(); }));
    // The timers and the preview's reports have run.
    ASSERT_TRUE(PumpUntil([&] {
        m_view->readouts().OnReadoutTimer();
        m_view->readouts().OnPositionTimer();
        return m_view->player().get_current_frame_offset() > 0;
    }));
    m_view->readouts().OnReadoutTimer();
    m_view->readouts().OnPositionTimer();
    Pump();
    ExpectNothingOfAPlayedFile();
    ExpectTransport(false);
    // The keys of the transport do nothing either.
    const int mode = m_view->player().get_mode();
    for (int key : {Qt::Key_Space, Qt::Key_Right, Qt::Key_Left, Qt::Key_Home}) {
        QTest::keyClick(m_view, Qt::Key(key));
        Pump();
        EXPECT_EQ(m_view->player().get_mode(), mode) << key;
    }
    EXPECT_FALSE(m_view->controls().mainVideo->HasPicture());
}

// A file of the play list that is no record file, while another plays: nothing of the one
// before stays on show, as it would be read as the bad file's, and nothing can be played.
TEST_F(RecordListView, AFailedOpenAfterPlayingLeavesNothingOfThePlayedFileOnShow) {
    WriteCard();
    Touch(u"C_250614-100000.cpd"_qs, QByteArray(4096, '\0'));
    Start();
    const QString invalid = Folder() + u"C_250614-100000.cpd"_qs;
    PlayWithReadouts(m_manual);
    Tick(RowOf(m_manual), false);
    Tick(RowOf(invalid), true);
    Click(skin::IDC_ADD);
    ASSERT_EQ(m_dialogs.requests().size(), 1u);
    EXPECT_EQ(m_dialogs.requests()[0].text, u"Invalid Record File.");
    Pump();
    ExpectNothingOfAPlayedFile();
    EXPECT_FALSE(m_view->controls().previewVideo->HasPicture());
    EXPECT_TRUE(m_view->controls().previewVideo->isVisible());
    ExpectTransport(false);
    EXPECT_FALSE(m_view->player().is_open());
}

// A listed file that cannot be read is said so, with the system's reason; it is not called
// an invalid record file, and nothing waits for a FIFO's writer.
TEST_F(RecordListView, AFileThatCannotBeReadIsSaidSoWithTheSystemsReason) {
    struct row {
        const char* what;
        std::function<bool(const QByteArray& path)> make;  // turns the recording into it
        QString reason;
    };
    auto system = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    std::vector<row> rows{
        {"missing", [](const QByteArray& p) { return ::unlink(p) == 0; }, system(ENOENT)},
        {"fifo", [](const QByteArray& p) { return ::unlink(p) == 0 && ::mkfifo(p, 0600) == 0; },
         u"not a regular file"_qs},
        {"symbolic link loop",
         [](const QByteArray& p) { return ::unlink(p) == 0 && ::symlink(p, p) == 0; },
         system(ELOOP)},
    };
    // Permissions do not keep the superuser out.
    if (::geteuid() != 0) {
        rows.push_back({"no permission", [](const QByteArray& p) { return ::chmod(p, 0) == 0; },
                        system(EACCES)});
    }
    std::vector<QString> paths;
    for (size_t i = 0; i < rows.size(); ++i)
        paths.push_back(Write('C', StartAt(14, 8, 30 + int(i), 5)));
    Start();
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        ASSERT_TRUE(rows[i].make(QFile::encodeName(paths[i])));
        const size_t before = m_dialogs.requests().size();
        DoubleClick(RowOf(paths[i]));
        ASSERT_EQ(m_dialogs.requests().size(), before + 1);
        const auto& said = m_dialogs.requests().back();
        EXPECT_EQ(said.text.toStdString(),
                  (u"The record file cannot be read.\n\n"_qs + QDir::toNativeSeparators(paths[i]) +
                   u": "_qs + rows[i].reason)
                      .toStdString());
        EXPECT_EQ(said.caption, u"ZEB Manager");
        EXPECT_EQ(said.style & kMessageBoxIconMask, MB_ICONERROR);
        EXPECT_FALSE(m_view->player().is_open());
        ExpectTransport(false);
    }
}

TEST_F(RecordListView, AFolderThatCannotBeReadIsSaidSo) {
    WriteCard();
    Start();
    auto gone = std::make_unique<QTemporaryDir>();
    const QString folder = gone->path();
    gone.reset();
    m_dialogs.QueueFolder(folder);
    Click(skin::IDC_OPEN);
    EXPECT_EQ(Rows(), 0);
    ASSERT_EQ(m_dialogs.requests().size(), 2u);
    EXPECT_EQ(m_dialogs.requests()[1].text, u"The folder cannot be read.\n\n"_qs +
                                                QDir::toNativeSeparators(folder + u'/') + u": "_qs +
                                                QString::fromLocal8Bit(std::strerror(ENOENT)));
    EXPECT_EQ(m_dialogs.requests()[1].caption, u"ZEB Manager");
    // A folder that can be read, even an empty one, is listed without a word.
    QTemporaryDir empty;
    m_dialogs.QueueFolder(empty.path());
    Click(skin::IDC_OPEN);
    EXPECT_EQ(m_dialogs.requests().size(), 3u);
}

TEST_F(RecordListView, AListedFileGivenToPlayIsPlayedAsADoubleClickWould) {
    WriteCard();
    Start();
    EXPECT_FALSE(m_view->records().PlayListedFile(Folder() + u"C_990101-000000.cpd"_qs));
    EXPECT_FALSE(m_view->player().is_open());
    EXPECT_TRUE(m_view->records().PlayListedFile(m_manual));
    EXPECT_EQ(List()->currentItem(), List()->topLevelItem(RowOf(m_manual)));
    EXPECT_EQ(m_view->playback().currentFile(), m_manual);
    EXPECT_EQ(m_view->player().get_mode(), 3);
}

}  // namespace
}  // namespace zeb
