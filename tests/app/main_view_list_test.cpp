// The record list of the main window on a folder of generator recordings: its rows, their order
// and texts, OPEN, tick all, selection (preview), double-click (play) and ADD.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTreeWidget>

#include "app/view_ids.h"
#include "controls/bitmap_slider.h"
#include "controls/label.h"
#include "controls/skin_layout.h"
#include "controls/ui_track_look_button.h"
#include "view_fixture.h"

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
    bool Enabled(int id) const { return m_view->button(id)->isEnabled(); }

    QString m_continuousLate, m_continuousEarly, m_manual, m_sensorLate, m_sensorEarly;
};

TEST_F(RecordListView, ListsTheRecordingsByGroupOldestFirstWithoutSettingsFiles) {
    WriteCard();
    Start();
    const std::vector<QString> expected{m_sensorEarly, m_sensorLate, m_manual, m_continuousEarly,
                                        m_continuousLate};
    EXPECT_EQ(m_view->recordPaths(), expected);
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
    m_view->checkAllBox()->click();
    ASSERT_TRUE(m_view->checkAllBox()->isChecked());
    // A cancelled browser changes nothing.
    m_dialogs.QueueFolder(std::nullopt);
    Click(skin::IDC_OPEN);
    EXPECT_EQ(Rows(), 5);
    EXPECT_TRUE(m_view->checkAllBox()->isChecked());
    ASSERT_EQ(m_dialogs.requests().size(), 1u);
    EXPECT_EQ(m_dialogs.requests()[0].text, u"Select Record Folder");
    m_dialogs.QueueFolder(other.path());
    Click(skin::IDC_OPEN);
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(m_view->recordPaths()[0], QDir::cleanPath(elsewhere));
    EXPECT_EQ(RowText(0, 2), u"Manual");
    EXPECT_FALSE(m_view->checkAllBox()->isChecked());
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
    m_view->ScanRecordFolder(u"nofolder"_qs);
    EXPECT_EQ(Rows(), 5);
    // The folder part of a path ending in a file name is scanned.
    m_view->ScanRecordFolder(m_manual);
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
    m_view->checkAllBox()->click();
    Pump();
    EXPECT_EQ(ticked(), 5);
    m_view->checkAllBox()->click();
    Pump();
    EXPECT_EQ(ticked(), 0);
}

TEST_F(RecordListView, SelectingARowPreviewsItAndDisablesPlayFirstAndPause) {
    WriteCard();
    Start();
    m_view->label(view_id::kLatitude)->SetText(u"Latitude : 1.0000"_qs);
    Select(RowOf(m_manual));
    EXPECT_EQ(m_view->currentFile(), m_manual);
    EXPECT_TRUE(m_view->playList().isEmpty());
    EXPECT_TRUE(m_view->player().is_open());
    EXPECT_EQ(m_view->label(view_id::kLatitude)->GetText(), u"");
    EXPECT_FALSE(Enabled(skin::IDC_PLAY));
    EXPECT_FALSE(Enabled(skin::IDC_FIRST));
    EXPECT_FALSE(Enabled(skin::IDC_PAUSE));
    EXPECT_FALSE(m_view->slider(skin::IDC_POSITION_SLIDER)->IsSliderEnabled());
    EXPECT_TRUE(m_view->frameOffsets().empty()) << "a preview reads no frame offsets";
    // The first picture is stepped to.
    EXPECT_TRUE(PumpUntil([&] { return m_view->player().get_current_frame_offset() > 0; }));
}

TEST_F(RecordListView, DoubleClickTicksOnlyThatRowAndPlaysItFromItsFirstPicture) {
    WriteCard();
    Start();
    m_view->checkAllBox()->click();
    Pump();
    const int row = RowOf(m_sensorLate);
    DoubleClick(row);
    for (int i = 0; i < Rows(); ++i)
        EXPECT_EQ(List()->topLevelItem(i)->checkState(0) == Qt::Checked, i == row) << i;
    EXPECT_EQ(m_view->currentFile(), m_sensorLate);
    EXPECT_TRUE(m_view->playList().isEmpty());
    EXPECT_EQ(m_view->player().get_mode(), 3);
    EXPECT_EQ(m_view->frameOffsets().size(), 30u);
    CBitmapSlider* position = m_view->slider(skin::IDC_POSITION_SLIDER);
    EXPECT_TRUE(position->IsSliderEnabled());
    EXPECT_EQ(position->GetRangeMax(), 30);
    for (int id : {skin::IDC_PLAY, skin::IDC_PAUSE, skin::IDC_FIRST, skin::IDC_BACK_PLAY,
                   skin::IDC_PLAY_STEP, skin::IDC_BACK_STEP, skin::IDC_SETUP})
        EXPECT_TRUE(Enabled(id)) << id;
    // The slider follows the picture on show, from the first frame on.
    int seen = -2;
    EXPECT_TRUE(PumpUntil([&] {
        m_view->OnReadoutTimer();
        seen = position->GetPos();
        return seen >= 5;
    })) << seen;
}

TEST_F(RecordListView, AddWithNothingTickedOnlyClearsThePlayList) {
    WriteCard();
    Start();
    Click(skin::IDC_ADD);
    EXPECT_TRUE(m_view->playList().isEmpty());
    EXPECT_FALSE(m_view->player().is_open());
    EXPECT_FALSE(m_view->hasGps());
}

TEST_F(RecordListView, AddPlaysTheTickedRowsInRowOrder) {
    WriteCard();
    Start();
    Tick(RowOf(m_continuousLate), true);
    Tick(RowOf(m_sensorEarly), true);
    Tick(RowOf(m_manual), true);
    Click(skin::IDC_ADD);
    EXPECT_EQ(m_view->playList(), QStringList({m_sensorEarly, m_manual, m_continuousLate}));
    EXPECT_EQ(m_view->currentFile(), m_sensorEarly);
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
    EXPECT_FALSE(m_view->slider(skin::IDC_POSITION_SLIDER)->IsSliderEnabled());
}

TEST_F(RecordListView, AListedFileGivenToPlayIsPlayedAsADoubleClickWould) {
    WriteCard();
    Start();
    EXPECT_FALSE(m_view->PlayListedFile(Folder() + u"C_990101-000000.cpd"_qs));
    EXPECT_FALSE(m_view->player().is_open());
    EXPECT_TRUE(m_view->PlayListedFile(m_manual));
    EXPECT_EQ(List()->currentItem(), List()->topLevelItem(RowOf(m_manual)));
    EXPECT_EQ(m_view->currentFile(), m_manual);
    EXPECT_EQ(m_view->player().get_mode(), 3);
}

}  // namespace
}  // namespace zeb
