#pragma once
// Where the program finds its run-time files (the language file, the map page and its
// script): beside the program first, as in a build folder or an unpacked copy, then in the
// data folder of an installation (share/zeb-manager next to the program's bin folder).

#include <QString>

namespace zeb {

// The path of the run-time file `name` (relative, e.g. "zeb_lang.ini" or "leaflet/leaflet.js").
// When the file exists in neither place the path beside the program is given, so that
// messages name the place a user would look first.
QString FindDataFile(const QString& name);

// The same with the two places given, for tests.
QString FindDataFileIn(const QString& name, const QString& programFolder,
                       const QString& dataFolder);

// The installed data folder seen from the program's folder.
QString InstalledDataFolder(const QString& programFolder);

}  // namespace zeb
