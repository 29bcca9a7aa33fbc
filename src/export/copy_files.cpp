#include "export/copy_files.h"

#include <QDir>
#include <QFileInfo>

#include "export/progress_dlg.h"
#include "lang/lang_string.h"

namespace zeb {

namespace {

QString InTarget(const QString& folder, const QString& name) {
    return QDir(folder).filePath(name);
}

void CopyExtra(const QString& source, const QString& folder, const QString& name, bool executable,
               std::vector<backup_failure>& failures) {
    if (source.isEmpty())
        return;
    const copy_result result =
        CopyFileSafely(source, InTarget(folder, name), overwrite_policy::keep_existing, executable);
    // Already there (kept, or the very file when the target is the program's folder): fine.
    if (!result.ok() && result.status != copy_status::kept_existing &&
        result.status != copy_status::same_file)
        failures.push_back({name, result});
}

}  // namespace

QString ProgramCopyName() {
    QString name = QStringLiteral("ZEB Manager");
    name.replace(u' ', u'_');
#ifdef Q_OS_WIN
    name += QStringLiteral(".exe");
#endif
    return name;
}

int CopyFilesProc(CProgressDlg& dlg, const program_files& extras,
                  std::vector<backup_failure>& failures) {
    const QString folder = dlg.m_target_folder;
    CopyExtra(extras.program, folder, ProgramCopyName(), true, failures);
    CopyExtra(extras.langFile, folder, QFileInfo(extras.langFile).fileName(), false, failures);

    const QString caption =
        GetLangString(QStringLiteral("COPY_FILE"), QStringLiteral("Copying Files..."));
    const uint64_t count = dlg.m_files.size();
    for (uint64_t k = 1; k <= count; ++k) {
        const QString& path = dlg.m_files[k - 1];
        const QString name = QFileInfo(path).fileName();
        dlg.PostCaption(QStringLiteral("%1(%2)").arg(caption, name));
        dlg.PostProgress(WM_PROGRESS_SAVE, k, count);
        const copy_result result =
            CopyFileSafely(path, InTarget(folder, name), overwrite_policy::replace);
        if (!result.ok())
            failures.push_back({name, result});
    }
    dlg.PostProgress(WM_PROGRESS_DONE, 0, 0);
    return 0;
}

}  // namespace zeb
