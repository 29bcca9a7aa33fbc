/*
 * Checks a recording plan and drives recording_writer through it in file order: open, garbage at
 * the start, the groups, garbage at the end, a dangling index record, finish. The helpers count
 * frames, name files and build plans of equal groups.
 */
#include "cpd_generator.h"

#include <cstdio>

#include "recording_writer.h"

namespace zeb::gen {

int recording_manifest::total_frames() const {
    int n = 0;
    for (const group_info& g : groups) {
        n += int(g.frames.size());
    }
    return n;
}

bool write_recording(const std::string& path, const recording_plan& plan,
                     recording_manifest* manifest, std::string* error) {
    // All groups are checked before the writer exists, so a refused plan never gets as far as
    // opening the file.
    for (const group_plan& g : plan.groups) {
        // The group length and frame rate are single bytes of the index record.
        if (g.frames < 0 || g.frames > 256 || g.frame_rate < 0 || g.frame_rate > 255) {
            if (error != nullptr) {
                *error = "a group needs 0 to 256 frames and a frame rate of 0 to 255";
            }
            return false;
        }
    }
    recording_writer w(plan, manifest);
    if (!w.open(path, error)) {
        return false;
    }
    const damage_plan& d = plan.damage;
    if (d.garbage_first_sector) {
        w.write_garbage_sector();
    }
    for (size_t i = 0; i < plan.groups.size() && !w.stopped(); ++i) {
        w.write_group(int(i), plan.groups[i]);
        if (int(i) == d.garbage_after_group) {
            w.write_garbage_sector();
        }
    }
    for (int i = 0; i < d.trailing_garbage_sectors && !w.stopped(); ++i) {
        w.write_garbage_sector();
    }
    if (d.dangling_index_at_end) {
        w.write_dangling_index();
    }
    return w.finish(error);
}

std::string recorder_file_name(char kind, const calendar_time& start) {
    // Any kind other than 'S' and 'P' is named as continuous. The remainders keep every part at
    // two digits: 2025-06-14 08:30:05 gives C_250614-083005.cpd.
    const char* type = kind == 'S' ? "EVTs" : kind == 'P' ? "EVTp" : "C";
    char name[64];
    std::snprintf(name, sizeof name, "%s_%02u%02u%02u-%02u%02u%02u.cpd", type,
                  unsigned(start.year % 100), unsigned(start.month % 100),
                  unsigned(start.day % 100), unsigned(start.hour % 100),
                  unsigned(start.minute % 100), unsigned(start.second % 100));
    return name;
}

recording_plan simple_plan(int groups, int frames, int frame_rate, bool large) {
    recording_plan plan;
    group_plan g;
    g.frames = frames;
    g.frame_rate = frame_rate;
    g.large = large;
    // A negative count cast to size_t would ask for a huge vector, so it gives an empty plan.
    plan.groups.assign(size_t(groups > 0 ? groups : 0), g);
    return plan;
}

}  // namespace zeb::gen
