#pragma once
// The worker of "AVI Backup": one AVI file per record file, through a converter that is handed in,
// so the conversion itself needs no toolkit and can be replaced in tests.

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace zeb {

class CProgressDlg;

// Reports how far one conversion is: bytes of the record file handled so far and its size.
using avi_progress = std::function<void(uint64_t done, uint64_t total)>;

// Converts the record file `source` into the AVI file `target` (absolute UTF-8 paths), calling
// `progress` as it goes, on the calling (worker) thread. True when `target` is complete. On
// failure: false and a short reason in `error`; `target` must then be unchanged (an older file of
// that name intact, no partial file left).
using avi_file_converter = std::function<bool(const std::string& source, const std::string& target,
                                              const avi_progress& progress, std::string& error)>;

// The real conversion, for backup_options::aviConverter: the recording becomes `target` through
// exporting::convert_recording_to_avi (progress passed on), then, when the recording has a GPS
// fix, its track is written beside it as a GPX file (`target` with ".gpx" for its extension). A
// failure of either leaves that file as it was before and names it in `error`. `stop`, when
// given, is looked at as the conversion goes: raised, it ends the conversion and nothing is put
// in place. The flag must outlive the converter.
avi_file_converter RealAviConverter(const std::atomic<bool>* stop = nullptr);

// The AVI file's name for a record file name: its extension replaced by "avi".
QString AviFileName(const QString& recordName);

struct avi_backup_outcome {
    int converted = 0;   // files converted before the end or the first failure
    QString failedName;  // the AVI file that failed; empty when none did
    QString error;       // the converter's reason
    bool failed() const { return !failedName.isEmpty(); }
};

// Worker thread. For each of dlg.m_files in order: sets the caption "AVI Converting...(name.avi)"
// and converts it into dlg.m_target_folder, posting the converter's progress as
// WM_PROGRESS_SAVE. The first failure ends the run (later files are not converted). Posts
// WM_PROGRESS_DONE at the end. Returns 0.
int AviBackupProc(CProgressDlg& dlg, const avi_file_converter& convert,
                  avi_backup_outcome& outcome);

}  // namespace zeb
