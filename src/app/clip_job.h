#pragma once
// What "Export clip…" writes from the window, decided before its dialog opens: the marked clip
// of the recording opened for playing; without marks, the play list merged in its order when it
// holds several recordings, else the whole recording. With it, the texts the dialog shows: what
// is exported, how long it lasts, the proposed file name, and whether the recordings' picture
// sizes keep them from being merged without re-encoding.
//
// Reading: each recording's first and last index records only (recfile/index_locator.h), a few
// small reads at its ends. Thread: any; no state.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/clip_marks.h"
#include "export/clip_export.h"

namespace zeb {

// A recording's ends as its first and last usable index records give them.
struct recording_span {
    int64_t first_ms = 0;       // the first group's timestamp, where the clip time line starts
    int64_t end_ms = 0;         // the end of the last group's pictures
    calendar_time date_time;    // of the first group
    int width = 0, height = 0;  // of the first group's pictures
    int64_t length_ms() const { return end_ms - first_ms; }
};
// Nothing when the file cannot be read or holds no usable index record.
std::optional<recording_span> ReadRecordingSpan(const std::string& path);

enum class clip_job_kind { marked, whole, merged };

struct clip_job {
    clip_job_kind kind = clip_job_kind::whole;
    std::vector<std::string> files;  // in the order they are merged
    exporting::clip_range range;
    calendar_time date_time;  // of the clip's start: the proposed name's date and time
    int64_t length_ms = 0;    // of the range (whole: the recordings' lengths added up)
    // The picture sizes of the recordings differ ("640 x 480, 1280 x 1024"): a copy cannot
    // merge them. Empty otherwise.
    QString sizesDiffer;
    // Why nothing can be exported (no recording open, a file not readable); empty when it can.
    QString problem;
};

// The recordings a job exports, in order: the play list when it is merged (no marks, and the
// current recording in a play list of several), else the current recording (none: empty).
// `current`: the recording opened for playing (empty: none); `playList`: the play list, in
// order; `marks`: the current recording's.
QStringList ClipJobPaths(const QString& current, const QStringList& playList,
                         const clip_marks& marks);

// The same arguments, and `spans`: ReadRecordingSpan of each of ClipJobPaths, in order (they
// search the files, so a caller on the user-interface thread reads them on a worker).
clip_job MakeClipJob(const QString& current, const QStringList& playList, const clip_marks& marks,
                     const std::vector<std::optional<recording_span>>& spans);

// "20250614-083012_10s.mp4": the date and time, then the length rounded to whole seconds (at
// least 1), then ".mp4" or ".mkv".
QString ProposedClipName(const calendar_time& start, int64_t length_ms,
                         exporting::clip_format format);
// `path` with its ".mp4" or ".mkv" (any case) replaced by that of `format`; any other
// ending is kept and the extension added.
QString WithClipExtension(const QString& path, exporting::clip_format format);

// What the dialog says the job is: "Clip of C_250614-083005.cpd, 0:10 to 0:20 (10 s)", "The
// whole recording C_250614-083005.cpd (1:00)", "3 recordings, merged in play-list order (3:00)".
QString ClipJobText(const clip_job& job);

}  // namespace zeb
