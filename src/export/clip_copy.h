#pragma once
// An MP4 copy of a clip written from the plan alone, without walking the recordings again: each
// picture's units from the mapped recording (see muxer_output) where the unit_finder found them,
// else the picture read again and converted; the captions from the plan's telemetry; the sound
// taken up to a little before each picture's time. Thread contract: used by the export's thread.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "export/clip_plan.h"
#include "export/clip_sound.h"
#include "export/clip_writer.h"
#include "export/h264_samples.h"
#include "export/mapped_recording.h"
#include "export/unit_finder.h"
#include "recfile/file_io.h"

namespace zeb::exporting {

enum class copy_outcome { done, failed, stopped, cannot_read };

class planned_copy {
  public:
    planned_copy(clip_writer& out, const clip_plan& plan, clip_sound* made,
                 const clip_controls& controls)
        : m_out(out), m_plan(plan), m_made(made), m_controls(controls) {}

    // units: the recording's pictures' units. before, total: the progress's bytes of the
    // recordings before this one and of all.
    copy_outcome run(const planned_recording& rec, const mapped_recording& map, unit_finder& units,
                     int64_t before, int64_t total) {
        const auto [from, to] = clip_frames_of(m_plan, rec);
        int64_t next_progress = 0;
        for (int64_t n = from; n < to; ++n) {
            if (m_controls.stop != nullptr && m_controls.stop->load(std::memory_order_relaxed)) {
                return copy_outcome::stopped;
            }
            const planned_frame& pf = m_plan.frames[size_t(n)];
            const copy_outcome o = put(rec, map, units.wait(n), pf);
            if (o != copy_outcome::done) {
                return o;
            }
            ++m_frames;
            if (m_controls.progress && pf.payload_at >= next_progress) {
                m_controls.progress(before + pf.payload_at, 2 * total);
                next_progress = pf.payload_at + kProgressBytes;
            }
        }
        return copy_outcome::done;
    }
    int64_t frames() const { return m_frames; }

  private:
    static constexpr int64_t kProgressBytes = int64_t(256) << 10;
    // How far the sound may trail the pictures in the file, in ms of the clip. The pictures go
    // out hundreds of times faster than real time, and the sound's encoding starts with them:
    // the lag lets its first chunks finish without holding up the pictures. Players find the
    // samples by the index, and a few seconds of interleave is well within what they buffer.
    static constexpr int64_t kSoundLagMs = 10000;

    copy_outcome put(const planned_recording& rec, const mapped_recording& map,
                     const found_units& units, const planned_frame& pf) {
        const int64_t pts = pf.time - m_plan.start_ms;
        if (m_made != nullptr &&
            !m_made->take_until(pts - kSoundLagMs, [this](AVPacket* p, AVRational tb) {
                return m_out.send(m_out.audio, p, tb);
            })) {
            return copy_outcome::failed;
        }
        bool ok = true;
        const uint64_t size = units.units > 0 ? prefixed_size(units.bounds, units.units) : 0;
        // The packet's bytes, as the muxer is told of them, lie inside the mapping too.
        const int64_t extent = int64_t(std::max<uint64_t>(size, pf.payload_size));
        if (units.units > 0 && size <= uint64_t(INT_MAX) && pf.payload_at + extent <= map.size()) {
            const mapped_picture p{map.data() + pf.payload_at, uint32_t(size), pf.payload_size,
                                   units.bounds, units.units};
            ok = m_out.write_mapped(p, pts, pf.duration, pf.key);
        } else {
            if (!m_file.is_open() || m_file.name() != rec.path) {
                m_file.open(rec.path);
            }
            m_bytes.resize(pf.payload_size);
            if (m_file.read_at(pf.payload_at, m_bytes.data(), pf.payload_size) != pf.payload_size) {
                return copy_outcome::cannot_read;
            }
            ok = m_prefixer.convert(m_bytes.data(), m_bytes.size(), m_converted) ==
                         length_prefixer::result::in_place
                     ? m_out.write(m_out.video, m_bytes.data(), m_bytes.size(), pts, pf.duration,
                                   kMs, pf.key)
                     : m_out.write(m_out.video, m_converted.data(), m_converted.size(), pts,
                                   pf.duration, kMs, pf.key);
        }
        const planned_group& g = m_plan.groups[size_t(pf.group)];
        ok = ok && m_out.caption(frame_caption(g.date_time, g.speed, pf.g_x, pf.g_y, pf.g_z), pts,
                                 pf.duration);
        return ok ? copy_outcome::done : copy_outcome::failed;
    }

    clip_writer& m_out;
    const clip_plan& m_plan;
    clip_sound* m_made;
    const clip_controls& m_controls;
    int64_t m_frames = 0;
    FileIO m_file;  // the recording of pictures read again
    std::vector<uint8_t> m_bytes, m_converted;
    length_prefixer m_prefixer;
};

}  // namespace zeb::exporting
