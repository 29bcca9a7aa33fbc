#pragma once
// The BACKUP command of the main view: the choice dialog, the folder browser (through the dialog
// seam), then the copy or the AVI conversion on a worker thread under the progress dialog, and one
// message at the end for whatever did not work. User-interface thread only; returns when the
// worker has finished.

#include <QString>
#include <QWidget>
#include <vector>

#include "export/avi_backup.h"
#include "export/copy_files.h"

namespace zeb {

// The main view enables "AVI Backup" with the real conversion:
//     options.aviConverter = RealAviConverter();
struct backup_options {
    program_files program;            // copied beside the recordings by "Backup"
    avi_file_converter aviConverter;  // "AVI Backup"; empty disables the button
};

// The running program's file and the language file beside it (or the application object's).
program_files RunningProgramFiles();

enum class backup_run {
    cancelled,               // the choice dialog or the folder browser was cancelled
    no_folder,               // the chosen target is missing or not a folder: nothing copied
    finished,                // every file was copied or converted
    finished_with_failures,  // some were not; the user was told which
};

// `recordPaths`: the record list's full paths in list order; the choice dialog offers each of
// them and "All Files...".
backup_run RunBackupCommand(QWidget* owner, const std::vector<QString>& recordPaths,
                            const backup_options& options);

}  // namespace zeb
