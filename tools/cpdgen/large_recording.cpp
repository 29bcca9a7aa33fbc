// write_large_recording: one encoded minute written again and again.

#include "cpd_generator.h"
#include "recording_writer.h"

namespace zeb::gen {

bool write_large_recording(const std::string& path, int64_t target_bytes, bool large,
                           std::string* error) {
    return write_large_recording(path, target_bytes, large, false, error);
}

bool write_large_recording(const std::string& path, int64_t target_bytes, bool large, bool detail,
                           std::string* error) {
    constexpr int kRate = 30;
    constexpr int kMinuteFrames = 60 * kRate;
    recording_plan plan;  // no groups: they are written one by one below
    group_plan g;
    g.frames = kRate;
    g.frame_rate = kRate;
    g.large = large;
    g.detail = detail;
    recording_writer w(plan, nullptr, kMinuteFrames);
    if (!w.open(path, error)) {
        return false;
    }
    for (int i = 0; w.position() < target_bytes && !w.stopped(); ++i) {
        // Every 60th second the receiver loses its fix for a moment, as real drives do.
        g.gps = i % 60 == 59 ? gps_kind::void_status : gps_kind::valid;
        g.hard_brake = i % 300 == 150;
        w.write_group(i, g);
    }
    return w.finish(error);
}

}  // namespace zeb::gen
