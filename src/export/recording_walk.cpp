#include "export/recording_walk.h"

#include <algorithm>
#include <cstdint>

namespace zeb::exporting {

namespace {

constexpr int64_t kProgressStep = 256 << 10;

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
    return true;
}

walk_outcome recording_walk::run(walk_sink& sink, bool read_payloads,
                                 const walk_controls& controls) {
    m_file.seek(0, 0);
    record_walker walker(m_file, m_size, read_payloads);
    walk_group group;
    bool in_group = false;
    uint32_t frames_since_key = 0;
    int64_t frame_number = 0;
    int64_t reported = -kProgressStep;
    walked_record r;
    walk_outcome outcome = walk_outcome::done;
    while (walker.next(r)) {
        bool ok = true;
        if (r.kind == record_kind::index) {
            group.index = r.index;
            parse_gps_text(r.index.gps_text, group.values);
            group.has_fix = text_gives_fix(r.index.gps_text);
            ++group.number;
            in_group = true;
            frames_since_key = 0;
            ok = sink.on_group(group);
        } else if (r.kind == record_kind::frame) {
            walk_frame f;
            f.record = &r;
            f.payload = &walker.payload();
            if (in_group && r.frame_in_group >= 0) {
                f.group = &group;
                f.number = ++frame_number;
                if (r.frame.key) {
                    frames_since_key = 0;
                }
                f.kept = frames_since_key <= group.index.group_length;
                if (frames_since_key < UINT32_MAX) {
                    ++frames_since_key;
                }
            }
            ok = sink.on_frame(f);
        } else if (r.kind == record_kind::sound) {
            ok = sink.on_sound(r, walker.payload());
        } else if (r.damaged && r.damaged_kind == record_kind::index) {
            in_group = false;  // the frames after a rate-0 index record have no group
        }
        if (!ok) {
            outcome = walk_outcome::sink_failed;
            break;
        }
        if (controls.progress && r.next_offset - reported >= kProgressStep) {
            reported = r.next_offset;
            controls.progress(std::min(r.next_offset, m_size), m_size);
        }
        if (controls.stop != nullptr && controls.stop->load(std::memory_order_relaxed)) {
            outcome = walk_outcome::stopped;
            break;
        }
    }
    m_end = walker.end();
    if (outcome == walk_outcome::done && controls.progress) {
        controls.progress(m_size, m_size);
    }
    return outcome;
}

}  // namespace zeb::exporting
