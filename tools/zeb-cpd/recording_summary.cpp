#include "recording_summary.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <signal.h>
#include <unistd.h>

#include "recfile/mapped_file.h"

namespace zeb::cpd {

namespace {

const char* picture_size_name(uint8_t flag) {
    return flag == 0 ? "640x480" : "1280x1024";
}

class summary_builder {
  public:
    explicit summary_builder(recording_summary& s) : m_s(s) {}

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
                m_s.damaged_records += r.damaged ? 1 : 0;
                break;
        }
    }
    void finish() {
        m_s.duration_ms = m_have_start && m_end_ms > m_start_ms ? m_end_ms - m_start_ms : 0;
    }

  private:
    void add_index(const index_header& h) {
        ++m_s.groups;
        m_s.frame_rates.insert(h.frame_rate);
        m_s.picture_sizes.insert(picture_size_name(h.picture_size_flag));
        m_s.has_gps = m_s.has_gps || h.gps_text[0] != '\0';
        m_rate = h.frame_rate;
        if (!m_have_start) {
            m_have_start = true;
            m_start_ms = h.timestamp;
            m_end_ms = h.timestamp;
        }
    }
    void add_frame(const walked_record& r) {
        ++m_s.video_frames;
        m_s.key_frames += r.frame.key ? 1 : 0;
        if (r.frame_in_group >= 0 && m_rate > 0) {
            m_end_ms = std::max(m_end_ms, r.timestamp + 1000 / m_rate);
        }
    }

    recording_summary& m_s;
    int m_rate = 0;
    bool m_have_start = false;
    int64_t m_start_ms = 0;
    int64_t m_end_ms = 0;
};

void walk(record_walker& walker, recording_summary& out) {
    summary_builder builder(out);
    walked_record rec;
    while (walker.next(rec)) {
        builder.add(rec);
    }
    builder.finish();
    out.end = walker.end();
    out.end_offset = walker.end_offset();
}

extern "C" void on_sigbus(int) {
    static const char kMessage[] =
        "zeb-cpd: the file shrank or could not be read while it was being walked\n";
    ssize_t ignored = ::write(2, kMessage, sizeof kMessage - 1);
    (void)ignored;
    _exit(1);
}

// While alive, a vanished page of the mapping ends the program with a message instead of a
// crash.
class sigbus_guard {
  public:
    sigbus_guard() {
        struct sigaction sa = {};
        sa.sa_handler = on_sigbus;
        sigemptyset(&sa.sa_mask);
        m_installed = sigaction(SIGBUS, &sa, &m_previous) == 0;
    }
    ~sigbus_guard() {
        if (m_installed) {
            sigaction(SIGBUS, &m_previous, nullptr);
        }
    }
    sigbus_guard(const sigbus_guard&) = delete;
    sigbus_guard& operator=(const sigbus_guard&) = delete;

  private:
    struct sigaction m_previous = {};
    bool m_installed = false;
};

}  // namespace

bool summarise_recording(const std::string& path, recording_summary& out, std::string& error) {
    FileIO file;
    errno = 0;
    if (!file.open(path)) {
        error = errno != 0 ? std::strerror(errno) : "cannot open";
        return false;
    }
    out = recording_summary{};
    out.file_size = file.size();
    out.first = locate_first_index(file, out.file_size);
    out.last = locate_last_index(file, out.file_size);

    // The walk maps the file when it can, so that only header pages are touched; a file that
    // cannot be mapped (a pipe, a device) is walked through FileIO, seeking over payloads.
    mapped_file mapped;
    if (mapped.open(path) && mapped.size() == out.file_size) {
        sigbus_guard guard;
        record_walker walker(mapped.data(), mapped.size(), false);
        walk(walker, out);
    } else {
        record_walker walker(file, out.file_size, false);
        walk(walker, out);
    }
    return true;
}

}  // namespace zeb::cpd
