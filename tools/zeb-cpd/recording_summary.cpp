#include "recording_summary.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "recfile/posix_open.h"

namespace zeb::cpd {

namespace {

constexpr int kMaxThreads = 4;

const char* picture_size_name(uint8_t flag) {
    return flag == 0 ? "640x480" : "1280x1024";
}

// Counts what one stretch of a walk visits; stretches of the same walk add up in file order.
class summary_builder {
  public:
    explicit summary_builder(int64_t file_size) : m_file_size(file_size) {}

    void add(const walked_record& r) {
        switch (r.kind) {
            case record_kind::index:
                add_index(r.index);
                break;
            case record_kind::frame:
                add_frame(r);
                break;
            case record_kind::sound:
                ++m_s.sound_seconds;
                break;
            case record_kind::skipped:
                add_skip(r);
                break;
        }
    }

    // Adds the stretch that follows this one. A stretch of the walk begins with a usable index
    // record, so the skips of two stretches never join.
    void absorb(const summary_builder& later) {
        m_s.groups += later.m_s.groups;
        m_s.video_frames += later.m_s.video_frames;
        m_s.key_frames += later.m_s.key_frames;
        m_s.sound_seconds += later.m_s.sound_seconds;
        m_s.damaged_records += later.m_s.damaged_records;
        m_s.skipped_bytes += later.m_s.skipped_bytes;
        m_s.skipped_stretches += later.m_s.skipped_stretches;
        m_s.frame_rates.insert(later.m_s.frame_rates.begin(), later.m_s.frame_rates.end());
        m_s.picture_sizes.insert(later.m_s.picture_sizes.begin(), later.m_s.picture_sizes.end());
        m_s.has_gps = m_s.has_gps || later.m_s.has_gps;
        for (trip_fix f : later.m_s.fixes) {
            f.group += m_s.groups - later.m_s.groups;  // numbered from this stretch's start
            m_s.fixes.push_back(f);
        }
        if (!m_have_start) {
            m_have_start = later.m_have_start;
            m_start_ms = later.m_start_ms;
        }
        m_end_ms = std::max(m_end_ms, later.m_end_ms);
        m_rate = later.m_rate;
    }

    void finish_into(recording_summary& out) const {
        out.groups = m_s.groups;
        out.video_frames = m_s.video_frames;
        out.key_frames = m_s.key_frames;
        out.sound_seconds = m_s.sound_seconds;
        out.damaged_records = m_s.damaged_records;
        out.skipped_bytes = m_s.skipped_bytes;
        out.skipped_stretches = m_s.skipped_stretches;
        out.frame_rates = m_s.frame_rates;
        out.picture_sizes = m_s.picture_sizes;
        out.has_gps = m_s.has_gps;
        out.fixes = m_s.fixes;
        out.duration_ms = m_have_start && m_end_ms > m_start_ms ? m_end_ms - m_start_ms : 0;
    }

  private:
    void add_skip(const walked_record& r) {
        if (!r.damaged && !r.garbage) {
            return;  // padding
        }
        // Garbage right after a damaged record (the rest of a rate-0 group) is that damage.
        const bool joined = r.offset == m_skip_end;
        m_s.damaged_records += r.damaged || !joined ? 1 : 0;
        m_s.skipped_stretches += joined ? 0 : 1;
        m_s.skipped_bytes += std::max<int64_t>(std::min(r.next_offset, m_file_size) - r.offset, 0);
        m_skip_end = r.next_offset;
    }
    void add_index(const index_header& h) {
        ++m_s.groups;
        m_s.frame_rates.insert(h.frame_rate);
        m_s.picture_sizes.insert(picture_size_name(h.picture_size_flag));
        m_s.has_gps = m_s.has_gps || h.gps_text[0] != '\0';
        if (trip_fix f; trip_fix_of(h, m_s.groups, f)) {
            m_s.fixes.push_back(f);
        }
        m_rate = h.frame_rate;
        if (!m_have_start) {
            m_have_start = true;
            m_start_ms = h.timestamp;
        }
    }
    void add_frame(const walked_record& r) {
        ++m_s.video_frames;
        m_s.key_frames += r.frame.key ? 1 : 0;
        if (r.frame_in_group >= 0 && m_rate > 0) {
            m_end_ms = std::max(m_end_ms, r.timestamp + 1000 / m_rate);
        }
    }

    recording_summary m_s;  // counts only
    int64_t m_file_size;
    int64_t m_skip_end = -1;  // where the latest damage skip ended
    int m_rate = 0;
    bool m_have_start = false;
    int64_t m_start_ms = 0;  // timestamp of the first usable index record
    // Latest end of a timed frame; only frames count, so that stretches combine by max.
    int64_t m_end_ms = 0;
};

// What a stretch's walk reads at a time: large sequential reads, and only this much of the
// file in memory per stretch however large the file is.
constexpr size_t kStretchRead = size_t(4) << 20;

// One stretch of the walk: from its start up to the offset where the next stretch begins, read
// front to back through a buffer of its own.
struct stretch {
    stretch(const FileIO& file, int64_t size, int64_t start, int64_t stop)
        : input(file, nullptr, 0, kStretchRead, size),
          walker(input, size, {}),
          builder(size),
          stop(stop) {
        input.set_sequential(true);
        walker.restart_at(start);
    }
    void run() {
        walked_record rec;
        while (walker.offset() < stop && walker.next(rec)) {
            builder.add(rec);
        }
    }
    // Whether the walk of this stretch reached exactly the next stretch's start.
    bool met_next() const { return walker.end() == walk_end::none && walker.offset() == stop; }

    file_input input;
    record_walker walker;
    summary_builder builder;
    int64_t stop;
};

bool usable_index_at(const FileIO& file, int64_t size, int64_t offset) {
    uint8_t head[16];
    return offset + kIndexHeaderSize <= size &&
           file.read_at(offset, head, sizeof head) == sizeof head &&
           read_le32(head) == kMarkerIndex && head[14] != 0;
}

// Stretch starts: 0, then for each further split the first usable index record on a sector
// boundary at or after it. A walk arriving at such a record is in the same state whatever came
// before it, so a stretch may start there with a fresh walker.
std::vector<int64_t> stretch_starts(const FileIO& file, int64_t size, int count) {
    std::vector<int64_t> starts = {0};
    for (int i = 1; i < count; ++i) {
        int64_t from = size / count * i / kSectorSize * kSectorSize;
        int64_t until = size / count * (i + 1);
        from = std::max(from, starts.back() + kSectorSize);
        for (int64_t at = from; at < until && at < size; at += kSectorSize) {
            if (usable_index_at(file, size, at)) {
                starts.push_back(at);
                break;
            }
        }
    }
    return starts;
}

int thread_count(const summary_options& options, int64_t size) {
    int wanted = options.threads > 0
                     ? options.threads
                     : std::min<int>(kMaxThreads, int(std::thread::hardware_concurrency()));
    int64_t by_size = size / std::max<int64_t>(options.min_stretch_bytes, kSectorSize);
    return int(std::clamp<int64_t>(std::min<int64_t>(wanted, by_size), 1, 64));
}

void walk_stretches(const FileIO& file, recording_summary& out, const summary_options& options) {
    const int64_t size = out.file_size;
    std::vector<int64_t> starts = stretch_starts(file, size, thread_count(options, size));
    std::vector<std::unique_ptr<stretch>> parts;
    for (size_t i = 0; i < starts.size(); ++i) {
        int64_t stop = i + 1 < starts.size() ? starts[i + 1] : std::numeric_limits<int64_t>::max();
        parts.push_back(std::make_unique<stretch>(file, size, starts[i], stop));
    }
    std::vector<std::thread> threads;
    for (size_t i = 1; i < parts.size(); ++i) {
        try {
            threads.emplace_back([p = parts[i].get()] { p->run(); });
        } catch (const std::system_error&) {
            parts[i]->run();  // no thread to spare: walk it here
        }
    }
    parts[0]->run();
    for (std::thread& t : threads) {
        t.join();
    }

    // Join the stretches in file order. A stretch whose walk ended, or jumped over the next
    // start (a start found inside a payload), goes on alone to the end and the rest is dropped.
    summary_builder total(size);
    for (auto& part : parts) {
        bool last = part.get() == parts.back().get();
        if (!last && !part->met_next()) {
            part->stop = std::numeric_limits<int64_t>::max();
            part->run();
        }
        total.absorb(part->builder);
        if (last || !part->met_next()) {
            out.end = part->walker.end();
            out.end_offset = part->walker.end_offset();
            break;
        }
    }
    total.finish_into(out);
}

}  // namespace

bool summarise_recording(const std::string& path, recording_summary& out, std::string& error,
                         const summary_options& options) {
    FileIO file;
    errno = 0;
    if (!file.open(path)) {
        error = open_failure_text(errno);
        return false;
    }
    out = recording_summary{};
    out.file_size = file.size();
    out.first = locate_first_index(file, out.file_size);
    // A file where the first search found nothing holds no group: it is not searched again.
    if (out.first.offset >= 0)
        out.last = locate_last_index(file, out.file_size);
    walk_stretches(file, out, options);
    return true;
}

}  // namespace zeb::cpd
