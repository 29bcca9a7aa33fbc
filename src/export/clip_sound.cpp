#include "export/clip_sound.h"

#include <algorithm>
#include <system_error>

#include "export/recording_walk.h"

namespace zeb::exporting {

namespace {

constexpr int64_t kPerMs = kSoundRate / 1000;

// Places one recording's sound records; ends the walk at the first kept frame past the clip,
// as the picture writer does, so that both see the same records.
class sound_sink : public walk_sink {
  public:
    sound_sink(const clip_plan& plan, const planned_recording& rec, sound_timeline& line,
               const std::atomic<bool>& cancel)
        : m_plan(plan), m_rec(rec), m_line(line), m_cancel(cancel), m_next(rec.first_frame) {}

    bool on_frame(const walk_frame& f) override {
        if (m_cancel.load(std::memory_order_relaxed)) {
            return false;
        }
        if (f.kept && m_next++ >= m_plan.end) {
            m_past_clip = true;
            return false;
        }
        return true;
    }
    bool on_sound(const walked_record& r, const uint8_t* sound) override {
        return m_line.place(sound_sample_of(m_plan, m_rec, r.timestamp), sound, kSoundBytes,
                            sound_window_begin(m_plan, m_rec), sound_window_end(m_plan, m_rec));
    }
    bool past_clip() const { return m_past_clip; }

  private:
    const clip_plan& m_plan;
    const planned_recording& m_rec;
    sound_timeline& m_line;
    const std::atomic<bool>& m_cancel;
    int64_t m_next;  // the plan's number of the next kept frame
    bool m_past_clip = false;
};

}  // namespace

int64_t sound_window_begin(const clip_plan& plan, const planned_recording& rec) {
    return std::max<int64_t>(rec.offset - plan.start_ms, 0) * kPerMs;
}

int64_t sound_window_end(const clip_plan& plan, const planned_recording& rec) {
    return (std::min(rec.offset + rec.span, plan.end_ms) - plan.start_ms) * kPerMs;
}

int64_t sound_sample_of(const clip_plan& plan, const planned_recording& rec, int64_t timestamp) {
    return (timestamp - rec.base + rec.offset - plan.start_ms) * kPerMs;
}

bool clip_reaches(const clip_plan& plan, const planned_recording& rec) {
    return rec.offset < plan.end_ms && rec.offset + rec.span > plan.start_ms;
}

clip_sound::clip_sound(const clip_plan& plan, const std::atomic<bool>* stop, int workers)
    : m_plan(plan), m_stop(stop), m_encoder(workers) {}

clip_sound::~clip_sound() {
    m_cancel = true;
    m_encoder.cancel();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

int clip_sound::open(bool global_header) {
    return m_encoder.open(global_header);
}

bool clip_sound::start() {
    try {
        m_thread = std::thread([this] { walk(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void clip_sound::fail(failure f, const std::string& path) {
    m_failed_path = path;
    m_failure.store(f, std::memory_order_release);
    m_encoder.cancel();
}

void clip_sound::walk() {
    sound_timeline line(m_encoder);
    for (const planned_recording& rec : m_plan.recordings) {
        if (!clip_reaches(m_plan, rec)) {
            continue;
        }
        recording_walk walk;
        if (!walk.open(rec.path)) {
            return fail(failure::cannot_read, rec.path);
        }
        sound_sink sink(m_plan, rec, line, m_cancel);
        walk_controls wc;
        wc.stop = m_stop;
        const walk_outcome o = walk.run(sink, wc);
        if (o == walk_outcome::stopped) {
            return fail(failure::stopped);
        }
        if ((o == walk_outcome::sink_failed && !sink.past_clip()) ||
            !line.fill_to(sound_window_end(m_plan, rec))) {
            return fail(failure::encoder);
        }
    }
    if (!line.fill_to((m_plan.end_ms - m_plan.start_ms) * kPerMs) || !m_encoder.finish()) {
        fail(failure::encoder);
    }
}

bool clip_sound::take_until(int64_t until_ms, const packet_out& out) {
    return m_encoder.take(until_ms * (kAacRate / 1000), out);
}

bool clip_sound::take_rest(const packet_out& out) {
    return m_encoder.take(INT64_MAX, out);
}

}  // namespace zeb::exporting
