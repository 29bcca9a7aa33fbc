/*
 * Builds the recorder's setup dialog in code and moves settings between the card and the controls.
 * Stored settings become list indexes, slider positions and radio ids through ValuesOf and
 * ShowValues; ShownValues and SettingsFromControls take the way back. m_settings holds the last
 * settings read or written and supplies what the controls cannot show, so it changes only after a
 * successful write. Each card action reports its result, and TellFailure turns a failed one into a
 * message while the dialog stays open.
 */
#include "device/c_setup_dlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cstring>

#include "lang/lang_string.h"
#include "platform/dialogs.h"

namespace zeb {

namespace {

// Slider ranges; the edit boxes show position minus the low end, 0 to 5.
constexpr int kSliderLow[3] = {4, 4, 6};
// Each high end lies 5 above its low end; EditChanged takes that difference as the largest number
// an edit box may hold.
constexpr int kSliderHigh[3] = {9, 9, 11};

// Each string is both the language key and the default text. The order matters: the stored quality
// is the list index plus one, so "Normal" is 3.
const char* const kQualityKeys[] = {"Very Low", "Low", "Normal", "High", "Very High"};
// The rate itself is stored, and the position here is its list index: 15 is entry 2, while 20 has
// no entry.
const int kFrameRates[] = {5, 10, 15, 30};
// These are labels only. The stored value is the position counted from 1, so "10" is stored as 3.
const char* const kBackupEntries[] = {"1", "5", "10", "20", "30", "40", "48"};

QString Lang(const char* key, const char* defaultText) {
    return GetLangString(QString::fromUtf8(key), QString::fromUtf8(defaultText));
}

// The list index of `value` among the entries 1..count, or -1.
int IndexFromOne(int value, int count) {
    // With count 5, value 5 gives index 4, while 0 and 6 give -1, which leaves a combo box without
    // a selection.
    return value >= 1 && value <= count ? value - 1 : -1;
}

}  // namespace

// Builds the object name under which a control can be found from its number: 12 gives "ctl12".
QString CSetupDlg::ControlName(int number) {
    return QStringLiteral("ctl%1").arg(number);
}

CSetupDlg::CSetupDlg(const QString& cardRoot, QWidget* parent)
    : QDialog(parent), m_card(QFile::encodeName(cardRoot).toStdString()), m_clock(LocalClockNow) {
    // A title bar without a close box: the dialog ends through its buttons or Escape.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(Lang("DEVICE_SETUP", "Device Setup"));
    // The controls must exist before ShowValues at the end of the constructor, which uses the
    // list, slider and radio group pointers set here.
    BuildControls();
    if (m_card.settings()) {
        m_settings = *m_card.settings();
    } else {
        // Shown, not written: the factory settings with the reserved value of an unread record.
        m_settings = FactorySettings(setup_settings{}.reserved);
    }
    ShowValues(ValuesOf(m_settings));
}

CSetupDlg::~CSetupDlg() = default;

// Creates every control and lays them out. The widgets have the dialog or one of its group boxes
// as parent, so Qt deletes them with the dialog.
void CSetupDlg::BuildControls() {
    // Returns the widget it names, so that a control can be created, named and put into a list in
    // one expression.
    const auto named = [](QWidget* w, int number) {
        w->setObjectName(ControlName(number));
        return w;
    };

    // Record options: the four lists.
    auto* record = new QGroupBox(Lang("RECORD_OPTION", "Record Options"), this);
    auto* recordGrid = new QGridLayout(record);
    const auto addList = [&](int row, const char* key, const char* text, int number) {
        auto* list = new QComboBox(record);
        named(list, number);
        auto* label = new QLabel(Lang(key, text), record);
        label->setBuddy(list);
        recordGrid->addWidget(label, row, 0);
        recordGrid->addWidget(list, row, 1);
        return list;
    };
    m_resolution = addList(0, "RESOLUTION", "Resolution", kResolutionList);
    m_quality = addList(1, "IMAGE_QUALITY", "Image Quality", kQualityList);
    m_frameRate = addList(2, "FRAME_RATE", "Frame Rate", kFrameRateList);
    m_backup = addList(3, "BACKUP_FILE", "Backup File", kBackupList);
    recordGrid->setColumnStretch(1, 1);
    // The single entry stands for the stored value 0; ValuesOf shows other resolutions as no
    // selection.
    m_resolution->addItem(QStringLiteral("640x480"));
    for (const char* key : kQualityKeys)
        m_quality->addItem(Lang(key, key));
    for (int rate : kFrameRates)
        m_frameRate->addItem(QString::number(rate));
    for (const char* entry : kBackupEntries)
        m_backup->addItem(QString::fromUtf8(entry));

    // The switches: one radio pair per row, each pair its own exclusive group.
    auto* switches = new QGridLayout;
    struct pair_row {
        const char* key;
        const char* text;
        int first;
        int second;
        // False keeps both button texts out of the language lookup, as for NTSC and PAL, which are
        // shown as written.
        bool translated;
        const char* firstText;
        const char* secondText;
    };
    // The row order is the order of m_pairs. ShowValues and ShownValues address the groups by
    // index, so a new or moved row has to be changed there as well.
    const pair_row pairs[4] = {
        {"EVENT_ALARM", "Event Alarm", kEventAlarmOn, kEventAlarmOff, true, "ON", "OFF"},
        {"BUTTON_SOUND", "Button Sound", kButtonSoundOn, kButtonSoundOff, true, "ON", "OFF"},
        {"AUDIO", "Audio", kAudioOn, kAudioOff, true, "ON", "OFF"},
        {"AV_OUT", "A/V Out", kNtsc, kPal, false, "NTSC", "PAL"},
    };
    for (int i = 0; i < 4; ++i) {
        const pair_row& p = pairs[i];
        auto* label = new QLabel(Lang(p.key, p.text), this);
        const auto text = [&](const char* t) {
            return p.translated ? Lang(t, t) : QString::fromUtf8(t);
        };
        auto* first = new QRadioButton(text(p.firstText), this);
        auto* second = new QRadioButton(text(p.secondText), this);
        named(first, p.first);
        named(second, p.second);
        m_pairs[i] = new QButtonGroup(this);
        // The ids 0 and 1 are what checkedId returns later: 0 for the left button, 1 for the right
        // one.
        m_pairs[i]->addButton(first, 0);
        m_pairs[i]->addButton(second, 1);
        switches->addWidget(label, i, 0);
        switches->addWidget(first, i, 1);
        switches->addWidget(second, i, 2);
        // The hidden buttons stay in their group, so the stored button sound still passes through
        // them and is written back with the other settings.
        if (p.first == kButtonSoundOn) {
            // The recorder has no button sound to switch; the row stays hidden.
            named(label, kButtonSoundLabel);
            label->hide();
            first->hide();
            second->hide();
        }
    }
    switches->setColumnStretch(3, 1);

    // G-sensor sensitivity: "+" over the left and "-" over the right end of the sliders.
    auto* sensitivity = new QGroupBox(Lang("SENSITIVITY", "G-Sensor Sensitivity"), this);
    auto* sensGrid = new QGridLayout(sensitivity);
    auto* ends = new QHBoxLayout;
    ends->addWidget(new QLabel(QStringLiteral("+"), sensitivity));
    ends->addStretch(1);
    ends->addWidget(new QLabel(QStringLiteral("-"), sensitivity));
    sensGrid->addLayout(ends, 0, 1);
    const char* const axes[3] = {"X", "Y", "Z"};
    const int sliderNumbers[3] = {kSliderX, kSliderY, kSliderZ};
    const int editNumbers[3] = {kEditX, kEditY, kEditZ};
    for (int i = 0; i < 3; ++i) {
        auto* slider = new QSlider(Qt::Horizontal, sensitivity);
        named(slider, sliderNumbers[i]);
        // Done before the signals are connected. A new slider stands at 0, so setting the range 4
        // to 9 moves it to 4 and emits valueChanged; SliderMoved would then reach for sliders this
        // loop has not made yet.
        slider->setRange(kSliderLow[i], kSliderHigh[i]);
        slider->setTickPosition(QSlider::NoTicks);
        slider->setPageStep(1);
        slider->setMinimumWidth(120);
        auto* edit = new QLineEdit(sensitivity);
        named(edit, editNumbers[i]);
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignCenter);
        // Room for three digits plus 12 pixels for the frame and margins.
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(u'0') * 3 + 12);
        sensGrid->addWidget(new QLabel(QString::fromUtf8(axes[i]), sensitivity), i + 1, 0);
        sensGrid->addWidget(slider, i + 1, 1);
        sensGrid->addWidget(edit, i + 1, 2);
        m_sliders[i] = slider;
        m_edits[i] = edit;
        // Slider and edit box drive each other. The circle ends because SliderMoved sets only a
        // text that differs and a slider emits nothing when its value stays the same.
        connect(slider, &QSlider::valueChanged, this, &CSetupDlg::SliderMoved);
        connect(edit, &QLineEdit::textChanged, this,
                [this, n = editNumbers[i]] { EditChanged(n); });
    }
    sensGrid->setColumnStretch(1, 1);

    // Controls of a feature this recorder lacks: made, but never shown.
    auto* gpsLine = new QFrame(this);
    gpsLine->setFrameShape(QFrame::HLine);
    named(gpsLine, kGpsLogLine);
    QWidget* gpsControls[] = {
        named(new QPushButton(this), kGpsLogButton),
        named(new QLabel(QStringLiteral("GPS Log Overwrite"), this), kGpsLogLabel),
        named(new QRadioButton(QStringLiteral("ON"), this), kGpsLogOn),
        named(new QRadioButton(QStringLiteral("OFF"), this), kGpsLogOff),
        gpsLine,
    };
    // Hidden widgets take no room in a layout, so this row stays invisible in the right column.
    auto* gpsRow = new QHBoxLayout;
    for (QWidget* w : gpsControls) {
        gpsRow->addWidget(w);
        w->hide();
    }

    // The buttons; none is a default button, so Enter presses none of them.
    auto* buttons = new QHBoxLayout;
    // The handler parameter is auto because the slots passed in differ in type: most belong to
    // CSetupDlg, while reject is inherited from QDialog.
    const auto addButton = [&](const char* key, const char* text, int number, auto handler) {
        auto* button = new QPushButton(Lang(key, text), this);
        named(button, number);
        buttons->addWidget(button);
        connect(button, &QPushButton::clicked, this, handler);
        return button;
    };
    addButton("TIMESET_BTN", "Time Setting", kTimeSettingButton, &CSetupDlg::OnTimeSetting);
    addButton("FORMAT_BTN", "Flash Format", kFlashFormatButton, &CSetupDlg::OnFlashFormat);
    addButton("FACTORY_BTN", "Factory Setting", kFactoryButton, &CSetupDlg::OnFactorySetting);
    buttons->addStretch(1);
    addButton("APPLY", "Apply", kApplyButton, &CSetupDlg::OnApply);
    // Cancel only closes the dialog. A time setting, format or factory reset done before it has
    // already been written to the card and is not undone.
    addButton("CANCEL", "Cancel", kCancelButton, &CSetupDlg::reject);
    // Push buttons in a QDialog are auto-default from the start, so this has to run after the last
    // one is made. The search also finds the hidden GPS button.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    auto* left = new QVBoxLayout;
    left->addWidget(record);
    left->addLayout(switches);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(sensitivity);
    right->addLayout(gpsRow);
    right->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    auto* whole = new QVBoxLayout(this);
    whole->addLayout(columns);
    whole->addSpacing(6);
    whole->addLayout(buttons);
    // Ties the dialog to the size its layout asks for, so the user cannot resize it.
    whole->setSizeConstraint(QLayout::SetFixedSize);
}

// Translates a stored record into what the controls show. In the list fields -1 means that no
// entry matches the stored value.
CSetupDlg::shown_values CSetupDlg::ValuesOf(const setup_settings& s) {
    shown_values v;
    v.resolution = s.resolution == 0 ? 0 : -1;
    v.quality = IndexFromOne(s.quality, 5);
    v.frameRate = -1;
    for (int i = 0; i < 4; ++i) {
        // A stored 15 gives index 2; a stored 20 matches nothing and leaves -1.
        if (s.frameRate == kFrameRates[i])
            v.frameRate = i;
    }
    v.backup = IndexFromOne(s.backupFile, 7);
    v.x = s.sensitivityX;
    v.y = s.sensitivityY;
    v.z = s.sensitivityZ;
    // Button 0 is ON, so the switch is turned round: any nonzero flag gives 0 and zero gives 1.
    v.eventAlarm = s.eventAlarm ? 0 : 1;
    v.buttonSound = s.buttonSound ? 0 : 1;
    v.audio = s.audioRecording ? 0 : 1;
    // This pair is not turned round, since zero stands for NTSC, the left button, and nonzero for
    // PAL.
    v.video = s.videoStandard ? 1 : 0;
    return v;
}

// Puts the values into the controls without touching m_settings or the card, so it can show a
// state and also take it back.
void CSetupDlg::ShowValues(const shown_values& v) {
    m_resolution->setCurrentIndex(v.resolution);
    m_quality->setCurrentIndex(v.quality);
    m_frameRate->setCurrentIndex(v.frameRate);
    m_backup->setCurrentIndex(v.backup);
    // A stored value outside a slider's range puts the slider at the nearer end.
    m_sliders[0]->setValue(v.x);
    m_sliders[1]->setValue(v.y);
    m_sliders[2]->setValue(v.z);
    // Called directly because setValue emits nothing when the value does not change. A new X
    // slider already stands at 4, and a stored 4 would leave its edit box empty.
    SliderMoved();
    const int pairs[4] = {v.eventAlarm, v.buttonSound, v.audio, v.video};
    for (int i = 0; i < 4; ++i) {
        QButtonGroup* group = m_pairs[i];
        if (pairs[i] < 0) {
            // An exclusive group does not let its checked button be switched off, so the rule is
            // lifted while both are cleared.
            group->setExclusive(false);
            for (QAbstractButton* b : group->buttons())
                b->setChecked(false);
            group->setExclusive(true);
        } else {
            group->button(pairs[i])->setChecked(true);
        }
    }
}

// Takes a snapshot in the same form as ValuesOf, so that ShowValues can restore it. A list without
// a selection or a pair with no button checked reads as -1.
CSetupDlg::shown_values CSetupDlg::ShownValues() const {
    shown_values v;
    v.resolution = m_resolution->currentIndex();
    v.quality = m_quality->currentIndex();
    v.frameRate = m_frameRate->currentIndex();
    v.backup = m_backup->currentIndex();
    v.x = m_sliders[0]->value();
    v.y = m_sliders[1]->value();
    v.z = m_sliders[2]->value();
    v.eventAlarm = m_pairs[0]->checkedId();
    v.buttonSound = m_pairs[1]->checkedId();
    v.audio = m_pairs[2]->checkedId();
    v.video = m_pairs[3]->checkedId();
    return v;
}

// The way back from ValuesOf. It starts from a copy of m_settings and overwrites the fields that
// have controls.
setup_settings CSetupDlg::SettingsFromControls() const {
    const shown_values v = ShownValues();
    setup_settings s = m_settings;  // keeps the reserved value as read
    // A list without a selection is written as a fixed value: resolution 1, quality 5, backup 1. A
    // stored quality of 9 shows an empty list and goes out as 5 unless the user picks an entry.
    s.resolution = v.resolution < 0 ? 1 : static_cast<std::uint8_t>(v.resolution);
    s.quality = v.quality < 0 ? 5 : static_cast<std::uint8_t>(v.quality + 1);
    // Unlike the other lists, an empty selection keeps the rate that was read: 20 stays 20, and
    // only 0 is replaced.
    if (v.frameRate >= 0)
        s.frameRate = static_cast<std::uint8_t>(kFrameRates[v.frameRate]);
    else if (s.frameRate == 0)
        s.frameRate = 30;  // a rate the recorder cannot record at is not written back
    s.backupFile = v.backup < 0 ? 1 : static_cast<std::uint8_t>(v.backup + 1);
    // The sliders have already limited these values, so each fits a byte. A stored X of 0 was
    // shown at the low end and is written as 4.
    s.sensitivityX = static_cast<std::uint8_t>(v.x);
    s.sensitivityY = static_cast<std::uint8_t>(v.y);
    s.sensitivityZ = static_cast<std::uint8_t>(v.z);
    // Nonzero flags come out as exactly 1 here: a stored 7 showed ON and is written as 1.
    s.eventAlarm = v.eventAlarm == 0 ? 1 : 0;
    s.buttonSound = v.buttonSound == 0 ? 1 : 0;
    s.audioRecording = v.audio == 0 ? 1 : 0;
    s.videoStandard = v.video == 1 ? 1 : 0;
    return s;
}

// Refreshes all three edit boxes whichever slider moved, so it needs no sender. X at 6 shows 2,
// and Z at 6 shows 0.
void CSetupDlg::SliderMoved() {
    for (int i = 0; i < 3; ++i) {
        const QString text = QString::number(m_sliders[i]->value() - kSliderLow[i]);
        if (m_edits[i]->text() != text)
            m_edits[i]->setText(text);
    }
}

// Moves the slider to match its edit box. Text that is no number or lies outside 0 to 5 is ignored
// and left standing; a 3 puts Y at 7 and Z at 9.
void CSetupDlg::EditChanged(int number) {
    const int i = number == kEditX ? 0 : number == kEditY ? 1 : 2;
    bool ok = false;
    const int value = m_edits[i]->text().toInt(&ok);
    if (ok && value >= 0 && value <= kSliderHigh[i] - kSliderLow[i])
        m_sliders[i]->setValue(value + kSliderLow[i]);
}

void CSetupDlg::keyPressEvent(QKeyEvent* event) {
    // Enter belongs to the focused control; it never presses one of the dialog's buttons.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The return keeps the key from QDialog::keyPressEvent, which would look for a default
        // button to click.
        event->ignore();
        return;
    }
    // Escape takes this way, and QDialog turns it into reject().
    QDialog::keyPressEvent(event);
}

// Shows an OK/Cancel question and returns the id of the chosen button. The callers go on only with
// IDOK, so every other answer counts as no.
int CSetupDlg::Ask(const char* key, const char* defaultText) {
    return Dialogs().ShowMessageBox(this, Lang(key, defaultText),
                                    Lang("MESSAGE_TITLE", "ZEB Manager"),
                                    MB_OKCANCEL | MB_ICONQUESTION);
}

void CSetupDlg::Tell(const char* key, const char* defaultText, unsigned style) {
    Dialogs().ShowMessageBox(this, Lang(key, defaultText), Lang("MESSAGE_TITLE", "ZEB Manager"),
                             style);
}

// Describes what stands in a file's place on the card, as the path followed by the cause. An empty
// result means that the entry is absent or an ordinary file; callers test for that and otherwise
// put the text into a longer sentence.
QString CSetupDlg::EntryProblem(const QString& path, const card_entry& entry) {
    QString cause;
    switch (entry.kind) {
        case card_entry_kind::absent:
        case card_entry_kind::file:
            return QString();
        case card_entry_kind::link:
            cause = Lang("IS_A_LINK", "is a symbolic link");
            break;
        case card_entry_kind::fifo:
            cause = Lang("IS_A_FIFO", "is a named pipe (FIFO)");
            break;
        case card_entry_kind::folder:
            cause = Lang("IS_A_FOLDER", "is a folder");
            break;
        case card_entry_kind::other:
            cause = Lang("IS_A_DEVICE", "is a device or socket");
            break;
        case card_entry_kind::unreadable:
            // Only this kind uses entry.error, an errno value. strerror answers in the local 8-bit
            // encoding, hence fromLocal8Bit.
            cause = Lang("CANNOT_BE_READ", "cannot be read (%1)")
                        .arg(QString::fromLocal8Bit(std::strerror(entry.error)));
            break;
    }
    return path + u' ' + cause;
}

// Decodes the card's byte path for display, the reverse of encodeName in the constructor.
QString CSetupDlg::PathOf(const char* fileName) const {
    return QFile::decodeName(QByteArray::fromStdString(m_card.PathOf(fileName)));
}

void CSetupDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_shownBefore)
        return;
    // Show events also come when a hidden dialog is shown again; the flag keeps the warning to the
    // first one.
    m_shownBefore = true;
    // Queued, so that the box opens over the dialog once it is on screen.
    if (!EntryProblem(PathOf(kSetupFileName), m_card.settings_entry()).isEmpty())
        QMetaObject::invokeMethod(this, &CSetupDlg::TellSettingsProblem, Qt::QueuedConnection);
}

void CSetupDlg::TellSettingsProblem() {
    // The text is worked out again from the card's entry because the queued call carries no
    // arguments.
    const QString problem = EntryProblem(PathOf(kSetupFileName), m_card.settings_entry());
    Dialogs().ShowMessageBox(
        this,
        Lang("SETUP_FILE_UNUSABLE",
             "The settings cannot be read from the card: %1. The factory settings are shown "
             "instead, and Apply will not replace the file. Remove or rename it on the card, then "
             "close this dialog and press SETUP again.")
            .arg(problem),
        Lang("MESSAGE_TITLE", "ZEB Manager"), MB_OK | MB_ICONWARNING);
}

// Explains a failed write. The clock and plain write errors have their own messages; the other
// results go on to the entry test below, which chooses between a changed card and an unusable
// file. fileName is the file that the failed action meant to write.
void CSetupDlg::TellFailure(card_write_result result, const char* fileName) {
    card_entry entry;
    switch (result) {
        case card_write_result::written:
            return;
        case card_write_result::bad_clock:
            Tell("CLOCK_OUT_OF_RANGE",
                 "The computer's clock is not set to a date between the years 2000 and 2255, so "
                 "the recorder's clock cannot be set from it. Correct the computer's date and "
                 "time, then try again.",
                 MB_OK | MB_ICONWARNING);
            return;
        case card_write_result::failed:
            Tell("WRITE_FAILED",
                 "The file could not be written to the ZEB-Series card. Check that the same card "
                 "is still connected, is not write-protected and has free space, then try again.",
                 MB_OK | MB_ICONWARNING);
            return;
        case card_write_result::unreadable:
            // Takes the whole entry kept by m_card, including the error number that EntryProblem
            // prints.
            entry = m_card.settings_entry();
            break;
        case card_write_result::unusable_path:
            // Looks at the path now, after the failed write. If an ordinary file or nothing stands
            // there by this time, the problem text is empty and the changed-card message is shown.
            entry.kind = EntryKindAt(m_card.PathOf(fileName));
            break;
        case card_write_result::card_changed:
            break;
    }
    const QString problem = EntryProblem(PathOf(fileName), entry);
    // card_changed always ends up here if a default card_entry counts as absent, since that case
    // fills in nothing.
    if (problem.isEmpty()) {
        // The card this dialog read is gone: a card put back is another card to it, so every
        // further action would fail the same way until the dialog is opened anew.
        Tell("CARD_CHANGED",
             "Nothing was written: the ZEB-Series card was removed or exchanged, or its files were "
             "changed, since this dialog opened. Connect the card, close this dialog and press "
             "SETUP again.",
             MB_OK | MB_ICONWARNING);
        return;
    }
    Dialogs().ShowMessageBox(
        this,
        Lang("CARD_FILE_UNUSABLE",
             "Nothing was written: %1. Remove or rename it on the card, then close this dialog and "
             "press SETUP again.")
            .arg(problem),
        Lang("MESSAGE_TITLE", "ZEB Manager"), MB_OK | MB_ICONWARNING);
}

void CSetupDlg::OnApply() {
    // Kept in a local so that m_settings receives exactly what was written, and only once the
    // write has succeeded.
    const setup_settings settings = SettingsFromControls();
    const card_write_result result = m_card.WriteSettings(settings);
    if (result != card_write_result::written) {
        TellFailure(result, kSetupFileName);
        return;
    }
    m_settings = settings;
    // Reached only after a successful write; on a failure the dialog stays open with the user's
    // choices still in the controls.
    accept();
}

void CSetupDlg::OnTimeSetting() {
    // The clock is read when the button is pressed, not when the dialog opened. Settings changed
    // but not yet applied are left alone.
    const card_write_result result = m_card.WriteClock(m_clock());
    if (result != card_write_result::written) {
        TellFailure(result, kClockFileName);
        return;
    }
    Tell("TIMESET_OK", "Date and time were synchronized with your computer's date and time.",
         MB_OK | MB_ICONWARNING);
}

void CSetupDlg::OnFlashFormat() {
    // The question comes before anything touches the card; any answer but OK ends here.
    if (Ask("FORMAT_CONFIRM",
            "Formatting will erase all video data on this recorder. Are you sure to format?") !=
        IDOK)
        return;
    const card_write_result result = m_card.WriteFormat();
    if (result != card_write_result::written) {
        TellFailure(result, kFormatFileName);
        return;
    }
    Tell("FORMAT_OK", "Formatting ZEB\u2026   Please disconnect the device after beep sound.",
         MB_OK);
}

void CSetupDlg::OnFactorySetting() {
    if (Ask("FACTORY_CONFIRM",
            "Restore all settings to the default setting. Are you sure to change?") != IDOK)
        return;
    // Taken before the controls change, so that a failed write can bring back what the user saw,
    // unsaved changes included.
    const shown_values before = ShownValues();
    // The reserved value of the current record is carried over, so the reset changes only the
    // settings proper.
    const setup_settings factory = FactorySettings(m_settings.reserved);
    ShowValues(ValuesOf(factory));
    // Writes the factory record itself rather than reading it back from the controls, which would
    // replace values they cannot show.
    const card_write_result result = m_card.WriteSettings(factory);
    if (result != card_write_result::written) {
        ShowValues(before);
        TellFailure(result, kSetupFileName);
        return;
    }
    // Later writes start from this record. The dialog stays open, and Cancel does not bring the
    // old settings back.
    m_settings = factory;
}

}  // namespace zeb
