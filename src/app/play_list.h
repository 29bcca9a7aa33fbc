#pragma once
// The play list's neighbours of the file being played: the entry after (or before) the first
// entry exactly equal to the current file. Pure, no state.

#include <QString>
#include <QStringList>

namespace zeb {

// The empty text when the list is empty, the current file is not in it, or it is the last
// (first) entry.
QString NextInPlayList(const QStringList& playList, const QString& current);
QString PreviousInPlayList(const QStringList& playList, const QString& current);

}  // namespace zeb
