#pragma once
// The copy worker of the backup: copies the progress dialog's files into its target folder, one
// verified copy at a time (CopyFileSafely), with the program and its language file beside them.

#include <QString>
#include <vector>

#include "export/safe_copy.h"

namespace zeb {

class CProgressDlg;

// A file that was not backed up, and why.
struct backup_failure {
    QString name;  // file name in the target folder
    copy_result result;
};

// The program files copied along with the recordings; an empty path is not copied.
struct program_files {
    QString program;   // the running program; copied as "ZEB_Manager" plus the platform's suffix
    QString langFile;  // the language file; copied under its own name
    QString mapPage = {};     // the map pane's page; copied as "map.html"
    QString mapLibrary = {};  // the folder of the library the page runs on; copied as "leaflet/"
};

// The name the program's copy gets: "ZEB Manager" with its blank made an underscore, plus the
// executable suffix of the platform (none here).
QString ProgramCopyName();

// Worker thread. Copies `extras` (never over files already there; the map library file by file,
// its folders made where missing), then each of dlg.m_files into dlg.m_target_folder under its
// own name, replacing an older copy: sets the caption "Copying Files...(name)" and posts
// WM_PROGRESS_SAVE with the bytes of the files before it and the bytes of all files, then the
// bytes copied as the bar's percent moves; finally WM_PROGRESS_SAVE total, total and
// WM_PROGRESS_DONE. Every file that was not copied (the program and language file only
// when they fail, not when a file of that name or the file itself is already there) is added
// to `failures`, which the caller reads after the dialog's modal run. Returns 0.
int CopyFilesProc(CProgressDlg& dlg, const program_files& extras,
                  std::vector<backup_failure>& failures);

}  // namespace zeb
