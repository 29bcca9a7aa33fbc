/*
 * Works out what an export covers and how it is described. ReadRecordingSpan reduces a recording
 * to its time span and picture size; MakeClipJob combines those spans with the marks and the play
 * list into a clip_job, and the remaining functions turn times and paths into names and texts.
 * ClipJobPaths comes first in a caller's order: its list says which recordings to read, and
 * MakeClipJob expects the spans in that same order. Times are in milliseconds here, while the
 * job's range is in microseconds.
 */
#include "app/clip_job.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "lang/lang_string.h"
#include "recfile/file_io.h"
#include "recfile/index_locator.h"

namespace zeb {

namespace {

// A negative offset is treated as "no record found". A short read gives nothing as well, so
// parse_index_header is handed only a completely filled buffer.
std::optional<index_header> HeaderAt(const FileIO& file, int64_t offset) {
    if (offset < 0)
        return std::nullopt;
    uint8_t bytes[kIndexHeaderSize];
    if (file.read_at(offset, bytes, kIndexHeaderSize) != kIndexHeaderSize)
        return std::nullopt;
    return parse_index_header(bytes);
}

// The file system's own encoding, which FileName reverses with decodeName.
std::string Native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString FileName(const std::string& path) {
    return QFileInfo(QFile::decodeName(path.c_str())).fileName();
}

QString SizeText(const recording_span& s) {
    return u"%1 x %2"_qs.arg(s.width).arg(s.height);
}

// "1:05", "1:02:03", or with tenths "0:10.5" when asked.
QString ClockText(int64_t ms, bool tenths) {
    // Both parts are cut, not rounded: 10590 ms gives "0:10.5". An hour part appears from 3600 s
    // on, so 3723000 ms gives "1:02:03".
    const int64_t s = ms / 1000;
    QString text =
        s >= 3600
            ? QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                                static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60))
            : QString::asprintf("%lld:%02lld", static_cast<long long>(s / 60),
                                static_cast<long long>(s % 60));
    if (tenths)
        text += QString::asprintf(".%lld", static_cast<long long>(ms / 100 % 10));
    return text;
}

}  // namespace

std::optional<recording_span> ReadRecordingSpan(const std::string& path) {
    FileIO file;
    if (!file.open(path))
        return std::nullopt;
    const int64_t size = file.size();
    const std::optional<index_header> first = HeaderAt(file, locate_first_index(file, size).offset);
    const std::optional<index_header> last = HeaderAt(file, locate_last_index(file, size).offset);
    if (!first || !last)
        return std::nullopt;
    recording_span span;
    span.first_ms = first->timestamp;
    // Asks for the time one picture beyond the last group's length, so that the last picture's own
    // duration is counted. The max keeps the length from going negative when the last record's
    // clock is behind the first's.
    span.end_ms = std::max<int64_t>(
        span.first_ms, frame_timestamp(last->timestamp, last->group_length + 1, last->frame_rate));
    span.date_time = first->date_time;
    span.width = first->picture_size_flag == 0 ? 640 : 1280;
    span.height = first->picture_size_flag == 0 ? 480 : 1024;
    return span;
}

namespace {

// Used by both ClipJobPaths and MakeClipJob, so the two agree on the case. A single mark is enough
// to rule out merging, since marks belong to the current recording alone.
bool Merges(const QString& current, const QStringList& playList, const clip_marks& marks) {
    return !marks.any() && playList.size() > 1 && playList.contains(current);
}

}  // namespace

QStringList ClipJobPaths(const QString& current, const QStringList& playList,
                         const clip_marks& marks) {
    if (current.isEmpty())
        return {};
    return Merges(current, playList, marks) ? playList : QStringList{current};
}

clip_job MakeClipJob(const QString& current, const QStringList& playList, const clip_marks& marks,
                     const std::vector<std::optional<recording_span>>& read) {
    clip_job job;
    if (current.isEmpty()) {
        job.problem = GetLangString(u"CLIP_NOTHING_OPEN"_qs, u"No recording is open."_qs);
        return job;
    }
    const bool merge = Merges(current, playList, marks);
    const QStringList paths = ClipJobPaths(current, playList, marks);
    std::vector<recording_span> spans;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString& path = paths[i];
        job.files.push_back(Native(path));
        // A list shorter than the paths counts as unreadable recordings and is not read past its
        // end.
        const std::optional<recording_span> span =
            size_t(i) < read.size() ? read[size_t(i)] : std::nullopt;
        // One unreadable recording stops the whole job. `files` is then only partly filled, so
        // `problem` has to be looked at first.
        if (!span) {
            job.problem = GetLangString(u"CLIP_NOT_READABLE"_qs,
                                        u"%1 holds no picture that can be exported."_qs)
                              .arg(QFileInfo(path).fileName());
            return job;
        }
        spans.push_back(*span);
    }
    job.date_time = spans.front().date_time;
    for (const recording_span& s : spans)
        job.length_ms += s.length_ms();
    if (merge) {
        job.kind = clip_job_kind::merged;
        // Each size is listed once, in order of first appearance, so the first one named is that
        // of the first recording.
        QStringList sizes;
        for (const recording_span& s : spans) {
            if (!sizes.contains(SizeText(s)))
                sizes << SizeText(s);
        }
        if (sizes.size() > 1)
            job.sizesDiffer = sizes.join(u", "_qs);
        return job;
    }
    if (!marks.any())
        return job;
    job.kind = clip_job_kind::marked;
    const recording_span& s = spans.front();
    // Marks are on the recording's clock, the range counts from its first timestamp. With first_ms
    // 5000 and marks at 15000 and 25000, the range is 10000000 to 20000000 us and the length 10000
    // ms. A missing mark falls back to that end of the recording.
    job.range = marks.Range(s.first_ms);
    const int64_t from = marks.start() ? marks.start()->time_ms : s.first_ms;
    const int64_t to = marks.end() ? marks.end()->time_ms : s.end_ms;
    job.length_ms = std::max<int64_t>(0, to - from);
    if (marks.start())
        job.date_time = marks.start()->date_time;
    return job;
}

QString ProposedClipName(const calendar_time& t, int64_t length_ms, exporting::clip_format format) {
    // 10499 ms gives 10 and 10500 ms gives 11; 400 ms would round to 0 and is raised to 1.
    const long long seconds = std::max<long long>(1, std::llround(double(length_ms) / 1000.0));
    return QString::asprintf("%04d%02d%02d-%02d%02d%02d_%llds", t.year, t.month, t.day, t.hour,
                             t.minute, t.second, seconds) +
           (format == exporting::clip_format::mp4 ? u".mp4"_qs : u".mkv"_qs);
}

QString WithClipExtension(const QString& path, exporting::clip_format format) {
    const QString extension = format == exporting::clip_format::mp4 ? u".mp4"_qs : u".mkv"_qs;
    for (const QString& known : {u".mp4"_qs, u".mkv"_qs}) {
        if (path.endsWith(known, Qt::CaseInsensitive))
            return path.left(path.size() - known.size()) + extension;
    }
    return path + extension;
}

QString ClipJobText(const clip_job& job) {
    const QString name = job.files.empty() ? QString() : FileName(job.files.front());
    switch (job.kind) {
        case clip_job_kind::merged:
            return GetLangString(u"CLIP_MERGED"_qs,
                                 u"%1 recordings, merged in play-list order (%2)"_qs)
                .arg(job.files.size())
                .arg(ClockText(job.length_ms, false));
        case clip_job_kind::marked: {
            const int64_t from = job.range.from_us / 1000;
            // Taken from the length, because range.to_us keeps its default when there is no end
            // mark.
            const int64_t to = from + job.length_ms;
            return GetLangString(u"CLIP_MARKED"_qs, u"Clip of %1, %2 to %3 (%4 s)"_qs)
                .arg(name, ClockText(from, true), ClockText(to, true))
                .arg(QString::number(double(job.length_ms) / 1000.0, 'f', 1));
        }
        case clip_job_kind::whole:
            break;
    }
    return GetLangString(u"CLIP_WHOLE"_qs, u"The whole recording %1 (%2)"_qs)
        .arg(name, ClockText(job.length_ms, false));
}

}  // namespace zeb
