/*
 * Picks the recorder's card out of MountedVolumes: a volume is judged by its label, or by the last
 * part of its mount path when the label is empty, and the first match ends the search.
 */
#include "device/find_recorder_drive.h"

#include <QDir>
#include <iterator>

#include "platform/volumes.h"

namespace zeb {

namespace {

char16_t AsciiUpper(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// The name of the folder a volume is mounted at: "/media/user/ZEB K2/" gives "ZEB K2".
QString MountFolderName(const QString& rootPath) {
    QString path = QDir::fromNativeSeparators(rootPath);
    // A root of "/" is chopped to nothing; lastIndexOf then gives -1, mid(0) an empty name, and
    // IsRecorderLabel refuses it.
    while (path.endsWith(u'/'))
        path.chop(1);
    return path.mid(path.lastIndexOf(u'/') + 1);
}

}  // namespace

bool IsRecorderLabel(const QString& label) {
    constexpr qsizetype kLength = std::size(kRecorderModelName) - 1;
    // Keeps label[i] in range below; longer labels pass, so "zeb k2 backup" matches.
    if (label.size() < kLength)
        return false;
    for (qsizetype i = 0; i < kLength; ++i) {
        if (AsciiUpper(label[i].unicode()) != AsciiUpper(kRecorderModelName[i]))
            return false;
    }
    return true;
}

std::optional<QString> FindRecorderDrive() {
    for (const volume_info& volume : MountedVolumes()) {
        const QString& name =
            volume.label.isEmpty() ? MountFolderName(volume.rootPath) : volume.label;
        if (IsRecorderLabel(name)) {
            QString root = volume.rootPath;
            if (!root.endsWith(u'/'))
                root += u'/';
            return root;
        }
    }
    return std::nullopt;
}

}  // namespace zeb
