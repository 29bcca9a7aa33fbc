/*
 * Runs a list of record files through a converter and reports to a progress dialog by posted
 * messages. AviBackupProc takes the files in order, derives each target name and calls ConvertOne,
 * which turns refusals and exceptions into an error text. The converter from RealAviConverter
 * makes the AVI first and the GPX track after it.
 */
#include "export/avi_backup.h"

#include <QDir>
#include <QFileInfo>
#include <exception>

#include "export/avi_convert.h"
#include "export/gpx_export.h"
#include "export/progress_dlg.h"
#include "lang/lang_string.h"

namespace zeb {

QString AviFileName(const QString& recordName) {
    // Only a dot after the first character counts: "a.b.cpd" gives "a.b.avi", while ".cpd" gives
    // ".cpd.avi".
    const qsizetype dot = recordName.lastIndexOf(u'.');
    return (dot > 0 ? recordName.left(dot) : recordName) + QStringLiteral(".avi");
}

namespace {

// `path` with its extension (after the last '.' of the file name) replaced by `ext`.
std::string WithExtension(const std::string& path, const char* ext) {
    // A dot before the last slash belongs to a folder: "/a.b/rec" becomes "/a.b/rec.gpx", not
    // "/a.gpx".
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + ext;
    return path.substr(0, dot) + ext;
}

bool ConvertWithTrack(const std::string& source, const std::string& target,
                      const avi_progress& progress, std::string& error,
                      const std::atomic<bool>* stop) {
    exporting::avi_convert_options options;
    options.stop = stop;
    // Wrapped only when set, because calling an empty std::function throws. The lambda may hold a
    // reference, as it is used only while this call runs.
    if (progress) {
        options.progress = [&progress](int64_t done, int64_t total) {
            progress(uint64_t(done), uint64_t(total));
        };
    }
    const exporting::avi_convert_result avi =
        exporting::convert_recording_to_avi(source, target, options);
    if (!avi.ok()) {
        error = avi.message;
        return false;
    }
    exporting::gpx_options track;
    track.durable = options.writer.durable;
    track.only_with_fix = true;
    const exporting::gpx_export_result gpx =
        exporting::export_gpx(source, WithExtension(target, ".gpx"), track);
    if (!gpx.ok()) {
        error = gpx.message;
        return false;
    }
    return true;
}

// A file of the list that is itself the target (an AVI file listed from the target folder).
bool IsSameFile(const QString& a, const QString& b) {
    const QFileInfo first(a), second(b);
    // canonicalFilePath is empty for a missing file, so without the exists test two missing files
    // would count as the same one. Links to one file compare equal.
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
    // An exception becomes an ordinary failure here; otherwise it would leave AviBackupProc before
    // the final WM_PROGRESS_DONE.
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

avi_file_converter RealAviConverter(const std::atomic<bool>* stop) {
    return [stop](const std::string& source, const std::string& target,
                  const avi_progress& progress, std::string& error) {
        return ConvertWithTrack(source, target, progress, error, stop);
    };
}

// Adds to outcome without resetting it, so the caller passes a fresh one.
int AviBackupProc(CProgressDlg& dlg, const avi_file_converter& convert,
                  avi_backup_outcome& outcome) {
    const QString caption =
        GetLangString(QStringLiteral("AVI_CONVERT"), QStringLiteral("AVI Converting..."));
    for (const QString& path : dlg.m_files) {
        const QString name = AviFileName(QFileInfo(path).fileName());
        dlg.PostCaption(QStringLiteral("%1(%2)").arg(caption, name));
        std::string error;
        // The converter is tested before it is called, and only when there is a file: an empty
        // list succeeds without one.
        if (!convert ||
            !ConvertOne(dlg, convert, path, QDir(dlg.m_target_folder).filePath(name), error)) {
            outcome.failedName = name;
            outcome.error = QString::fromStdString(convert ? error : "no converter");
            break;
        }
        ++outcome.converted;
    }
    // Reached after a failure as well, so the dialog hears of the end in both cases.
    dlg.PostProgress(WM_PROGRESS_DONE, 0, 0);
    return 0;
}

}  // namespace zeb
