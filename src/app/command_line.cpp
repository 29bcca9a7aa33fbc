/*
 * Sorts the program's arguments into a help flag, one folder or record file, and problem lines.
 * ParseCommandLine does not stop at a bad argument: it adds a line to problems and reads on, and
 * the paths stay empty if none was accepted. AsksForHelp makes the help check alone, on the raw
 * argv, so it needs no Qt object.
 */
#include "app/command_line.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>

#include "app/record_list.h"
#include "device/find_recorder_drive.h"

namespace zeb {

namespace {

bool IsHelp(const QString& argument) {
    return argument == u"--help" || argument == u"-h";
}

// Both must hold: the suffix, in either case, and a name that SplitRecordName can take apart.
bool IsRecordFile(const QFileInfo& info) {
    return info.fileName().endsWith(u".cpd", Qt::CaseInsensitive) &&
           SplitRecordName(info.fileName()).has_value();
}

QString WithSeparator(const QString& folder) {
    // The root folder already ends with a slash, so "/" stays "/" while "/media/card" becomes
    // "/media/card/".
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

}  // namespace

bool AsksForHelp(int argc, char** argv) {
    // Starts at 1 because argv[0] is the program's name.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
}

command_line ParseCommandLine(const QStringList& arguments) {
    command_line result;
    bool pathSeen = false;
    for (const QString& argument : arguments) {
        if (IsHelp(argument)) {
            result.help = true;
            continue;
        }
        // A lone "-" is not taken as an option; it goes on to be looked up as a path.
        if (argument.startsWith(u'-') && argument.size() > 1) {
            result.problems << u"zeb-manager: unknown option %1 (see --help)"_qs.arg(argument);
            continue;
        }
        if (pathSeen) {
            result.problems << u"zeb-manager: %1: only one folder or file is taken"_qs.arg(
                argument);
            continue;
        }
        // Set before the path is checked, so a bad first path still uses up the one place: for
        // `missing /media/card` both arguments are reported and folder stays empty.
        pathSeen = true;
        const QFileInfo info(argument);
        if (!info.exists()) {
            result.problems << u"zeb-manager: %1: no such file or folder"_qs.arg(argument);
        } else if (info.isDir()) {
            result.folder = WithSeparator(QDir::cleanPath(info.absoluteFilePath()));
        } else if (!IsRecordFile(info)) {
            result.problems << u"zeb-manager: %1: not a record file"_qs.arg(argument);
        } else {
            result.file = QDir::cleanPath(info.absoluteFilePath());
            result.folder = WithSeparator(info.absolutePath());
        }
    }
    return result;
}

QString UsageText() {
    // A single arg() replaces every %1, so both places show the same model name.
    return (u"Usage: zeb-manager [FOLDER | FILE]\n"
            u"\n"
            u"Lists the recordings of FOLDER (by default the program's own folder). Given a\n"
            u"record FILE, lists the recordings of its folder and plays FILE at once.\n"
            u"\n"
            u"SETUP writes the recorder's settings and commands onto its card. The card is the\n"
            u"first mounted volume, in the order of the mount folders, whose label begins\n"
            u"with \"%1\" (letters in either case); a volume without a label counts when\n"
            u"the name of the folder it is mounted at begins so (/media/USER/%1).\n"
            u"\n"
            u"Keys: Space plays or pauses, Left and Right step, Home goes to the first picture;\n"
            u"N and P go to the next and previous G-sensor event, S hides or shows the speed\n"
            u"curve; I and O set the clip's start and end at the picture on show, X clears\n"
            u"them, E exports the clip (without marks the whole recording, or the play list\n"
            u"merged). The right-click menu of the video window offers the same.\n"
            u"\n"
            u"  -h, --help   show this help and exit\n"_qs)
        .arg(QString::fromUtf16(kRecorderModelName));
}

}  // namespace zeb
