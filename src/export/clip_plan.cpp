/*
 * Builds a clip_plan from the recordings' record headers. plan_clip opens every recording, then
 * walks them one after another; each walk feeds a plan_sink, which appends groups, kept frames and
 * sound records to the one shared plan, and place() then moves that recording's frames onto the
 * common time line. Once all are placed, the frame durations are set, choose_frames picks the
 * clip's frames and its stretch, check_sizes settles the picture size and describe adds sound,
 * date and location. Each of these steps reads what the one before has left in the plan, so their
 * order is fixed.
 */
#include "export/clip_plan.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "export/output_file.h"
#include "export/recording_walk.h"
#include "export/text_format.h"
#include "recfile/posix_open.h"

namespace zeb::exporting {

namespace {

// "12.345 s"
std::string seconds_text(int64_t us) {
    return fixed_text(double(us) / 1e6, 3) + " s";
}

// Collects one recording's groups and kept frames, in its own clock's milliseconds.
class plan_sink : public walk_sink {
  public:
    plan_sink(clip_plan& plan, int recording) : m_plan(plan), m_recording(recording) {}

    // Every index record handed over becomes a group, even when no kept frame follows it, and the
    // first one sets the base that the recording's frame times count from.
    bool on_group(const walk_group& g) override {
        planned_group pg;
        pg.recording = m_recording;
        pg.date_time = g.index.date_time;
        pg.speed = g.values.speed;
        pg.width = g.index.picture_size_flag == 0 ? 640 : 1280;
        pg.height = g.index.picture_size_flag == 0 ? 480 : 1024;
        pg.frame_rate = g.index.frame_rate;
        pg.has_fix = g.has_fix;
        pg.latitude = g.values.latitude;
        pg.longitude = g.values.longitude;
        m_plan.groups.push_back(pg);
        if (!m_base) {
            m_base = g.index.timestamp;
        }
        return true;
    }
    bool on_frame(const walk_frame& f) override {
        if (!f.kept) {
            return true;
        }
        planned_frame pf;
        // Times strictly rise, which the binary searches in choose_frames need: with a base of
        // 1000, the timestamps 1000, 1040 and 1040 become 0, 40 and 41. As m_last starts at -1, a
        // first frame stamped before the base gets 0. A group must have come first, for the base
        // and for the group number below.
        pf.time = std::max<int64_t>(f.record->timestamp - *m_base, m_last + 1);
        pf.group = int32_t(m_plan.groups.size() - 1);
        pf.key = f.record->frame.key;
        pf.payload_size = f.payload_size;
        pf.payload_at = f.record->offset + kFrameHeaderSize;
        // Provisional, from the nominal rate (25 gives 40 ms): place() needs it for the
        // recording's span, and plan_clip later replaces it for every frame but the last of the
        // whole plan.
        pf.duration = int32_t(1000 / f.group->index.frame_rate);
        pf.g_x = f.record->frame.g_x;
        pf.g_y = f.record->frame.g_y;
        pf.g_z = f.record->frame.g_z;
        m_last = pf.time;
        m_plan.frames.push_back(pf);
        ++m_frames;
        return true;
    }
    bool on_sound(const walked_record& r, const uint8_t*) override {
        if (!m_first_sound) {
            m_first_sound = r.timestamp;
        }
        // The maximum, not the latest, so that a timestamp that goes back cannot shorten the span
        // of a recording without pictures.
        m_last_sound = std::max(m_last_sound.value_or(r.timestamp), r.timestamp);
        // The count of frames collected so far is the number the next kept frame will get;
        // clip_sound compares it with the clip's end to know where to stop.
        m_plan.sounds.push_back(
            {r.timestamp, r.offset + kSoundHeaderSize, int64_t(m_plan.frames.size())});
        ++m_sounds;
        return true;
    }

    // Puts the recording on the line at `offset`; frames until now are in its own clock's terms.
    void place(planned_recording& rec, int64_t offset) {
        rec.offset = offset;
        rec.frame_count = m_frames;
        rec.has_sound = m_first_sound.has_value();
        rec.sound_count = m_sounds;
        // Pictures decide base and span when there are any, so sound running past the last frame
        // does not lengthen the recording. A last frame at 9960 ms lasting 40 gives a span of
        // 10000.
        if (m_frames > 0) {
            rec.base = *m_base;
            const planned_frame& last = m_plan.frames.back();
            rec.span = last.time + last.duration;
            // Relies on rec.first_frame having been set before the walk; only this recording's
            // frames are moved.
            for (int64_t i = rec.first_frame; i < rec.first_frame + m_frames; ++i) {
                m_plan.frames[size_t(i)].time += offset;
            }
        } else if (m_first_sound) {
            // Sound alone: the last record counts as one second, so records stamped from 5000 to
            // 8000 give a span of 4000 ms.
            rec.base = *m_first_sound;
            rec.span = *m_last_sound + 1000 - *m_first_sound;
        }
    }
    // An index record alone is enough: such a recording passes with a span of 0 and adds nothing
    // to the line.
    bool has_media() const { return m_frames > 0 || m_first_sound || m_base; }

  private:
    clip_plan& m_plan;
    int m_recording;
    std::optional<int64_t> m_base;  // the first usable index timestamp
    int64_t m_last = -1;            // the last kept frame's time, from the base
    int64_t m_frames = 0;
    int64_t m_sounds = 0;
    std::optional<int64_t> m_first_sound, m_last_sound;
};

clip_plan failed(clip_plan plan, export_status status, std::string message) {
    plan.status = status;
    plan.message = std::move(message);
    return plan;
}

// Chooses the frames of the range; false with the plan's status set.
bool choose_frames(clip_plan& plan, const clip_range& range) {
    const int64_t line_us = plan.line_ms * 1000;
    const int64_t to_us = range.to_us.value_or(line_us);
    auto bad = [&](std::string message) {
        plan.status = export_status::bad_range;
        plan.message = std::move(message);
        return false;
    };
    // A start equal to the line's length is refused too, so a line of length 0 refuses every
    // range.
    if (range.from_us < 0 || range.from_us >= line_us) {
        return bad("the range starts at " + seconds_text(range.from_us) +
                   ", outside the recordings (0 to " + seconds_text(line_us) + ")");
    }
    if (to_us <= range.from_us) {
        return bad("the range's start (" + seconds_text(range.from_us) +
                   ") is not before its end (" + seconds_text(to_us) + ")");
    }
    if (to_us > line_us) {
        return bad("the range ends at " + seconds_text(to_us) +
                   ", after the end of the recordings (" + seconds_text(line_us) + ")");
    }
    if (plan.frames.empty()) {  // sound only
        // Rounded outwards to whole milliseconds, so that no part of the range is lost: 1500 to
        // 2001 us becomes 1 to 3 ms. The frame range stays empty.
        plan.start_ms = range.from_us / 1000;
        plan.end_ms = (to_us + 999) / 1000;
        return true;
    }
    const auto& fr = plan.frames;
    // The number of the first frame not before `us`, or the frame count when there is none. Frame
    // times are in ms, so they are scaled to compare with microseconds.
    auto at_or_after = [&](int64_t us) {
        return std::partition_point(fr.begin(), fr.end(),
                                    [&](const planned_frame& f) { return f.time * 1000 < us; }) -
               fr.begin();
    };
    const int64_t in_range = at_or_after(range.from_us);
    const int64_t end = at_or_after(to_us);
    // The key frame at or before `from`: back from the last frame whose time is not after it.
    int64_t first = at_or_after(range.from_us + 1) - 1;
    // With key frames at 0 and 120 ms and others at 40, 80 and 160, a start of 100 ms finds the
    // frame at 80 and steps back to 0; a start of exactly 120 finds the key frame there, thanks to
    // the extra microsecond above.
    while (first >= 0 && !fr[size_t(first)].key) {
        --first;
    }
    if (first < 0) {  // none: the first key frame in the range
        first = in_range;
        while (first < end && !fr[size_t(first)].key) {
            ++first;
        }
    }
    // Only the forward search can end here: a key frame at or before the start is also before the
    // range's end, and so below `end`.
    if (first >= end) {
        return bad("no picture can be shown from " + seconds_text(range.from_us) + " to " +
                   seconds_text(to_us) + ": no key frame there or before");
    }
    plan.first = first;
    plan.end = end;
    // The clip's stretch follows whole frames, not the range: it may start earlier, at the key
    // frame, and end later, as when a range ending at 100 ms holds a frame at 80 that lasts to
    // 120.
    plan.start_ms = fr[size_t(first)].time;
    plan.end_ms = fr[size_t(end - 1)].time + fr[size_t(end - 1)].duration;
    return true;
}

// One size for the clip's pictures, that of its first; false with the plan's status set when
// the pictures must all be of that size and are not.
bool check_sizes(clip_plan& plan, clip_sizes sizes) {
    const planned_group* seen = nullptr;
    for (int64_t i = plan.first; i < plan.end; ++i) {
        const planned_group& g = plan.groups[size_t(plan.frames[size_t(i)].group)];
        if (seen == nullptr) {
            seen = &g;
        } else if (sizes == clip_sizes::same &&
                   (g.width != seen->width || g.height != seen->height)) {
            auto where = [&](const planned_group& x) {
                return std::to_string(x.width) + "x" + std::to_string(x.height) + " in " +
                       plan.recordings[size_t(x.recording)].path;
            };
            plan.status = export_status::sizes_differ;
            plan.message = "pictures of different sizes cannot be merged without re-encoding: " +
                           where(*seen) + ", " + where(g);
            return false;
        }
    }
    if (seen != nullptr) {
        plan.width = seen->width;
        plan.height = seen->height;
    }
    return true;
}

void describe(clip_plan& plan) {
    for (const planned_recording& r : plan.recordings) {
        // Both stretches are half open, so a recording that ends exactly where the clip starts
        // does not count.
        if (r.has_sound && r.offset < plan.end_ms && r.offset + r.span > plan.start_ms) {
            plan.has_sound = true;
        }
    }
    if (plan.first >= plan.end) {
        return;
    }
    const int32_t g0 = plan.frames[size_t(plan.first)].group;
    const int32_t g1 = plan.frames[size_t(plan.end - 1)].group;
    if (is_valid_date_time(plan.groups[size_t(g0)].date_time)) {
        plan.date_time = plan.groups[size_t(g0)].date_time;
    }
    // Groups are numbered in walking order, so this also covers those between the clip's first and
    // last frame that have no kept frame of their own.
    for (int32_t g = g0; g <= g1; ++g) {
        if (plan.groups[size_t(g)].has_fix) {
            plan.location = {plan.groups[size_t(g)].latitude, plan.groups[size_t(g)].longitude};
            break;
        }
    }
}

}  // namespace

clip_plan plan_clip(const std::vector<std::string>& files, const clip_range& range,
                    const std::string& out_path, const clip_controls& controls, clip_sizes sizes) {
    clip_plan plan;
    if (files.empty()) {
        return failed(std::move(plan), export_status::cannot_read, "no recording given");
    }
    // All are opened before the first is walked: a recording that is refused ends the plan early,
    // and the total is known at the first progress call.
    std::vector<recording_walk> walks(files.size());
    int64_t total = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!open_for_export(walks[i], files[i], out_path, plan)) {
            return plan;
        }
        total += walks[i].size();
    }
    int64_t before = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        planned_recording rec;
        rec.path = files[i];
        rec.size = walks[i].size();
        rec.first_frame = int64_t(plan.frames.size());
        rec.first_sound = int64_t(plan.sounds.size());
        plan_sink sink(plan, int(i));
        // The sink takes only header fields and offsets and ignores the bytes passed to on_sound.
        walks[i].use_headers_only();
        walk_controls wc;
        wc.stop = controls.stop;
        if (controls.progress) {
            // Adds the sizes of the recordings already walked, so progress runs on across files
            // instead of starting again at 0.
            wc.progress = [&](int64_t done, int64_t) { controls.progress(before + done, total); };
        }
        if (walks[i].run(sink, wc) == walk_outcome::stopped) {
            return failed(std::move(plan), export_status::stopped, "stopped");
        }
        walks[i].close();
        if (!sink.has_media()) {
            return failed(std::move(plan), export_status::cannot_read,
                          files[i] + " holds no video or sound");
        }
        // Placed before the line grows, so the offset is the end of the recording before: spans of
        // 10000 and 5000 ms give offsets 0 and 10000 and a line of 15000.
        sink.place(rec, plan.line_ms);
        plan.line_ms += rec.span;
        plan.recordings.push_back(rec);
        before += rec.size;
    }
    // Needs every recording placed, as the gap may reach into the next one; frames at 0, 40 and
    // 120 get 40 and 80 ms. It comes before choose_frames, which takes the clip's end from a
    // duration.
    for (size_t i = 0; i + 1 < plan.frames.size(); ++i) {
        plan.frames[i].duration = int32_t(plan.frames[i + 1].time - plan.frames[i].time);
    }
    if (!choose_frames(plan, range) || !check_sizes(plan, sizes)) {
        return plan;
    }
    describe(plan);
    return plan;
}

}  // namespace zeb::exporting
