/*
 * Takes a backup from the user's choice to a result code, in strict order: the choice dialog, the
 * folder browser, the folder check, then one worker run under the progress dialog. The progress
 * dialog object carries the file list and target folder to the worker, and both are set before
 * DoModal starts it. Failures come back through a local variable that the worker's lambda captures
 * by reference, and it is read only after DoModal returns. The result becomes at most one message
 * box and one backup_run value.
 */
#include "export/backup_command.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "export/backup_dlg.h"
#include "export/progress_dlg.h"
#include "lang/app_language.h"
#include "lang/lang_string.h"
#include "platform/data_files.h"
#include "platform/dialogs.h"
#include "recfile/safe_write.h"

namespace zeb {

namespace {

QString Text(const char* key, const char* defaultText) {
    return GetLangString(QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

void Tell(QWidget* owner, const QString& text) {
    Dialogs().ShowMessageBox(owner, text, Text("MESSAGE_TITLE", "ZEB Manager"),
                             MB_OK | MB_ICONWARNING);
}

// A nonzero error code adds the system's own description in brackets after the status text.
// Statuses without a case of their own read as a write error.
QString Reason(const copy_result& result) {
    QString reason;
    switch (result.status) {
        case copy_status::same_file:
            reason = Text("BACKUP_SAME_FILE", "the target is the record file itself");
            break;
        case copy_status::read_failed:
            reason = Text("BACKUP_READ_ERROR", "cannot be read");
            break;
        case copy_status::verify_failed:
            reason = Text("BACKUP_VERIFY_ERROR", "the copy differs from the original");
            break;
        case copy_status::unusable_target:
            // In the system's words, as the reasons of other failures are.
            reason = Text("BACKUP_WRITE_ERROR", "cannot be written") +
                     QStringLiteral(" (%1)").arg(QString::fromStdString(
                         safe_writer::reason_text(safe_writer::not_regular_file)));
            break;
        default:
            reason = Text("BACKUP_WRITE_ERROR", "cannot be written");
            break;
    }
    if (result.error != 0)
        reason += QStringLiteral(" (%1)").arg(qt_error_string(result.error));
    return reason;
}

QString FailureText(const std::vector<backup_failure>& failures) {
    QStringList lines{Text("BACKUP_FAILED", "These files were not backed up:")};
    for (const backup_failure& f : failures)
        lines << QStringLiteral("%1: %2").arg(f.name, Reason(f.result));
    return lines.join(u'\n');
}

// A relative path is refused even if it exists, because it would be resolved against the process's
// working directory.
bool IsFolder(const QString& path) {
    const QFileInfo info(path);
    return !path.isEmpty() && info.isAbsolute() && info.isDir();
}

}  // namespace

program_files RunningProgramFiles() {
    program_files files;
    files.program = QCoreApplication::applicationFilePath();
    const app_language* app = app_language::Current();
    // The language file the application object has loaded wins; without an object or a file name,
    // the path falls back to zeb_lang.ini in the program's folder.
    files.langFile =
        app && !app->langFile().isEmpty()
            ? app->langFile()
            : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("zeb_lang.ini"));
    files.mapPage = FindDataFile(QStringLiteral("map.html"));
    files.mapLibrary = QFileInfo(FindDataFile(QStringLiteral("leaflet/leaflet.js"))).path();
    return files;
}

backup_run RunBackupCommand(QWidget* owner, const std::vector<QString>& recordPaths,
                            const backup_options& options) {
    CBackupDlg choice(owner, recordPaths, static_cast<bool>(options.aviConverter));
    if (choice.exec() != QDialog::Accepted)
        return backup_run::cancelled;

    const auto folder =
        Dialogs().BrowseForFolder(owner, Text("SELECT_FOLDER", "Select Record Folder"));
    if (!folder)
        return backup_run::cancelled;
    if (!IsFolder(*folder)) {
        Tell(owner,
             Text("BACKUP_NO_FOLDER", "The backup folder does not exist or is not a folder.") +
                 u'\n' + *folder);
        return backup_run::no_folder;
    }

    CProgressDlg progress(CProgressDlg::kModeExport, owner);
    // An empty selected path stands for all files, so the full list is passed on in its original
    // order.
    if (!choice.m_selected_path.isEmpty())
        progress.m_files = {choice.m_selected_path};
    else
        progress.m_files = recordPaths;
    progress.m_target_folder = QDir::cleanPath(*folder);

    if (choice.m_avi == 1) {
        // Must outlive DoModal, since the lambda holds a reference to it. Unlike the copy branch,
        // which lists each failed file, this outcome names a single file and its error.
        avi_backup_outcome outcome;
        progress.DoModal(
            [&](CProgressDlg& dlg) { AviBackupProc(dlg, options.aviConverter, outcome); });
        if (!outcome.failed())
            return backup_run::finished;
        Tell(owner, Text("AVI_ERROR", "Error creating file - AVI.") + u'\n' +
                        QStringLiteral("%1: %2").arg(outcome.failedName, outcome.error));
        return backup_run::finished_with_failures;
    }

    std::vector<backup_failure> failures;
    progress.DoModal([&](CProgressDlg& dlg) { CopyFilesProc(dlg, options.program, failures); });
    if (failures.empty())
        return backup_run::finished;
    Tell(owner, FailureText(failures));
    return backup_run::finished_with_failures;
}

}  // namespace zeb
