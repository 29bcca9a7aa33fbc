#pragma once
// The program's command line: `zeb-manager [FOLDER | FILE]`. A folder is listed instead of the
// program's folder; a record file is listed with the rest of its folder and played at once. A
// path that does not exist or is not a record file, an unknown option or a second path is
// reported in one line for standard error, and the program starts with its usual listing.
// Pure apart from looking the path up in the file system.

#include <QString>
#include <QStringList>

namespace zeb {

struct command_line {
    bool help = false;     // --help or -h: print the usage and end
    QString folder;        // the folder to list, with a trailing "/"; empty: the program's
    QString file;          // the record file to play; empty: none
    QStringList problems;  // one line each, for standard error
};

// `arguments` without the program's name (and without the toolkit's own options).
command_line ParseCommandLine(const QStringList& arguments);

// True when the raw arguments ask for the usage (checked before the toolkit starts, so that
// --help works without a display).
bool AsksForHelp(int argc, char** argv);

QString UsageText();

}  // namespace zeb
