/*
 * Collects a recording's GPS fixes and G-sensor series in one walk and writes fix times as text.
 * read_track_for_export first makes sure the output is not the recording, then calls
 * read_trip_track, which runs a trip_sink over the file. The sink appends straight to the caller's
 * trip_track.
 */
#include "export/trip_track.h"

#include "export/output_file.h"
#include "export/recording_walk.h"
#include "export/text_format.h"

namespace zeb::exporting {

std::string fix_time_text(const trip_fix& f) {
    if (f.time_kind == fix_time_kind::none) {
        return {};
    }
    std::string text = date_text(f.time) + "T" + time_text(f.time);
    if (f.time_kind == fix_time_kind::utc) {
        if (f.time.milliseconds != 0) {
            // Adding 1000 keeps the leading zeros: 7 becomes "1007", and dropping the first digit
            // leaves "007". This needs milliseconds below 1000.
            const std::string ms = std::to_string(1000 + f.time.milliseconds);
            text += "." + ms.substr(1);
        }
        text += "Z";
    }
    return text;
}

namespace {

// Gathers the fixes and the frames of usable groups as the walk meets them.
class trip_sink : public walk_sink {
  public:
    explicit trip_sink(trip_track& out) : m_out(out) {}
    bool on_group(const walk_group& g) override {
        trip_fix f;
        // A group without a fix adds nothing, so `fixes` can be shorter than the number of groups;
        // its frames are still taken.
        if (trip_fix_of(g.index, g.number, f)) {
            m_out.fixes.push_back(f);
        }
        return true;
    }
    bool on_frame(const walk_frame& f) override {
        // Frames outside a usable group are left out of all five series. The series grow together,
        // so one index means the same frame in each.
        if (f.group != nullptr) {
            m_out.g_x.push_back(f.record->frame.g_x);
            m_out.g_y.push_back(f.record->frame.g_y);
            m_out.g_z.push_back(f.record->frame.g_z);
            m_out.frame_times_ms.push_back(f.record->timestamp);
            m_out.frame_groups.push_back(f.group->number);
        }
        return true;
    }

  private:
    trip_track& m_out;
};

}  // namespace

bool read_trip_track(const std::string& path, trip_track& out) {
    // Clears results of an earlier call, so a failed open leaves the track empty.
    out = trip_track{};
    recording_walk walk;
    if (!walk.open(path)) {
        return false;
    }
    trip_sink sink(out);
    walk.run(sink);
    return true;
}

bool read_track_for_export(const std::string& record_path, const std::string& out_path,
                           trip_track& out, export_result& result) {
    // Checked before any reading; on this path `out` is not touched. `result` is written only on
    // failure.
    if (names_same_file(record_path, out_path)) {
        result.status = export_status::same_file;
        result.message = "will not replace the recording itself: " + out_path;
        return false;
    }
    if (!read_trip_track(record_path, out)) {
        result.status = export_status::cannot_read;
        result.message = "cannot read " + record_path;
        return false;
    }
    return true;
}

}  // namespace zeb::exporting
