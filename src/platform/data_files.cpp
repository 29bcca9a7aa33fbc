/*
 * Builds the two candidate paths of a run-time file and picks one by testing which exists.
 */
#include "platform/data_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef ZEB_DATA_DIR_FROM_BIN
// Relative to the program's folder, and a build may define its own: from /opt/zeb/bin it leads to
// /opt/zeb/share/zeb-manager.
#define ZEB_DATA_DIR_FROM_BIN "../share/zeb-manager"
#endif

namespace zeb {

QString InstalledDataFolder(const QString& programFolder) {
    return QDir::cleanPath(QDir(programFolder).filePath(QStringLiteral(ZEB_DATA_DIR_FROM_BIN)));
}

QString FindDataFileIn(const QString& name, const QString& programFolder,
                       const QString& dataFolder) {
    // A file beside the program wins even when an installed one exists too.
    const QString beside = QDir(programFolder).filePath(name);
    if (QFileInfo::exists(beside)) {
        return beside;
    }
    const QString installed = QDir(dataFolder).filePath(name);
    return QFileInfo::exists(installed) ? installed : beside;
}

QString FindDataFile(const QString& name) {
    const QString programFolder = QCoreApplication::applicationDirPath();
    return FindDataFileIn(name, programFolder, InstalledDataFolder(programFolder));
}

}  // namespace zeb
