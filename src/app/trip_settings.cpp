/*
 * Keeps a few choices as text values in one section of two INI files. Reads ask the fallback file
 * first and the language file second, while writes try them the other way round, so a write that
 * reaches the language file also has to blank any copy left in the fallback. Each write takes the
 * whole file as bytes, lets WithIniValue change one entry and hands the result to the checked
 * writer. The typed getters and setters at the end only translate between those texts and bool,
 * int or path.
 */
#include "app/trip_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStandardPaths>
#include <QStringConverter>
#include <optional>

#include "lang/app_language.h"
#include "lang/ini_file_ex.h"
#include "recfile/safe_write.h"
#include "recfile/trip_events.h"

namespace zeb {

namespace {

const QString kSection = QStringLiteral("Settings");
const QString kSpeedKey = QStringLiteral("SpeedCurve");
const QString kThresholdKey = QStringLiteral("EventThresholdMilliG");
const QString kClipFolderKey = QStringLiteral("ClipFolder");

// A missing file, a missing key and a blank value all give nullopt. WriteSetting relies on this:
// it retires an entry by blanking it, not by removing its line.
std::optional<QString> ValueIn(const QString& file, const QString& key) {
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return std::nullopt;
    const QString v = CINIFileEx(file).GetString(kSection, key, QString()).trimmed();
    if (v.isEmpty())
        return std::nullopt;
    return v;
}

std::optional<QString> Value(const settings_files& files, const QString& key) {
    if (auto v = ValueIn(files.fallback, key))
        return v;
    return ValueIn(files.langFile, key);
}

QByteArray Trimmed(const QByteArray& line) {
    return line.trimmed();
}

bool IsSection(const QByteArray& line) {
    const QByteArray t = Trimmed(line);
    return t.startsWith('[') && t.contains(']');
}

// Text after the bracket is ignored, and so are case and inner spaces. For "[Settings]" the ']' is
// at 9, so mid(1, 8) gives "Settings".
bool IsSectionNamed(const QByteArray& line, const QByteArray& name) {
    const QByteArray t = Trimmed(line);
    return IsSection(line) && t.mid(1, t.indexOf(']') - 1).trimmed().toLower() == name.toLower();
}

// Requiring eq > 0 turns down lines without '=' and lines that start with it. A commented-out
// ";SpeedCurve=1" is no match, so it stays as it is and a live entry is added.
bool IsKey(const QByteArray& line, const QByteArray& key) {
    const QByteArray t = Trimmed(line);
    const qsizetype eq = t.indexOf('=');
    return eq > 0 && !t.startsWith(';') && t.left(eq).trimmed().toLower() == key.toLower();
}

// Writes the file's new bytes through the checked writer; false, the file untouched, on any
// failure.
bool WriteIniValue(const QString& path, const QString& key, const QString& value, bool mayCreate) {
    if (path.isEmpty())
        return false;
    // Stays empty when the file is yet to be created; WithIniValue then yields just the section
    // and its entry.
    QByteArray text;
    const QFileInfo info(path);
    if (info.exists()) {
        if (!info.isFile() || !info.isWritable())
            return false;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        text = f.readAll();
        // Only UTF-8 text is edited; any other encoding would be damaged by a byte edit.
        auto decoder = QStringDecoder(QStringDecoder::Utf8);
        (void)decoder.decode(text);
        // Zero bytes are valid UTF-8, so plain Latin text stored as UTF-16 could pass the decoder;
        // the separate check catches it.
        if (decoder.hasError() || text.contains('\0'))
            return false;
    } else if (!mayCreate || !QDir().mkpath(info.absolutePath())) {
        return false;
    }
    const QByteArray out = WithIniValue(text, kSection.toUtf8(), key.toUtf8(), value.toUtf8());
    safe_writer w;
    if (!w.open(QFile::encodeName(path).toStdString()))
        return false;
    if (!w.write(out.constData(), static_cast<size_t>(out.size())))
        return false;
    return w.commit();
}

bool WriteSetting(const settings_files& files, const QString& key, const QString& value) {
    // With mayCreate false, a missing language file is not created and the value goes to the
    // fallback.
    if (WriteIniValue(files.langFile, key, value, false)) {
        // A value left in the fallback from an earlier, failed write would hide this one.
        if (ValueIn(files.fallback, key))
            WriteIniValue(files.fallback, key, QString(), false);
        return true;
    }
    return WriteIniValue(files.fallback, key, value, true);
}

}  // namespace

settings_files settings_files::Current() {
    // Without a current app_language, langFile stays empty: reads skip it and writes go to the
    // fallback.
    settings_files files;
    const app_language* app = app_language::Current();
    if (app)
        files.langFile = app->langFile();
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    files.fallback = config + QStringLiteral("/zeb-manager/settings.ini");
    return files;
}

QByteArray WithIniValue(const QByteArray& text, const QByteArray& section, const QByteArray& key,
                        const QByteArray& value) {
    // Line ends are stripped below and one kind is put back on every line: CRLF if the text holds
    // any, else LF.
    const QByteArray eol = text.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    QList<QByteArray> lines = text.split('\n');
    const bool endsWithEol = text.isEmpty() || text.endsWith('\n');
    // Splitting "a\n" gives "a" and an empty piece. Dropping that piece keeps each save from
    // adding a blank line.
    if (endsWithEol && !lines.isEmpty())
        lines.removeLast();
    for (QByteArray& l : lines) {
        if (l.endsWith('\r'))
            l.chop(1);
    }
    const QByteArray entry = key + '=' + value;
    qsizetype sectionAt = -1;
    // Where a new entry would go: after the section's last non-blank line. For "[Settings]",
    // "A=1", "", "[Other]" it moves from 1 to 2 and stays there, so the entry lands before the
    // blank line.
    qsizetype insertAt = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (IsSection(lines[i])) {
            // The next header ends the search, so the same key in a later section is left alone.
            if (sectionAt >= 0)
                break;
            if (IsSectionNamed(lines[i], section)) {
                sectionAt = i;
                insertAt = i + 1;
            }
            continue;
        }
        if (sectionAt < 0)
            continue;
        if (IsKey(lines[i], key)) {
            lines[i] = entry;
            // Marks the entry as already in place, so nothing is inserted after the loop.
            insertAt = -1;
            break;
        }
        if (!Trimmed(lines[i]).isEmpty())
            insertAt = i + 1;
    }
    if (sectionAt < 0) {
        if (!lines.isEmpty() && !Trimmed(lines.last()).isEmpty())
            lines.append(QByteArray());
        lines.append('[' + section + ']');
        lines.append(entry);
    } else if (insertAt >= 0) {
        lines.insert(insertAt, entry);
    }
    QByteArray out = lines.join(eol);
    out += eol;
    return out;
}

bool SpeedCurveShown(const settings_files& files) {
    // Only the exact text "0" hides the curve; other text counts as shown.
    return Value(files, kSpeedKey).value_or(QStringLiteral("1")) != QStringLiteral("0");
}

bool SetSpeedCurveShown(const settings_files& files, bool shown) {
    return WriteSetting(files, kSpeedKey, shown ? QStringLiteral("1") : QStringLiteral("0"));
}

int EventThresholdMilliG(const settings_files& files) {
    bool ok = false;
    // A missing value becomes an empty string, which toInt rejects just as it does "1.5" or a
    // number too large for int; each gives the default.
    const int v = Value(files, kThresholdKey).value_or(QString()).toInt(&ok);
    return ok ? v : kDefaultEventThresholdMilliG;
}

QString ClipFolder(const settings_files& files) {
    return Value(files, kClipFolderKey).value_or(QString());
}

bool SetClipFolder(const settings_files& files, const QString& folder) {
    // An empty folder is stored as a blank entry, which reads back as none.
    return WriteSetting(files, kClipFolderKey, folder);
}

}  // namespace zeb
