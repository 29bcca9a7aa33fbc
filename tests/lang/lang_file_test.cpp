// The language file shipped beside the program: every key in every language, and the English
// section saying what the built-in defaults say.

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>

#include "lang/lang_string.h"
#include "platform/ini.h"

namespace zeb {
namespace {

struct lang_key {
    const char* key;
    const char* english;
};

// Every key of the program with its built-in default.
const lang_key kKeys[] = {
    {"MESSAGE_TITLE", "ZEB Manager"},
    {"CONTINUOUS", "Continuous"},
    {"SENSOR", "Sensor"},
    {"MANUAL", "Manual"},
    {"UNKNOWN", "Unknown"},
    {"SELECT_FOLDER", "Select Record Folder"},
    {"INVALID_FILE", "Invalid Record File."},
    {"CONNECT_ZEB", "Connect to ZEB-Series Device."},
    {"KM/H", "km/h"},
    {"M/H", "m/h"},
    {"FILE_LIST", "File List"},
    {"DATE", "Date"},
    {"TIME", "Time"},
    {"DESCRIPTION", "Description"},
    {"Ver.X.X.X.X", "Ver. 1. 4. 8. 1"},
    {"AVI_BACKUP", "Data Backup"},
    {"SELECT_RECORDFILE", "Select record file"},
    {"CPDBACKUP", "Backup"},
    {"AVIBACKUP", "AVI Backup"},
    {"CANCEL", "Cancel"},
    {"ALLFILE", "All Files..."},
    {"COPY_FILE", "Copying Files..."},
    // The progress dialog's caption; the conversion's own progress text defaults to the same
    // words without the leading space.
    {"AVI_CONVERT", " AVI Converting..."},
    {"LOADING_GSENSOR", " G-Sensor Value Loading..."},
    {"DEVICE_SETUP", "Device Setup"},
    {"RECORD_OPTION", "Record Options"},
    {"RESOLUTION", "Resolution"},
    {"IMAGE_QUALITY", "Image Quality"},
    {"FRAME_RATE", "Frame Rate"},
    {"SENSITIVITY", "G-Sensor Sensitivity"},
    {"EVENT_ALARM", "Event Alarm"},
    {"BUTTON_SOUND", "Button Sound"},
    {"AUDIO", "Audio"},
    {"AV_OUT", "A/V Out"},
    {"TIMESET_BTN", "Time Setting"},
    {"FORMAT_BTN", "Flash Format"},
    {"FACTORY_BTN", "Factory Setting"},
    {"APPLY", "Apply"},
    {"ON", "ON"},
    {"OFF", "OFF"},
    {"BACKUP_FILE", "Backup File"},
    {"Very Low", "Very Low"},
    {"Low", "Low"},
    {"Normal", "Normal"},
    {"High", "High"},
    {"Very High", "Very High"},
    {"TIMESET_OK", "Date and time were synchronized with your computer's date and time."},
    {"FORMAT_CONFIRM",
     "Formatting will erase all video data on this recorder. Are you sure to format?"},
    {"FORMAT_OK", "Formatting ZEB\xE2\x80\xA6   Please disconnect the device after beep sound."},
    {"FACTORY_CONFIRM", "Restore all settings to the default setting. Are you sure to change?"},
    {"LONGITUDE", "Longitude"},
    {"LATITUDE", "Latitude"},
    {"PRINT_TITLE", "Manager Print Service"},
    {"PRINT_RECORDING_DATE", "- Recording Date"},
    {"PRINT_G_SENSOR", "- G-Sensor"},
    {"PRINT_GPS_SPEED", "- GPS Speed"},
    {"WRITE_FAILED",
     "The file could not be written to the ZEB-Series card. Check that the same card is still "
     "connected, is not write-protected and has free space, then try again."},
    {"CLOCK_OUT_OF_RANGE",
     "The computer's clock is not set to a date between the years 2000 and 2255, so the "
     "recorder's clock cannot be set from it. Correct the computer's date and time, then try "
     "again."},
    // The backup's messages: a missing target folder, the files left out and why, a failed
    // AVI file.
    {"BACKUP_NO_FOLDER", "The backup folder does not exist or is not a folder."},
    {"BACKUP_FAILED", "These files were not backed up:"},
    {"BACKUP_SAME_FILE", "the target is the record file itself"},
    {"BACKUP_READ_ERROR", "cannot be read"},
    {"BACKUP_WRITE_ERROR", "cannot be written"},
    {"BACKUP_VERIFY_ERROR", "the copy differs from the original"},
    {"AVI_ERROR", "Error creating file - AVI."},
    {"CAPTURE_FAILED", "The picture could not be saved."},
    // A record file or folder that cannot be read, and the reason for a file of another kind.
    {"FILE_UNREADABLE", "The record file cannot be read."},
    {"FOLDER_UNREADABLE", "The folder cannot be read."},
    {"NOT_REGULAR_FILE", "not a regular file"},
    // The set-up dialog: why a card file cannot be used (after its path), and what was not done.
    {"IS_A_LINK", "is a symbolic link"},
    {"IS_A_FIFO", "is a named pipe (FIFO)"},
    {"IS_A_FOLDER", "is a folder"},
    {"IS_A_DEVICE", "is a device or socket"},
    {"CANNOT_BE_READ", "cannot be read (%1)"},
    {"SETUP_FILE_UNUSABLE",
     "The settings cannot be read from the card: %1. The factory settings are shown instead, and "
     "Apply will not replace the file. Remove or rename it on the card, then close this dialog "
     "and press SETUP again."},
    {"CARD_FILE_UNUSABLE",
     "Nothing was written: %1. Remove or rename it on the card, then close this dialog and press "
     "SETUP again."},
    {"CARD_CHANGED",
     "Nothing was written: the ZEB-Series card was removed or exchanged, or its files were "
     "changed, since this dialog opened. Connect the card, close this dialog and press SETUP "
     "again."},
    // The trip at a glance: the chart's speed legend, the menu, the summary.
    {"SPEED_CURVE", "Speed"},
    {"MENU_SPEED_CURVE", "Speed curve (S)"},
    {"MENU_NO_EVENTS", "No G-sensor events"},
    {"TRIP_EVENTS", "G-sensor events"},
    {"TRIP_NO_FIX", "No GPS fix in this recording."},
    {"TRIP_DISTANCE", "Distance"},
    {"TRIP_MOVING", "Moving time"},
    {"TRIP_TOP", "Top speed"},
    {"TRIP_AVERAGE", "Average speed"},
    // The clip export: the menu, the dialog and its messages; the folder map.
    {"CLIP_EXPORT", "Export clip"},
    {"CLIP_BURN_IN", "Show date, time, speed and position in the picture"},
    {"CLIP_SAVE_AS", "Save as…"},
    {"CLIP_EXPORT_BUTTON", "Export"},
    {"CLIP_FORMAT", "Format:"},
    {"CLIP_FILE", "File:"},
    {"CLIP_SIZES_DIFFER",
     "The recordings have different picture sizes (%1): they cannot be merged without re-encoding. "
     "Tick \"Show date, time, speed and position in the picture\" to re-encode them at the first "
     "one's size."},
    {"CLIP_SIZES_SCALED",
     "The recordings have different picture sizes (%1): they are scaled to the first one's size."},
    {"CLIP_REPLACE", "%1 already exists. Replace it?"},
    {"CLIP_EXPORTING", "Exporting the clip…"},
    {"CLIP_FAILED", "The clip could not be exported: %1"},
    {"CLIP_WRITTEN", "The clip was written to %1."},
    {"CLIP_NOTHING_OPEN", "No recording is open."},
    {"CLIP_NOT_READABLE", "%1 holds no picture that can be exported."},
    {"CLIP_MERGED", "%1 recordings, merged in play-list order (%2)"},
    {"CLIP_MARKED", "Clip of %1, %2 to %3 (%4 s)"},
    {"CLIP_WHOLE", "The whole recording %1 (%2)"},
    {"MENU_CLIP_START", "Set clip start (I)"},
    {"MENU_CLIP_END", "Set clip end (O)"},
    {"MENU_CLIP_CLEAR", "Clear marks (X)"},
    {"MENU_CLIP_EXPORT", "Export clip… (E)"},
    {"FOLDER_MAP_READING", "Reading the routes of the folder..."},
    {"FOLDER_MAP_NO_ROUTE", "No recording of this folder has a GPS route."},
    {"MENU_FOLDER_MAP", "Every route of the folder on the map (Ctrl+M)"},
};

const QString kFile = QStringLiteral(ZEB_LANG_FILE);
const QString kMissing = QStringLiteral("\x01missing");

TEST(LangFile, EnglishSectionHoldsTheDefaults) {
    for (const auto& k : kKeys) {
        SCOPED_TRACE(k.key);
        const QString key = QString::fromUtf8(k.key);
        EXPECT_EQ(ReadProfileString(u"English"_qs, key, kMissing, kFile),
                  QString::fromUtf8(k.english));
    }
}

TEST(LangFile, EveryLanguageHasEveryKey) {
    const QStringList languages = {u"Korean"_qs, u"German"_qs, u"French"_qs, u"Spanish"_qs,
                                   u"Japanese"_qs};
    for (const QString& language : languages) {
        int translated = 0;
        for (const auto& k : kKeys) {
            SCOPED_TRACE(language.toStdString() + " " + k.key);
            const QString key = QString::fromUtf8(k.key);
            const QString value = GetLangString(language, kFile, key, kMissing);
            EXPECT_NE(value, kMissing);
            EXPECT_FALSE(value.trimmed().isEmpty());
            if (value != QString::fromUtf8(k.english))
                ++translated;
        }
        // Names, units and the version stay as they are; the rest is translated.
        EXPECT_GE(translated, int(std::size(kKeys)) - 10) << language.toStdString();
    }
}

TEST(LangFile, CaptionsKeepTheirLeadingSpaceInEveryLanguage) {
    // The progress dialog's captions start with one space in every language, as the defaults do.
    const QStringList languages = {u"English"_qs, u"Korean"_qs,  u"German"_qs,
                                   u"French"_qs,  u"Spanish"_qs, u"Japanese"_qs};
    for (const QString& language : languages) {
        for (const char* key : {"AVI_CONVERT", "LOADING_GSENSOR"}) {
            SCOPED_TRACE(language.toStdString() + " " + key);
            const QString value = GetLangString(language, kFile, QString::fromUtf8(key), kMissing);
            ASSERT_GE(value.size(), 2);
            EXPECT_EQ(value[0], u' ');
            EXPECT_NE(value[1], u' ');
        }
    }
}

TEST(LangFile, IsUtf8WithoutKeysOutsideTheTable) {
    QFile file(kFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(bytes);
    EXPECT_FALSE(utf8.hasError());
    int lines = 0;
    for (const QString& line : text.split(u'\n')) {
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'['))
            continue;
        const QString key = t.left(t.indexOf(u'='));
        const bool known = std::any_of(std::begin(kKeys), std::end(kKeys),
                                       [&](const lang_key& k) { return key == k.key; });
        EXPECT_TRUE(known) << key.toStdString();
        ++lines;
    }
    EXPECT_EQ(lines, 6 * int(std::size(kKeys)));
}

bool InTable(const std::string& key) {
    return std::any_of(std::begin(kKeys), std::end(kKeys),
                       [&](const lang_key& k) { return key == k.key; });
}

// The keys the sources look up with a built-in default: GetLangString and the files' own
// wrappers (Lang, Text, Tell, Ask) called with a literal key, in any of the string forms in use,
// and a key written beside its default as u"KEY"_qs, u"Default"_qs.
std::set<std::string> KeysInSources() {
    static const QRegularExpression call(
        uR"re(\b(GetLangString|Lang|Text|Tell|Ask)\(\s*(?:u|QStringLiteral\(|QString::fromUtf8\()?)re"
        uR"re("([^"\\]+)"(?:_qs|\))?\s*,)re"_qs);
    // A key and its default handed on together, as a menu's table of entries does.
    static const QRegularExpression pair(uR"re(()u"([A-Z][A-Z0-9_]+)"_qs\s*,\s*u")re"_qs);
    std::set<std::string> keys;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ZEB_SOURCE_DIR)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
            continue;
        QFile file(QString::fromStdString(entry.path().string()));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString s = QString::fromUtf8(file.readAll());
        for (const QRegularExpression* form : {&call, &pair}) {
            for (auto it = form->globalMatch(s); it.hasNext();)
                keys.insert(it.next().captured(2).toStdString());
        }
    }
    return keys;
}

TEST(LangFile, EveryKeyTheSourcesLookUpIsInTheTable) {
    const std::set<std::string> keys = KeysInSources();
    // The scan itself works: keys of four call forms are found.
    for (const char* known :
         {"MESSAGE_TITLE", "IS_A_LINK", "TRIP_DISTANCE", "SPEED_CURVE", "BACKUP_FAILED"})
        EXPECT_EQ(keys.count(known), 1u) << known;
    for (const std::string& key : keys)
        EXPECT_TRUE(InTable(key)) << key << " is looked up but missing from the language file";
}

}  // namespace
}  // namespace zeb
