/*
 * Makes file names for stills and finds a free one: the wanted name is tested first, and numbered
 * variants are built from it and tested in turn only when it is taken.
 */
#include "display/still_file_name.h"

#include <sys/stat.h>
#include <QFile>

namespace zeb {

namespace {

qsizetype FileNameStart(const QString& path) {
    qsizetype slash = path.lastIndexOf(u'/');
#ifdef Q_OS_WIN
    slash = std::max(slash, path.lastIndexOf(u'\\'));
#endif
    // With no separator lastIndexOf gives -1, so the file part starts at 0.
    return slash + 1;
}

}  // namespace

QString StillTimeStamp(const calendar_time& time) {
    return QString::asprintf("%02d%02d%02d%02d%02d%02d", time.year, time.month, time.day, time.hour,
                             time.minute, time.second);
}

QString ProposedStillName(const QString& folder, const calendar_time& time) {
    const QString name = StillTimeStamp(time) + QStringLiteral(".jpg");
    if (folder.isEmpty())
        return name;
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QString NumberedStillName(const QString& name, int number) {
    const qsizetype start = FileNameStart(name);
    const QString folder = name.left(start);
    const QString file = name.mid(start);
    // Searching the file part alone keeps a dot in a folder name from counting.
    const qsizetype dot = file.lastIndexOf(u'.');
    QString left;
    QString extension;
    if (dot < 0) {
        left = file;
    } else {
        // Four characters are cut, as for a three-letter extension, but never any of the part
        // before the last dot.
        left = file.left(std::max(file.size() - 4, dot));
        // For "x.jpeg" dot is 1 and left keeps max(6 - 4, 1) = 2 characters, "x.", so the result
        // has two dots.
        extension = file.mid(dot);
    }
    return folder + left + QString::asprintf("_%03d", number) + extension;
}

bool StillNameTaken(const QString& name) {
    struct stat info {};
    // lstat looks at a link itself, so a missing target does not matter.
    return ::lstat(QFile::encodeName(name).constData(), &info) == 0;
}

QString FreeStillName(const QString& name, const std::function<bool(const QString&)>& taken) {
    if (!taken(name))
        return name;
    for (int n = 0; n < kStillNumberedNames; ++n) {
        QString candidate = NumberedStillName(name, n);
        if (!taken(candidate))
            return candidate;
    }
    return name;
}

}  // namespace zeb
