// The set-up dialog driven offscreen: what it shows for a card with and without SETUP.CPD, what
// each button writes to the card and tells the user, and the keys that must not write.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "card_folder.h"
#include "device/c_setup_dlg.h"
#include "device/setup_command.h"
#include "platform/dialogs.h"
#include "platform/scripted_dialogs.h"
#include "platform/volumes.h"

namespace zeb {
namespace {

using test::bytes;
using test::card_folder;
using files = std::map<std::string, bytes>;
using values = CSetupDlg::shown_values;

// The expected texts are spelled out here instead of being taken from the dialog, so a change of
// wording in the dialog fails a test. The caption is compared wherever a message box is checked
// through Messages().
const QString kTitle = u"ZEB Manager"_qs;
const QString kWriteFailed =
    u"The file could not be written to the ZEB-Series card. Check that the same card is still "
    "connected, is not write-protected and has free space, then try again."_qs;
const QString kCardChanged =
    u"Nothing was written: the ZEB-Series card was removed or exchanged, or its files were "
    "changed, since this dialog opened. Connect the card, close this dialog and press SETUP "
    "again."_qs;

// A SETUP.CPD with the given bytes at offsets 20 to 31 after a proper header.
bytes SetupFile(std::initializer_list<std::uint8_t> fields) {
    // Twenty header bytes, so the first value passed lands at offset 20. As the tests below show,
    // the order is resolution, quality (list index plus 1), rate in frames, sliders X, Y and Z,
    // event alarm, audio (1 is on), two bytes without a visible control, video standard (0 NTSC, 1
    // PAL) and backup (list index plus 1).
    bytes b = {0x01, 0x00, 0xFE, 0xFF, 0x04, 0, 0,    0,    0,    0,
               0,    0,    0,    0,    0,    0, 0xFE, 0xDC, 0x12, 0x36};
    // Fewer than twelve values are allowed: the padding below fills the rest of the 2048 bytes, as
    // in SetupFile({0, 1, 5}).
    b.insert(b.end(), fields.begin(), fields.end());
    return test::Padded(b, 2048);
}

// The card taken out and put back, its files as they were: mounted again, its root is another
// folder to the system (a new device or mount point), at the same path.
void PutBack(const card_folder& card) {
    // Read before the rename, while the files are still at the card's path.
    const auto files = card.Contents();
    const std::filesystem::path away = card.path().string() + ".out";
    // The old folder is moved aside and not deleted yet. While it exists, the file system cannot
    // hand its inode number to the new folder, so the two are certain to differ. Deleting first
    // could let the new folder look like the old one.
    std::filesystem::rename(card.path(), away);
    std::filesystem::create_directory(card.path());
    for (const auto& [name, content] : files)
        card.Put(name, content);
    // Deleted last, once the new folder has its own identity.
    std::filesystem::remove_all(away);
}

class SetupDialog : public testing::Test {
  protected:
    // A fatal failure here makes gtest skip the test body, so no test runs against a folder that
    // could not be made.
    void SetUp() override { ASSERT_TRUE(m_card.ok()); }

    // The card's state at this call is what the dialog compares with later, so a test puts its
    // files on the card first and makes its changes to the card afterwards.
    std::unique_ptr<CSetupDlg> Open() {
        auto dialog = std::make_unique<CSetupDlg>(QString::fromStdString(m_card.root()));
        // The clock is read through the fixture when the dialog asks for it. The lambda holds
        // this, so the dialog must not outlive the fixture; as a local of the test body it is
        // destroyed first.
        dialog->SetClockSource([this] { return m_clock; });
        dialog->show();
        return dialog;
    }

    // Finds a control by the object name made from its number and by its class. A control of
    // another class gives null just like a missing one. The expectation does not end the test, so
    // a caller that goes on after null must check for it, as Click does.
    template <typename T>
    static T* Control(CSetupDlg& dialog, int number) {
        T* control = dialog.findChild<T*>(CSetupDlg::ControlName(number));
        EXPECT_NE(control, nullptr) << number;
        return control;
    }
    static void Click(CSetupDlg& dialog, int button) {
        if (auto* b = Control<QPushButton>(dialog, button))
            b->click();
    }
    static bool StaysOpen(const CSetupDlg& dialog) {
        // Both halves are needed: QDialog::Rejected is 0, the same as the result of a dialog that
        // has not finished, so the result alone cannot tell a cancelled dialog from an open one.
        return dialog.isVisible() && dialog.result() == 0;
    }
    // The message boxes asked so far, as (text, style).
    std::vector<std::pair<QString, unsigned>> Messages() const {
        // Also checks that each request so far was a message box with the program's title, so a
        // test that calls this need not compare captions itself.
        std::vector<std::pair<QString, unsigned>> result;
        for (const auto& r : m_dialogs.requests()) {
            EXPECT_EQ(r.what, ScriptedDialogs::kind::message_box);
            EXPECT_EQ(r.caption, kTitle);
            result.emplace_back(r.text, r.style);
        }
        return result;
    }

    card_folder m_card;
    // Declared before m_installed, which refers to it: members are destroyed in reverse order, so
    // the installation ends while the script still exists.
    ScriptedDialogs m_dialogs;
    ScopedDialogs m_installed{m_dialogs};
    local_clock_time m_clock{2009, 3, 7, 14, 5, 9};
};

TEST_F(SetupDialog, ACardWithoutSettingsShowsTheFactorySettings) {
    const auto dialog = Open();
    // These are control positions, not file bytes: quality 4 is the fifth entry, rate 3 is "30",
    // backup 2 is "10", and 0 for a switch means its first button (ON or NTSC).
    EXPECT_EQ(dialog->ShownValues(), (values{0, 4, 3, 2, 5, 5, 7, 0, 0, 0, 0}));
    EXPECT_EQ(Control<QComboBox>(*dialog, CSetupDlg::kResolutionList)->currentText(), u"640x480");
    EXPECT_EQ(Control<QComboBox>(*dialog, CSetupDlg::kQualityList)->currentText(), u"Very High");
    EXPECT_EQ(Control<QComboBox>(*dialog, CSetupDlg::kFrameRateList)->currentText(), u"30");
    EXPECT_EQ(Control<QComboBox>(*dialog, CSetupDlg::kBackupList)->currentText(), u"10");
    // An edit box shows the slider's distance from its low end: 5 - 4 for X and Y, 7 - 6 for Z, so
    // all three read 1.
    for (int edit : {CSetupDlg::kEditX, CSetupDlg::kEditY, CSetupDlg::kEditZ})
        EXPECT_EQ(Control<QLineEdit>(*dialog, edit)->text(), u"1");
    for (int on : {CSetupDlg::kEventAlarmOn, CSetupDlg::kAudioOn, CSetupDlg::kNtsc})
        EXPECT_TRUE(Control<QRadioButton>(*dialog, on)->isChecked()) << on;
    EXPECT_EQ(m_card.Contents(), files{});  // shown, not written
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SetupDialog, TheListsAndControlsShowTheCardsSettings) {
    struct shown_case {
        const char* what;
        bytes file;
        values expected;
        const char* quality;
        const char* rate;
        const char* edits[3];
    };
    // The expected values run resolution, quality, rate, backup, X, Y, Z, then four switches. In
    // the first case quality 3 becomes index 2, rate 15 index 2 and backup 3 index 2. A value with
    // no list entry selects nothing (-1), while a slider is clamped: 200 becomes 9 and 0 becomes
    // 4. Event alarm and audio count the other way round from the file: 1 there is position 0 (ON)
    // here. Video keeps its value, so PAL is 1 in both.
    const shown_case cases[] = {
        {"quality 3, rate 15",
         SetupFile({0, 3, 15, 5, 5, 7, 1, 1, 1, 3, 0, 3}),
         {0, 2, 2, 2, 5, 5, 7, 0, 0, 0, 0},
         "Normal",
         "15",
         {"1", "1", "1"}},
        {"switches off, PAL, ends of the sliders",
         SetupFile({0, 1, 5, 4, 9, 11, 0, 0, 0, 0, 1, 7}),
         {0, 0, 0, 6, 4, 9, 11, 1, 1, 1, 1},
         "Very Low",
         "5",
         {"0", "5", "5"}},
        {"values outside the lists",
         SetupFile({1, 0, 7, 200, 0, 6, 1, 0, 1, 3, 0, 9}),
         {-1, -1, -1, -1, 9, 4, 6, 0, 1, 0, 0},
         "",
         "",
         {"5", "0", "0"}},
        {"quality 6 and backup 0",
         SetupFile({0, 6, 10, 5, 5, 7, 1, 1, 1, 3, 0, 0}),
         {0, -1, 1, -1, 5, 5, 7, 0, 0, 0, 0},
         "",
         "10",
         {"1", "1", "1"}},
        {"short file: the missing fields read as 0",
         test::Padded({1, 0, 0xFE, 0xFF, 4}, 25),
         {0, -1, -1, -1, 4, 4, 6, 1, 1, 1, 0},
         "",
         "",
         {"0", "0", "0"}},
    };
    for (const shown_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the previous case's file. The dialog of that case is already gone, so this one
        // reads the card afresh.
        m_card.Put("SETUP.CPD", c.file);
        const auto dialog = Open();
        EXPECT_EQ(dialog->ShownValues(), c.expected);
        // An index of -1 leaves a combo box with empty text, which is why the cases without a
        // selection expect "".
        EXPECT_EQ(Control<QComboBox>(*dialog, CSetupDlg::kQualityList)->currentText(),
                  QString::fromUtf8(c.quality));
        EXPECT_EQ(Control<QComboBox>(*dialog, CSetupDlg::kFrameRateList)->currentText(),
                  QString::fromUtf8(c.rate));
        const int edits[3] = {CSetupDlg::kEditX, CSetupDlg::kEditY, CSetupDlg::kEditZ};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Control<QLineEdit>(*dialog, edits[i])->text(), QString::fromUtf8(c.edits[i]));
    }
}

TEST_F(SetupDialog, ApplyWritesWhatTheControlsShowAndCloses) {
    struct apply_case {
        const char* what;
        bytes file;           // empty: the card has no SETUP.CPD
        bytes writtenFields;  // offsets 20 to 31 after Apply without touching a control
    };
    // What the lists cannot show is handled field by field. Sliders are written clamped (200
    // becomes 9, 0 becomes 4). An unlisted rate survives as read, 7 and 31 alike, but 0 is
    // replaced by 30. The tenth byte has no control and comes back as it was read, for example 1
    // or 2; without a file it is 3.
    const apply_case cases[] = {
        {"no file: the factory settings, reserved all ones",
         {},
         {0, 5, 30, 5, 5, 7, 1, 1, 1, 3, 0, 3}},
        {"as read, reserved carried over",
         SetupFile({0, 2, 10, 6, 8, 9, 0, 1, 0, 1, 1, 4}),
         {0, 2, 10, 6, 8, 9, 0, 1, 0, 1, 1, 4}},
        // Nothing selected: resolution 1, quality 5, backup 1, the rate as read.
        {"values outside the lists",
         SetupFile({1, 0, 7, 200, 0, 6, 1, 0, 1, 2, 0, 9}),
         {1, 5, 7, 9, 4, 6, 1, 0, 1, 2, 0, 1}},
        {"rate 0 read: 30 written",
         SetupFile({0, 5, 0, 5, 5, 7, 1, 1, 1, 3, 0, 3}),
         {0, 5, 30, 5, 5, 7, 1, 1, 1, 3, 0, 3}},
        {"rate 31 read is kept",
         SetupFile({0, 5, 31, 5, 5, 7, 1, 1, 1, 3, 0, 3}),
         {0, 5, 31, 5, 5, 7, 1, 1, 1, 3, 0, 3}},
    };
    for (const apply_case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new card for each case: a file written by the case before would otherwise be read as
        // this card's settings, and the first case needs a card without any.
        card_folder card;
        ASSERT_TRUE(card.ok());
        if (!c.file.empty())
            card.Put("SETUP.CPD", c.file);
        CSetupDlg dialog(QString::fromStdString(card.root()));
        dialog.show();
        Click(dialog, CSetupDlg::kApplyButton);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        const auto contents = card.Contents();
        // Exactly one file, so saving leaves no temporary or backup file on the card.
        ASSERT_EQ(contents.size(), 1u);
        const bytes& written = contents.at("SETUP.CPD");
        // Must hold before the ranges below are formed; with a shorter file their iterators would
        // run past the end.
        ASSERT_EQ(written.size(), 2048u);
        const bytes factory = test::FactorySetupFile();
        // The header is the factory one whatever was read.
        EXPECT_EQ(bytes(written.begin(), written.begin() + 20),
                  bytes(factory.begin(), factory.begin() + 20));
        EXPECT_EQ(bytes(written.begin() + 20, written.begin() + 32), c.writtenFields);
        EXPECT_TRUE(
            std::all_of(written.begin() + 32, written.end(), [](auto b) { return b == 0; }));
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SetupDialog, ChosenValuesAreWritten) {
    const auto dialog = Open();
    // Index 1 is written as quality 2, index 0 of the rates as 5 frames, and index 6 of the backup
    // list as 7.
    Control<QComboBox>(*dialog, CSetupDlg::kQualityList)->setCurrentIndex(1);
    Control<QComboBox>(*dialog, CSetupDlg::kFrameRateList)->setCurrentIndex(0);
    Control<QComboBox>(*dialog, CSetupDlg::kBackupList)->setCurrentIndex(6);
    // The Z slider to its right end: the edit shows 5, the file holds 11.
    auto* z = Control<QSlider>(*dialog, CSetupDlg::kSliderZ);
    z->setFocus();
    QTest::keyClick(z, Qt::Key_End);
    EXPECT_EQ(z->value(), 11);
    EXPECT_EQ(Control<QLineEdit>(*dialog, CSetupDlg::kEditZ)->text(), u"5");
    // Home takes the X slider to its minimum of 4, which the edit box shows as 0.
    QTest::keyClick(Control<QSlider>(*dialog, CSetupDlg::kSliderX), Qt::Key_Home);
    EXPECT_EQ(Control<QLineEdit>(*dialog, CSetupDlg::kEditX)->text(), u"0");
    // Each radio pair is its own group: choosing in one leaves the others.
    QTest::mouseClick(Control<QRadioButton>(*dialog, CSetupDlg::kEventAlarmOff), Qt::LeftButton);
    QTest::mouseClick(Control<QRadioButton>(*dialog, CSetupDlg::kPal), Qt::LeftButton);
    // Audio was not touched, so it must still be on after the clicks in the two other pairs.
    EXPECT_TRUE(Control<QRadioButton>(*dialog, CSetupDlg::kAudioOn)->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(*dialog, CSetupDlg::kEventAlarmOff)->isChecked());
    Click(*dialog, CSetupDlg::kApplyButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // Contents() gives a temporary map, so the bytes are copied out of it. Had nothing been
    // written, operator[] would give an empty entry and the size check below would stop the test.
    const bytes written = m_card.Contents()["SETUP.CPD"];
    ASSERT_EQ(written.size(), 2048u);
    // In order: resolution 0, quality 1 + 1, rate 5, X at 4, Y untouched at 5, Z at 11, alarm off,
    // audio on, two bytes as in the factory settings, PAL, backup 6 + 1.
    EXPECT_EQ(bytes(written.begin() + 20, written.begin() + 32),
              (bytes{0, 2, 5, 4, 5, 11, 0, 1, 1, 3, 1, 7}));
}

TEST_F(SetupDialog, TheEditBoxesFollowTheSlidersAndBack) {
    const auto dialog = Open();
    auto* y = Control<QSlider>(*dialog, CSetupDlg::kSliderY);
    auto* yEdit = Control<QLineEdit>(*dialog, CSetupDlg::kEditY);
    // Read-only stops typing by the user, but setText still works and still signals the change,
    // which is how the test drives the way back from edit box to slider.
    EXPECT_TRUE(yEdit->isReadOnly());
    y->setValue(8);
    // 8 - 4 = 4; the other way, the text 2 below gives 4 + 2 = 6.
    EXPECT_EQ(yEdit->text(), u"4");
    yEdit->setText(u"2"_qs);
    EXPECT_EQ(y->value(), 6);
    yEdit->setText(u"9"_qs);  // outside 0 to 5: the slider stays
    EXPECT_EQ(y->value(), 6);
}

// Each edit box takes 0 to 5, both ends included, and moves its slider to its own range; a
// value outside leaves the slider where it was.
TEST_F(SetupDialog, EveryEditBoxTakesBothEndsOfItsRange) {
    // low is the slider's minimum, added to the typed number: a 3 puts X at 7 and Z at 9.
    const struct {
        int edit, slider, low;
    } axes[] = {{CSetupDlg::kEditX, CSetupDlg::kSliderX, 4},
                {CSetupDlg::kEditY, CSetupDlg::kSliderY, 4},
                {CSetupDlg::kEditZ, CSetupDlg::kSliderZ, 6}};
    // The order matters. The valid 3 comes just before the three rejected texts, so the slider
    // stands away from both ends: a 6 clamped to 5, or a -1 or x taken as 0, would move it and be
    // noticed.
    const struct {
        const char* typed;
        int offset;  // the slider's position after it, from the low end; -1: unchanged
    } entries[] = {{"5", 5}, {"0", 0}, {"3", 3}, {"6", -1}, {"-1", -1}, {"x", -1}};
    // One dialog serves all the entries, so each starts from the position the one before it left.
    const auto dialog = Open();
    for (const auto& axis : axes) {
        auto* edit = Control<QLineEdit>(*dialog, axis.edit);
        auto* slider = Control<QSlider>(*dialog, axis.slider);
        // Control only records a missing widget; this stops the test before the null pointer is
        // used.
        ASSERT_TRUE(edit && slider);
        for (const auto& e : entries) {
            SCOPED_TRACE(testing::Message() << axis.edit << " <- " << e.typed);
            const int before = slider->value();
            edit->setText(QString::fromUtf8(e.typed));
            EXPECT_EQ(slider->value(), e.offset < 0 ? before : axis.low + e.offset);
        }
    }
}

TEST_F(SetupDialog, AFailedApplyKeepsTheDialogOpenAndSaysSo) {
    struct failure_case {
        const char* what;
        std::function<void(const card_folder&)> change;
    };
    // Each change happens after the dialog has read an empty card. Putting back an empty card
    // leaves no file to compare, so only the identity of its folder can give the change away. In
    // the last case the folder is the same and just the SETUP.CPD entry is new.
    const failure_case cases[] = {
        {"card removed", [](const card_folder& c) { std::filesystem::remove_all(c.path()); }},
        {"card exchanged",
         [](const card_folder& c) {
             std::filesystem::remove_all(c.path());
             std::filesystem::create_directory(c.path());
             card_folder::PutFile(c.path() / "SETUP.CPD", SetupFile({0, 1, 5}));
         }},
        {"the card put back as a new mount", [](const card_folder& c) { PutBack(c); }},
        {"settings file now a folder",
         [](const card_folder& c) { std::filesystem::create_directory(c.path() / "SETUP.CPD"); }},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        card_folder card;
        ASSERT_TRUE(card.ok());
        // A script of its own for each case, hiding the fixture's, so the count of one request
        // below covers this case alone.
        ScriptedDialogs dialogs;
        ScopedDialogs installed(dialogs);
        CSetupDlg dialog(QString::fromStdString(card.root()));
        dialog.show();
        // Moves quality away from the factory entry, so the comparison after the failure shows
        // that an unsaved choice is kept and not reset.
        Control<QComboBox>(dialog, CSetupDlg::kQualityList)->setCurrentIndex(0);
        const values shown = dialog.ShownValues();
        c.change(card);
        // Taken after the change and before Apply. A removed card has no folder to list, so it
        // counts as empty here and is not compared below.
        const files before =
            card.ok() && std::filesystem::exists(card.path()) ? card.Contents() : files{};
        Click(dialog, CSetupDlg::kApplyButton);
        EXPECT_TRUE(StaysOpen(dialog));
        EXPECT_EQ(dialog.ShownValues(), shown);
        if (std::filesystem::exists(card.path())) {
            EXPECT_EQ(card.Contents(), before);
        }
        ASSERT_EQ(dialogs.requests().size(), 1u);
        // All four causes give the same text: the user is told how to go on, not which difference
        // was found.
        EXPECT_EQ(dialogs.requests()[0].text, kCardChanged);
        EXPECT_EQ(dialogs.requests()[0].style, MB_OK | MB_ICONWARNING);
        std::filesystem::create_directories(card.path());  // for the folder's clean-up
    }
}

TEST_F(SetupDialog, TimeSettingSendsTheComputersClock) {
    const auto dialog = Open();
    Click(*dialog, CSetupDlg::kTimeSettingButton);
    EXPECT_TRUE(StaysOpen(*dialog));
    // The whole card is compared, so no SETUP.CPD may appear beside the time file. The clock
    // starts at offset 16 with the year counted from 2000: 2009 is 0x09, followed by month 3, day
    // 7, and 14:05:09 as 0x0E, 0x05, 0x09.
    EXPECT_EQ(
        m_card.Contents(),
        (files{{"CPD_TIME.CPD", {0x01, 0x00, 0xFE, 0xFF, 0x05, 0,    0,    0,    0,    0,   0, 0,
                                 0,    0,    0,    0,    0x09, 0x03, 0x07, 0x0E, 0x05, 0x09}}}));
    using message = std::pair<QString, unsigned>;
    EXPECT_EQ(Messages(),
              (std::vector<message>{
                  {u"Date and time were synchronized with your computer's date and time."_qs,
                   MB_OK | MB_ICONWARNING}}));
}

TEST_F(SetupDialog, AClockBefore2000IsNotSent) {
    // Two seconds before 2000. The year is one byte counted from 2000, so 1999 would be -1, which
    // wraps to 255 and would stand for 2255. That byte is also why the message gives 2255 as the
    // last year.
    m_clock = {1999, 12, 31, 23, 59, 58};
    const auto dialog = Open();
    Click(*dialog, CSetupDlg::kTimeSettingButton);
    EXPECT_TRUE(StaysOpen(*dialog));
    EXPECT_EQ(m_card.Contents(), files{});
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first,
              u"The computer's clock is not set to a date between the years 2000 and 2255, so the "
              "recorder's clock cannot be set from it. Correct the computer's date and time, then "
              "try again."_qs);
    EXPECT_EQ(messages[0].second, MB_OK | MB_ICONWARNING);
}

TEST_F(SetupDialog, FlashFormatAsksFirst) {
    const QString confirm =
        u"Formatting will erase all video data on this recorder. Are you sure to format?"_qs;
    const auto dialog = Open();
    // The answer must be queued before the click, since the box is asked and answered while the
    // click is being handled.
    m_dialogs.QueueMessageBoxAnswer(IDCANCEL);
    Click(*dialog, CSetupDlg::kFlashFormatButton);
    EXPECT_EQ(m_card.Contents(), files{});

    m_dialogs.QueueMessageBoxAnswer(IDOK);
    Click(*dialog, CSetupDlg::kFlashFormatButton);
    EXPECT_TRUE(StaysOpen(*dialog));
    EXPECT_EQ(m_card.Contents(), (files{{"CPD_FORMAT.CPD", test::FormatFile()}}));
    using message = std::pair<QString, unsigned>;
    // Three boxes in all: the refused question, the accepted one, and the closing note. After
    // Cancel nothing more is said. The closing note has no icon, unlike the warnings elsewhere.
    EXPECT_EQ(
        Messages(),
        (std::vector<message>{
            {confirm, MB_OKCANCEL | MB_ICONQUESTION},
            {confirm, MB_OKCANCEL | MB_ICONQUESTION},
            {u"Formatting ZEB\u2026   Please disconnect the device after beep sound."_qs, MB_OK}}));
}

TEST_F(SetupDialog, CommandsGoOnlyToTheCardThatWasRead) {
    m_card.Put("SETUP.CPD", SetupFile({0, 3, 15, 5, 5, 7, 1, 1, 1, 3, 0, 3}));
    const auto dialog = Open();
    // The folder stays the same and both files are valid and equally long; only the quality and
    // rate bytes differ, so the contents themselves have to be compared.
    m_card.Put("SETUP.CPD", SetupFile({0, 1, 5, 5, 5, 7, 1, 1, 1, 3, 0, 3}));  // another card
    const files before = m_card.Contents();
    // One answer is enough: Flash Format asks before it acts, while Time Setting does not ask.
    m_dialogs.QueueMessageBoxAnswer(IDOK);
    Click(*dialog, CSetupDlg::kFlashFormatButton);
    Click(*dialog, CSetupDlg::kTimeSettingButton);
    EXPECT_EQ(m_card.Contents(), before);
    const auto messages = Messages();
    // The format question comes first even though the card has changed; the check follows the OK.
    // Message 0 is therefore that question, and 1 and 2 are the two refusals.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[1].first, kCardChanged);
    EXPECT_EQ(messages[2].first, kCardChanged);
}

// A card taken out and put back is a new card to the open dialog: every action says so, and
// how to go on, instead of failing again and again.
TEST_F(SetupDialog, AfterTheCardIsPutBackEveryActionSaysToOpenTheDialogAgain) {
    m_card.Put("SETUP.CPD", test::FactorySetupFile());
    const auto dialog = Open();
    // The files come back byte for byte, so the new folder is the only difference the dialog can
    // notice.
    PutBack(m_card);
    // Six boxes are expected: four refusals, plus the questions of Flash Format and Factory
    // Setting.
    for (int i = 0; i < 6; ++i)
        m_dialogs.QueueMessageBoxAnswer(IDOK);  // every box, the two "Are you sure" included
    // Apply can come first because a refused Apply leaves the dialog open for the other three
    // buttons.
    for (int button : {CSetupDlg::kApplyButton, CSetupDlg::kTimeSettingButton,
                       CSetupDlg::kFlashFormatButton, CSetupDlg::kFactoryButton})
        Click(*dialog, button);
    EXPECT_TRUE(StaysOpen(*dialog));
    EXPECT_EQ(m_card.Contents(), (files{{"SETUP.CPD", test::FactorySetupFile()}}));
    std::vector<QString> told;
    // Keeps the plain warnings and drops the two questions, which carry MB_OKCANCEL and the
    // question icon.
    for (const auto& [text, style] : Messages()) {
        if (style == (MB_OK | MB_ICONWARNING))
            told.push_back(text);
    }
    // One refusal for each of the four buttons, all with the same text.
    EXPECT_EQ(told, std::vector<QString>(4, kCardChanged));
}

// A SETUP.CPD that cannot be used is named with its cause when the dialog opens (reading it
// never waits on a FIFO), the factory settings are shown, and Apply names it again.
TEST_F(SetupDialog, AnUnusableSettingsFileIsNamedWithItsCause) {
    // Each entry could mislead a plain open: a FIFO blocks a reader until a writer comes, and the
    // link leads to /dev/null, which reads as an empty file. The ASSERT inside the first lambda
    // leaves just that lambda, not the test.
    const struct {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        const char* cause;
    } cases[] = {
        {"FIFO", [](const auto& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); },
         "is a named pipe (FIFO)"},
        {"link", [](const auto& at) { std::filesystem::create_symlink("/dev/null", at); },
         "is a symbolic link"},
        {"folder", [](const auto& at) { std::filesystem::create_directory(at); }, "is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        card_folder card;
        ASSERT_TRUE(card.ok());
        c.make(card / "SETUP.CPD");
        const files before = card.Contents();
        ScriptedDialogs dialogs;
        ScopedDialogs installed(dialogs);
        CSetupDlg dialog(QString::fromStdString(card.root()));
        dialog.show();
        // Runs pending events, so that a message put off until the event loop runs still comes up
        // before Apply is pressed. The checks of requests()[0] and [1] below rely on that order.
        QCoreApplication::processEvents();
        const QString path = QString::fromStdString((card / "SETUP.CPD").string());
        const QString cause = path + u' ' + QString::fromUtf8(c.cause);
        // The same positions as for a card with no file at all.
        EXPECT_EQ(dialog.ShownValues(), (values{0, 4, 3, 2, 5, 5, 7, 0, 0, 0, 0}));
        Click(dialog, CSetupDlg::kApplyButton);
        EXPECT_TRUE(StaysOpen(dialog));
        // Apply neither replaces nor removes the entry; clearing it away is left to the user, as
        // both messages say.
        EXPECT_EQ(card.Contents(), before);
        ASSERT_EQ(dialogs.requests().size(), 2u);
        for (const auto& r : dialogs.requests()) {
            EXPECT_EQ(r.caption, kTitle);
            EXPECT_EQ(r.style, MB_OK | MB_ICONWARNING);
        }
        EXPECT_EQ(dialogs.requests()[0].text,
                  u"The settings cannot be read from the card: "_qs + cause +
                      u". The factory settings are shown instead, and Apply will not replace the "
                      "file. Remove or rename it on the card, then close this dialog and press "
                      "SETUP again."_qs);
        EXPECT_EQ(dialogs.requests()[1].text,
                  u"Nothing was written: "_qs + cause +
                      u". Remove or rename it on the card, then close this dialog and press SETUP "
                      "again."_qs);
    }
}

TEST(SetupDialogTexts, AProblemNamesTheFileAndItsCause) {
    const QString path = u"/media/u/ZEB K2/SETUP.CPD"_qs;
    // EntryProblem is given the kind of entry and does not need the path to exist. An empty text
    // means there is no problem, which holds for a missing file as well as for an ordinary one.
    // The number beside the kind is an errno value and shows up in the text for unreadable
    // entries; the expected wording comes from strerror too, so the test does not depend on the
    // system's language.
    const struct {
        card_entry entry;
        QString told;
    } cases[] = {
        {{card_entry_kind::absent, 0}, QString()},
        {{card_entry_kind::file, 0}, QString()},
        {{card_entry_kind::link, 0}, path + u" is a symbolic link"_qs},
        {{card_entry_kind::fifo, 0}, path + u" is a named pipe (FIFO)"_qs},
        {{card_entry_kind::folder, 0}, path + u" is a folder"_qs},
        {{card_entry_kind::other, 0}, path + u" is a device or socket"_qs},
        {{card_entry_kind::unreadable, EACCES},
         path + u" cannot be read ("_qs + QString::fromLocal8Bit(std::strerror(EACCES)) + u')'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSetupDlg::EntryProblem(path, c.entry), c.told) << static_cast<int>(c.entry.kind);
}

TEST_F(SetupDialog, FactorySettingAsksThenWritesAndShowsTheDefaults) {
    const QString confirm =
        u"Restore all settings to the default setting. Are you sure to change?"_qs;
    // Differs from the factory settings in quality, rate, sliders, switches and backup, so a reset
    // cannot pass unnoticed.
    m_card.Put("SETUP.CPD", SetupFile({0, 2, 10, 6, 8, 9, 0, 1, 0, 1, 1, 4}));
    const auto dialog = Open();
    const values asRead = dialog->ShownValues();

    // A refused question must change neither the display nor the file.
    m_dialogs.QueueMessageBoxAnswer(IDCANCEL);
    Click(*dialog, CSetupDlg::kFactoryButton);
    EXPECT_EQ(dialog->ShownValues(), asRead);
    EXPECT_EQ(m_card.Contents()["SETUP.CPD"], SetupFile({0, 2, 10, 6, 8, 9, 0, 1, 0, 1, 1, 4}));

    m_dialogs.QueueMessageBoxAnswer(IDOK);
    Click(*dialog, CSetupDlg::kFactoryButton);
    EXPECT_TRUE(StaysOpen(*dialog));
    EXPECT_EQ(dialog->ShownValues(), (values{0, 4, 3, 2, 5, 5, 7, 0, 0, 0, 0}));
    EXPECT_EQ(m_card.Contents(), (files{{"SETUP.CPD", test::FactorySetupFile(0x01)}}));
    // The two questions and nothing else: a successful reset is not announced.
    EXPECT_EQ(Messages().size(), 2u);

    // The dialog's own write does not count as a change of card: Apply still writes.
    Control<QComboBox>(*dialog, CSetupDlg::kQualityList)->setCurrentIndex(0);
    Click(*dialog, CSetupDlg::kApplyButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // Offset 21 is the quality, written as list index 0 plus 1.
    EXPECT_EQ(m_card.Contents()["SETUP.CPD"][21], 1);
}

TEST_F(SetupDialog, AFailedFactorySettingRestoresTheDisplay) {
    m_card.Put("SETUP.CPD", SetupFile({0, 2, 10, 6, 8, 9, 0, 1, 0, 1, 1, 4}));
    const auto dialog = Open();
    Control<QRadioButton>(*dialog, CSetupDlg::kAudioOn)->click();
    // The file's backup value 4 is shown as index 3, so choosing index 0 makes the display differ
    // from the file. The comparison below can then tell the user's own choices from the values
    // read at the start.
    Control<QComboBox>(*dialog, CSetupDlg::kBackupList)->setCurrentIndex(0);
    const values shown = dialog->ShownValues();
    std::filesystem::remove(m_card / "SETUP.CPD");  // the card changed meanwhile
    m_dialogs.QueueMessageBoxAnswer(IDOK);
    Click(*dialog, CSetupDlg::kFactoryButton);
    EXPECT_EQ(dialog->ShownValues(), shown);
    // Z was read as 9, and 9 - 6 = 3. The edit box is checked separately from its slider, since
    // the two have to agree again after the failure.
    EXPECT_EQ(Control<QLineEdit>(*dialog, CSetupDlg::kEditZ)->text(), u"3");
    // The refused reset must not create the file anew.
    EXPECT_EQ(m_card.Contents(), files{});
    const auto messages = Messages();
    // The question, then the refusal.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].first, kCardChanged);
}

TEST_F(SetupDialog, EscapeCancelsAndEnterPressesNothing) {
    const auto dialog = Open();
    // In a QDialog, push buttons are autoDefault unless told otherwise, and Enter then presses one
    // of them. Here that could write settings or start a format by accident, so both properties
    // must be off on all of them.
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
        EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
    }
    const int focused[] = {CSetupDlg::kApplyButton, CSetupDlg::kFlashFormatButton,
                           CSetupDlg::kFactoryButton, CSetupDlg::kTimeSettingButton,
                           CSetupDlg::kCancelButton};
    for (int number : focused) {
        // Focus is the hardest case, since an autoDefault button with focus is the one Enter would
        // press. Return and the keypad's Enter are separate key codes, so both are sent.
        auto* button = Control<QPushButton>(*dialog, number);
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
        QTest::keyClick(button, Qt::Key_Enter);
    }
    QTest::keyClick(Control<QComboBox>(*dialog, CSetupDlg::kQualityList), Qt::Key_Return);
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    // Had a key pressed something, it would show here: Apply or Cancel would close the dialog, the
    // other buttons would ask or report something.
    EXPECT_TRUE(StaysOpen(*dialog));
    EXPECT_TRUE(m_dialogs.requests().empty());
    EXPECT_EQ(m_card.Contents(), files{});

    // The same dialog is used, which also shows that the Enter keys before left it working.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(m_card.Contents(), files{});
}

TEST_F(SetupDialog, CancelWritesNothing) {
    m_card.Put("SETUP.CPD", test::FactorySetupFile());
    const auto dialog = Open();
    // An unsaved change for Cancel to discard; written, it would turn the quality byte to 1.
    Control<QComboBox>(*dialog, CSetupDlg::kQualityList)->setCurrentIndex(0);
    Click(*dialog, CSetupDlg::kCancelButton);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(m_card.Contents(), (files{{"SETUP.CPD", test::FactorySetupFile()}}));
}

TEST_F(SetupDialog, ShowsItsControlsAndHidesTheUnusedOnes) {
    const auto dialog = Open();
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(dialog->windowTitle(), u"Device Setup");
    // These controls must still exist as children of the dialog, because Control fails on a
    // missing one; they are just not visible. Since the dialog itself is shown, isVisible() speaks
    // for each control and not for its parent.
    for (int hidden : {CSetupDlg::kGpsLogButton, CSetupDlg::kGpsLogLabel, CSetupDlg::kGpsLogOn,
                       CSetupDlg::kGpsLogOff, CSetupDlg::kGpsLogLine, CSetupDlg::kButtonSoundLabel,
                       CSetupDlg::kButtonSoundOn, CSetupDlg::kButtonSoundOff}) {
        auto* w = Control<QWidget>(*dialog, hidden);
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->isVisible()) << hidden;
    }
    const std::pair<int, const char*> shown[] = {
        {CSetupDlg::kTimeSettingButton, "Time Setting"},
        {CSetupDlg::kFlashFormatButton, "Flash Format"},
        {CSetupDlg::kFactoryButton, "Factory Setting"},
        {CSetupDlg::kApplyButton, "Apply"},
        {CSetupDlg::kCancelButton, "Cancel"},
        {CSetupDlg::kEventAlarmOn, "ON"},
        {CSetupDlg::kEventAlarmOff, "OFF"},
        {CSetupDlg::kAudioOn, "ON"},
        {CSetupDlg::kAudioOff, "OFF"},
        {CSetupDlg::kNtsc, "NTSC"},
        {CSetupDlg::kPal, "PAL"},
    };
    for (const auto& [number, text] : shown) {
        auto* button = Control<QAbstractButton>(*dialog, number);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible()) << number;
        EXPECT_EQ(button->text(), QString::fromUtf8(text));
    }
    // The order is part of the file format: quality and backup are stored as list index plus 1, so
    // moving or inserting an entry would change the meaning of saved values.
    const std::pair<int, QStringList> lists[] = {
        {CSetupDlg::kResolutionList, {u"640x480"_qs}},
        {CSetupDlg::kQualityList,
         {u"Very Low"_qs, u"Low"_qs, u"Normal"_qs, u"High"_qs, u"Very High"_qs}},
        {CSetupDlg::kFrameRateList, {u"5"_qs, u"10"_qs, u"15"_qs, u"30"_qs}},
        {CSetupDlg::kBackupList,
         {u"1"_qs, u"5"_qs, u"10"_qs, u"20"_qs, u"30"_qs, u"40"_qs, u"48"_qs}},
    };
    for (const auto& [number, entries] : lists) {
        auto* list = Control<QComboBox>(*dialog, number);
        ASSERT_NE(list, nullptr);
        QStringList got;
        for (int i = 0; i < list->count(); ++i)
            got << list->itemText(i);
        EXPECT_EQ(got, entries);
    }
    // Six positions on each slider, matching the 0 to 5 of its edit box. Z starts at 6, not 4, so
    // its offset differs from that of the other two.
    const std::pair<int, std::pair<int, int>> ranges[] = {{CSetupDlg::kSliderX, {4, 9}},
                                                          {CSetupDlg::kSliderY, {4, 9}},
                                                          {CSetupDlg::kSliderZ, {6, 11}}};
    for (const auto& [number, range] : ranges) {
        auto* slider = Control<QSlider>(*dialog, number);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->minimum(), range.first);
        EXPECT_EQ(slider->maximum(), range.second);
        EXPECT_EQ(slider->tickPosition(), QSlider::NoTicks);
    }
}

TEST(SetupCommand, WithoutACardAsksToConnectTheRecorder) {
    ScriptedDialogs dialogs;
    ScopedDialogs installed(dialogs);
    // Volumes are given as path and label. The label ZEBRA begins with the same letters as the
    // accepted "ZEB K2" of the next test, yet must not be taken for a card.
    ScopedVolumeList volumes({{u"/"_qs, QString()}, {u"/media/stick/"_qs, u"ZEBRA"_qs}});
    QWidget view;
    // False tells the caller that no dialog was run.
    EXPECT_FALSE(RunSetupCommand(&view));
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].text, u"Connect to ZEB-Series Device.");
    EXPECT_EQ(dialogs.requests()[0].caption, kTitle);
    EXPECT_EQ(dialogs.requests()[0].style, MB_OK | MB_ICONWARNING);
}

TEST(SetupCommand, WithACardRunsTheDialogForThatCard) {
    card_folder card;
    ASSERT_TRUE(card.ok());
    card.Put("SETUP.CPD", SetupFile({0, 3, 15, 5, 5, 7, 1, 1, 1, 3, 0, 3}));
    ScriptedDialogs dialogs;
    ScopedDialogs installed(dialogs);
    // Presents the temporary folder as a mounted volume with an accepted label, beside a root
    // volume without one, so the command has to pick the right path.
    ScopedVolumeList volumes(
        {{u"/"_qs, QString()}, {QString::fromStdString(card.root()), u"ZEB K2"_qs}});
    // Once the dialog runs, note what it shows and press Apply.
    std::optional<values> seen;
    // Must be queued before RunSetupCommand, which does not return until the dialog closes. The
    // timer fires inside the dialog's own event loop, where the dialog is the active modal widget.
    // It writes to seen by reference, which is still alive because the test is waiting in that
    // call.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CSetupDlg*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = dialog->ShownValues();
        dialog->findChild<QPushButton*>(CSetupDlg::ControlName(CSetupDlg::kApplyButton))->click();
    });
    QWidget view;
    EXPECT_TRUE(RunSetupCommand(&view));
    ASSERT_TRUE(seen);
    // Quality 3 in the file is index 2 and rate 15 is index 2. The factory settings would give 4
    // and 3, so these values prove that the dialog read this card.
    EXPECT_EQ(seen->quality, 2);
    EXPECT_EQ(seen->frameRate, 2);
    EXPECT_TRUE(dialogs.requests().empty());
    // Apply without a change gives back the same bytes, including those that no control shows.
    EXPECT_EQ(card.Contents(),
              (files{{"SETUP.CPD", SetupFile({0, 3, 15, 5, 5, 7, 1, 1, 1, 3, 0, 3})}}));
}

}  // namespace
}  // namespace zeb
