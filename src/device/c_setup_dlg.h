#pragma once
// The recorder's setup dialog: shows the settings read from the card's SETUP.CPD (or the factory
// settings when it has none), writes them back on Apply, and sends the clock and format requests
// and the factory reset. It writes only to the card it read (see recorder_card); a failed write
// leaves the dialog open with the values shown and says so.
//
// User-interface thread only; one modal run per object. Message boxes go through Dialogs().

#include <QDialog>
#include <functional>

#include "device/recorder_card.h"

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSlider;

namespace zeb {

class CSetupDlg : public QDialog {
    Q_OBJECT

  public:
    // Control numbers of the dialog; each control's object name is ControlName(number).
    enum control : int {
        kTimeSettingButton = 3,
        kFlashFormatButton = 6,
        kFactoryButton = 7,
        kApplyButton = 1,
        kCancelButton = 2,
        kResolutionList = 817,
        kQualityList = 819,
        kFrameRateList = 821,
        kBackupList = 837,
        kSliderX = 823,
        kSliderY = 826,
        kSliderZ = 825,
        kEditX = 838,
        kEditY = 839,
        kEditZ = 841,
        kEventAlarmOn = 827,
        kEventAlarmOff = 828,
        kButtonSoundOn = 829,
        kButtonSoundOff = 830,
        kAudioOn = 831,
        kAudioOff = 832,
        kNtsc = 834,
        kPal = 835,
        kButtonSoundLabel = 864,
        kGpsLogButton = 1133,
        kGpsLogLabel = 867,
        kGpsLogOn = 836,
        kGpsLogOff = 840,
        kGpsLogLine = 1134,
    };
    static QString ControlName(int number);

    // What the controls show, as list indices (-1: nothing selected), slider positions and
    // radio-pair indices (0: ON or NTSC, 1: OFF or PAL, -1: neither chosen).
    struct shown_values {
        int resolution = -1;
        int quality = -1;
        int frameRate = -1;
        int backup = -1;
        int x = 0;
        int y = 0;
        int z = 0;
        int eventAlarm = -1;
        int buttonSound = -1;
        int audio = -1;
        int video = -1;
        bool operator==(const shown_values&) const = default;
    };

    // Reads the card mounted at the folder `cardRoot`.
    explicit CSetupDlg(const QString& cardRoot, QWidget* parent = nullptr);
    ~CSetupDlg() override;

    // Where Time Setting takes the time from (the computer's local clock unless replaced).
    void SetClockSource(std::function<local_clock_time()> clock) { m_clock = std::move(clock); }

    shown_values ShownValues() const;
    // The settings record as Apply would write it from the controls now.
    setup_settings SettingsFromControls() const;

    // What the user is told of `entry` found at `path`: the path and the cause ("is a named pipe
    // (FIFO)", "cannot be read (Permission denied)"); empty for a file or nothing.
    static QString EntryProblem(const QString& path, const card_entry& entry);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The first time the dialog appears, a SETUP.CPD that could not be used is named, with the
    // cause, in a message box over it.
    void showEvent(QShowEvent* event) override;

  private:
    void BuildControls();
    void ShowValues(const shown_values& values);
    static shown_values ValuesOf(const setup_settings& settings);
    void SliderMoved();
    void EditChanged(int number);

    void OnApply();
    void OnTimeSetting();
    void OnFlashFormat();
    void OnFactorySetting();

    int Ask(const char* key, const char* defaultText);
    void Tell(const char* key, const char* defaultText, unsigned style);
    void TellFailure(card_write_result result, const char* fileName);
    void TellSettingsProblem();
    QString PathOf(const char* fileName) const;

    recorder_card m_card;
    // The record as read (or the factory settings when there was no file), then as last written;
    // Apply takes its reserved value and, without a chosen rate, its frame rate.
    setup_settings m_settings;
    std::function<local_clock_time()> m_clock;
    bool m_shownBefore = false;

    QComboBox* m_resolution = nullptr;
    QComboBox* m_quality = nullptr;
    QComboBox* m_frameRate = nullptr;
    QComboBox* m_backup = nullptr;
    QSlider* m_sliders[3] = {};
    QLineEdit* m_edits[3] = {};
    // One group per radio pair: event alarm, button sound, audio, video standard.
    QButtonGroup* m_pairs[4] = {};
};

}  // namespace zeb
