/*
 * Turns the page setting of a language file into a URL the web view can load, falling back to the
 * shipped page. The overload without arguments only supplies the running program's language file
 * and folder.
 */
#include "views/map_page_url.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "lang/app_language.h"
#include "lang/ini_file_ex.h"
#include "platform/data_files.h"

namespace zeb {

namespace {

// A single letter before the colon is a drive (C:/maps/map.html), not a scheme.
bool HasScheme(const QUrl& url) {
    return url.isValid() && url.scheme().size() > 1;
}

}  // namespace

QUrl MapPageUrl(const QString& langFile, const QString& programFolder) {
    const QDir folder(programFolder);
    QString value;
    if (!langFile.isEmpty()) {
        value = CINIFileEx(langFile)
                    .GetString(QStringLiteral("Settings"), QStringLiteral("MapPageUrl"), QString())
                    .trimmed();
    }
    if (value.isEmpty()) {
        return QUrl::fromLocalFile(
            QFileInfo(FindDataFileIn(QStringLiteral("map.html"), programFolder,
                                     InstalledDataFolder(programFolder)))
                .absoluteFilePath());
    }
    const QUrl url(value);
    if (HasScheme(url)) {
        return url;
    }
    // An absolute path ignores the folder; with programFolder /opt/zeb, the value
    // "maps/../map.html" gives /opt/zeb/map.html.
    return QUrl::fromLocalFile(QDir::cleanPath(folder.absoluteFilePath(value)));
}

QUrl MapPageUrl() {
    const app_language* app = app_language::Current();
    // Without an application object the empty name skips reading the file, so the shipped page is
    // used.
    return MapPageUrl(app ? app->langFile() : QString(), QCoreApplication::applicationDirPath());
}

}  // namespace zeb
