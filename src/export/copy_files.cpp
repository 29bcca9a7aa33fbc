#include "export/copy_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>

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

// The map library, file by file, into `folder`/leaflet/ with its subfolders; files already there
// are kept as the other program files are.
void CopyMapLibrary(const QString& library, const QString& folder,
                    std::vector<backup_failure>& failures) {
    if (library.isEmpty() || !QFileInfo(library).isDir())
        return;
    const QString name = QStringLiteral("leaflet");
    const QDir source(library);
    QDirIterator files(library, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = name + u'/' + source.relativeFilePath(path);
        if (!QDir(folder).mkpath(QFileInfo(relative).path())) {
            failures.push_back({relative, {copy_status::write_failed, EEXIST}});
            continue;
        }
        CopyExtra(path, folder, relative, false, failures);
    }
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
    // The copied viewer shows its map from these, beside it.
    CopyExtra(extras.mapPage, folder, QStringLiteral("map.html"), false, failures);
    CopyMapLibrary(extras.mapLibrary, folder, failures);

    const QString caption =
        GetLangString(QStringLiteral("COPY_FILE"), QStringLiteral("Copying Files..."));
    // The bar follows the bytes, so that one large recording does not sit at its file's share
    // for as long as it takes to copy.
    std::vector<uint64_t> sizes;
    uint64_t total = 0;
    for (const QString& path : dlg.m_files) {
        sizes.push_back(static_cast<uint64_t>(std::max<qint64>(QFileInfo(path).size(), 0)));
        total += sizes.back();
    }
    total = std::max<uint64_t>(total, 1);
    uint64_t before = 0;  // the bytes of the files dealt with
    for (size_t k = 0; k < dlg.m_files.size(); ++k) {
        const QString& path = dlg.m_files[k];
        const QString name = QFileInfo(path).fileName();
        dlg.PostCaption(QStringLiteral("%1(%2)").arg(caption, name));
        dlg.PostProgress(WM_PROGRESS_SAVE, before, total);
        // One report per percent the bar moves, not one per piece copied.
        uint64_t reportedPercent = before * 100 / total;
        const auto progress = [&](int64_t copied) {
            const uint64_t done = std::min(total, before + static_cast<uint64_t>(copied));
            const uint64_t percent = done * 100 / total;
            if (percent != reportedPercent) {
                dlg.PostProgress(WM_PROGRESS_SAVE, done, total);
                reportedPercent = percent;
            }
        };
        const copy_result result = CopyFileSafely(path, InTarget(folder, name),
                                                  overwrite_policy::replace, false, progress);
        if (!result.ok())
            failures.push_back({name, result});
        before = std::min(total, before + sizes[k]);
    }
    dlg.PostProgress(WM_PROGRESS_SAVE, total, total);
    dlg.PostProgress(WM_PROGRESS_DONE, 0, 0);
    return 0;
}

}  // namespace zeb
