#pragma once
// The window's own choices for the trip views, kept in [Settings] of the language file as the
// map page's URL is: "SpeedCurve" (1 shown, 0 hidden; shown when missing) and
// "EventThresholdMilliG" (the G-sensor events' threshold; kDefaultEventThresholdMilliG when
// missing or not a number) and "ClipFolder" (where "Export clip…" last wrote; empty when none).
//
// Writing: the language file is edited in place through the checked writer (a temporary file
// beside it, renamed over it), the rest of its bytes kept as they were. When it cannot be
// written (missing, read-only, its folder read-only, not UTF-8 text) the choice goes to the
// fallback file instead, $XDG_CONFIG_HOME/zeb-manager/settings.ini (~/.config when unset), which
// is read before the language file. User-interface thread; no state kept.

#include <QByteArray>
#include <QString>

namespace zeb {

struct settings_files {
    QString langFile;  // may be empty
    QString fallback;  // may be empty: nowhere else to write

    // The running program's language file and the fallback above.
    static settings_files Current();
};

bool SpeedCurveShown(const settings_files& files);
// False when neither file could be written.
bool SetSpeedCurveShown(const settings_files& files, bool shown);
int EventThresholdMilliG(const settings_files& files);
QString ClipFolder(const settings_files& files);
bool SetClipFolder(const settings_files& files, const QString& folder);

// `text` (an INI file's bytes) with key=value set in [section]: an existing line of the key
// replaced, else a line added at the end of the section, else the section added at the end.
QByteArray WithIniValue(const QByteArray& text, const QByteArray& section, const QByteArray& key,
                        const QByteArray& value);

}  // namespace zeb
