#include "export/avi_backup.h"

#include <QDir>
#include <QFileInfo>
#include <exception>

#include "lang/lang_string.h"
#include "export/progress_dlg.h"

namespace zeb {

QString AviFileName(const QString& recordName) {
    const qsizetype dot = recordName.lastIndexOf(u'.');
    return (dot > 0 ? recordName.left(dot) : recordName) + QStringLiteral(".avi");
}

namespace {

// A file of the list that is itself the target (an AVI file listed from the target folder).
bool IsSameFile(const QString& a, const QString& b) {
    const QFileInfo first(a), second(b);
    return second.exists() && first.canonicalFilePath() == second.canonicalFilePath();
}

bool ConvertOne(CProgressDlg& dlg, const avi_file_converter& convert, const QString& source,
                const QString& target, std::string& error) {
    if (IsSameFile(source, target)) {
        error = "it is the record file itself";
        return false;
    }
    const avi_progress progress = [&dlg](uint64_t done, uint64_t total) {
        dlg.PostProgress(WM_PROGRESS_SAVE, done, total);
    };
    try {
        return convert(source.toStdString(), target.toStdString(), progress, error);
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unexpected failure";
    }
    return false;
}

}  // namespace

int AviBackupProc(CProgressDlg& dlg, const avi_file_converter& convert,
                  avi_backup_outcome& outcome) {
    const QString caption =
        GetLangString(QStringLiteral("AVI_CONVERT"), QStringLiteral("AVI Converting..."));
    for (const QString& path : dlg.m_files) {
        const QString name = AviFileName(QFileInfo(path).fileName());
        dlg.PostCaption(QStringLiteral("%1(%2)").arg(caption, name));
        std::string error;
        if (!convert ||
            !ConvertOne(dlg, convert, path, QDir(dlg.m_target_folder).filePath(name), error)) {
            outcome.failedName = name;
            outcome.error = QString::fromStdString(convert ? error : "no converter");
            break;
        }
        ++outcome.converted;
    }
    dlg.PostProgress(WM_PROGRESS_DONE, 0, 0);
    return 0;
}

}  // namespace zeb
