#include "export/recording_walk.h"

#include "export/output_file.h"
#include "recfile/posix_open.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace zeb::exporting {

namespace {

constexpr int64_t kProgressStep = 256 << 10;
// Whole sectors, larger than the largest record (header + the largest accepted payload).
constexpr int64_t kWindowSize = int64_t(8) << 20;
static_assert(kWindowSize % kSectorSize == 0 && kWindowSize > kReadBufferSize + 2 * kSectorSize);
// What is read at a time while records fit: small enough to stay in the processor's cache until
// the sink has used it (the AVI writer writes the payloads out from the window).
constexpr int64_t kStepSize = int64_t(1024) << 10;
static_assert(kStepSize % kSectorSize == 0 && kStepSize <= kWindowSize);
// What a headers-only walk reads at a time: a record's header, and the headers of the small
// records after it.
constexpr size_t kHeaderRead = 4096;
static_assert(kHeaderRead >= size_t(kIndexHeaderSize));

// A group's own fix: its text alone, without the values of earlier groups.
bool text_gives_fix(const char* text) {
    gps_values own;
    own.latitude = -9;
    own.longitude = -9;
    parse_gps_text(text, own);
    return own.latitude != -9 && own.longitude != -9;
}

}  // namespace

bool recording_walk::open(const std::string& path) {
    if (!m_file.open(path)) {
        return false;
    }
    m_size = m_file.size();
    m_windows[0].clear();
    m_windows[1].clear();
    m_window_index = 0;
    return true;
}

void recording_walk::close() {
    m_file.close();
    for (std::vector<uint8_t>& w : m_windows) {
        w = {};
    }
}

bool recording_walk::fill_window(int64_t offset, int64_t bytes) {
    m_window_start = offset / kSectorSize * kSectorSize;
    m_window_index = (m_window_index + 1) % m_window_count;
    std::vector<uint8_t>& window = m_windows[m_window_index];
    window.resize(kWindowSize);
    m_window_full = bytes >= kWindowSize;
    int64_t want = std::min<int64_t>(std::min(bytes, kWindowSize),
                                     std::max<int64_t>(m_size - m_window_start, 0));
    uint32_t got = 0;
    if (want > 0 && m_file.seek(0, m_window_start)) {
        got = m_file.read(window.data(), uint32_t(want));
    }
    m_window_size = got;
    // A short read (the file shrank, or a read error) is the end of the data, as for the reader.
    m_window_at_end = m_window_start + got >= m_size || int64_t(got) < want;
    return got > 0;
}

namespace {

// What the walk holds between records: the group, the frame count and the group-length rule.
class record_delivery {
  public:
    explicit record_delivery(walk_sink& sink) : m_sink(sink) {}
    // Hands r to the sink; payload: its payload or sound bytes, or null when not read.
    bool deliver(const walked_record& r, const uint8_t* payload) {
        if (r.kind == record_kind::index) {
            m_group.index = r.index;
            parse_gps_text(r.index.gps_text, m_group.values);
            m_group.has_fix = text_gives_fix(r.index.gps_text);
            ++m_group.number;
            m_frames_since_key = 0;
            return m_sink.on_group(m_group);
        }
        if (r.kind == record_kind::frame) {
            walk_frame f;
            f.record = &r;
            f.payload = payload;
            f.payload_size = r.frame.payload_size;
            if (r.frame_in_group >= 0) {
                f.group = &m_group;
                f.number = ++m_frame_number;
                if (r.frame.key) {
                    m_frames_since_key = 0;
                }
                f.kept = m_frames_since_key <= m_group.index.group_length;
                if (m_frames_since_key < UINT32_MAX) {
                    ++m_frames_since_key;
                }
            }
            return m_sink.on_frame(f);
        }
        if (r.kind == record_kind::sound) {
            return m_sink.on_sound(r, payload);
        }
        return true;
    }

  private:
    walk_sink& m_sink;
    walk_group m_group;
    uint32_t m_frames_since_key = 0;
    int64_t m_frame_number = 0;
};

// Progress about every kProgressStep bytes, and the stop flag, after each record.
class walk_watch {
  public:
    explicit walk_watch(const walk_controls& controls, int64_t size)
        : m_controls(controls), m_size(size) {}
    // False once the walk is to stop.
    bool after(const walked_record& r) {
        if (m_controls.progress && r.next_offset - m_reported >= kProgressStep) {
            m_reported = r.next_offset;
            m_controls.progress(std::min(r.next_offset, m_size), m_size);
        }
        return m_controls.stop == nullptr || !m_controls.stop->load(std::memory_order_relaxed);
    }
    // The end of a walk that went as far as it could: the sink lets go, the progress is full.
    walk_outcome finish(walk_outcome outcome, walk_sink& sink) const {
        if (outcome == walk_outcome::done && !sink.on_window_release()) {
            outcome = walk_outcome::sink_failed;
        }
        if (outcome == walk_outcome::done && m_controls.progress) {
            m_controls.progress(m_size, m_size);
        }
        return outcome;
    }

  private:
    const walk_controls& m_controls;
    int64_t m_size;
    int64_t m_reported = -kProgressStep;
};

}  // namespace

walk_outcome recording_walk::run(walk_sink& sink, const walk_controls& controls) {
    if (m_headers_only) {
        return run_headers(sink, controls);
    }
    record_delivery delivery(sink);
    walk_watch watch(controls, m_size);
    walk_outcome outcome = walk_outcome::done;
    m_end = walk_end::file_end;
    if (!fill_window(0, kStepSize)) {
        if (controls.progress) {
            controls.progress(m_size, m_size);
        }
        return outcome;
    }
    // One walk over the whole file, shown one window at a time: offsets are the file's, and a
    // record that leaves the window ends the walk there until the next window holds it.
    memory_input input(m_windows[m_window_index].data(), m_window_size, m_window_start);
    walk_options options;
    options.read_payloads = true;  // in place: the payload must lie inside the window
    record_walker walker(input, m_size, options);
    walked_record r;
    for (;;) {
        if (!walker.next(r)) {
            const int64_t reached =
                walker.end() == walk_end::cut ? walker.end_offset() : walker.offset();
            // A record that does not fit in a step gets the whole window; one that does not fit
            // in the whole window is where the data ends, as for the reader.
            const bool stalled = reached / kSectorSize * kSectorSize <= m_window_start;
            if (m_window_at_end || (stalled && m_window_full) || reached >= m_size) {
                m_end = walker.end();
                break;
            }
            if (!sink.on_window_release()) {
                outcome = walk_outcome::sink_failed;
                break;
            }
            if (!fill_window(reached, stalled ? kWindowSize : kStepSize)) {
                m_end = walk_end::cut;
                break;
            }
            input.reset(m_windows[m_window_index].data(), m_window_size, m_window_start);
            walker.resume_at(reached);
            continue;
        }
        if (!delivery.deliver(r, walker.payload_bytes().data())) {
            outcome = walk_outcome::sink_failed;
            break;
        }
        if (!watch.after(r)) {
            outcome = walk_outcome::stopped;
            break;
        }
    }
    return watch.finish(outcome, sink);
}

walk_outcome recording_walk::run_headers(walk_sink& sink, const walk_controls& controls) {
    record_delivery delivery(sink);
    walk_watch watch(controls, m_size);
    // Each record's header is one small read from the page cache; the kernel's read-ahead,
    // told that the file streams, keeps the reads from the medium large and sequential.
    m_file.advise(read_pattern::streaming);
    file_input input(m_file, nullptr, 0, kHeaderRead, m_size);
    record_walker walker(input, m_size, walk_options{});
    walked_record r;
    walk_outcome outcome = walk_outcome::done;
    while (walker.next(r)) {
        if (!delivery.deliver(r, nullptr)) {
            outcome = walk_outcome::sink_failed;
            break;
        }
        if (!watch.after(r)) {
            outcome = walk_outcome::stopped;
            break;
        }
    }
    m_end = outcome == walk_outcome::done ? walker.end() : walk_end::none;
    return watch.finish(outcome, sink);
}

bool open_for_export(recording_walk& walk, const std::string& record_path,
                     const std::string& out_path, export_result& result) {
    if (names_same_file(record_path, out_path)) {
        result.status = export_status::same_file;
        result.message = "will not replace the recording itself: " + out_path;
        return false;
    }
    if (!walk.open(record_path)) {
        result.status = export_status::cannot_read;
        result.message = "cannot read " + record_path + ": " + open_failure_text(errno);
        return false;
    }
    return true;
}

}  // namespace zeb::exporting
