#pragma once
// Where the map pane's page comes from: key "MapPageUrl" of section [Settings] in the language
// file "zeb_lang.ini" (the program's only configuration), else the "map.html" shipped beside the
// program.

#include <QString>
#include <QUrl>

namespace zeb {

// The page named by the setting in langFile: a value with a URL scheme (file:, http:, https:)
// is used as it stands, any other value is a file path, a relative one taken from
// programFolder. A missing or empty value, or no language file, gives "map.html" in
// programFolder. Values are cut at 260 characters like every value of the file.
QUrl MapPageUrl(const QString& langFile, const QString& programFolder);

// The same for the application object's language file and the program's own folder.
QUrl MapPageUrl();

}  // namespace zeb
