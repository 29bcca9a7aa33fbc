#include "app/play_list.h"

namespace zeb {

QString NextInPlayList(const QStringList& playList, const QString& current) {
    const qsizetype at = playList.indexOf(current);
    if (at < 0 || at + 1 >= playList.size())
        return QString();
    return playList[at + 1];
}

QString PreviousInPlayList(const QStringList& playList, const QString& current) {
    // Walked from the tail: the first match from that end.
    const qsizetype at = playList.lastIndexOf(current);
    if (at <= 0)
        return QString();
    return playList[at - 1];
}

}  // namespace zeb
