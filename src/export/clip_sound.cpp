/*
 * Works out where each recording's sound falls in the clip and runs the thread that feeds it to
 * the AAC encoder. walk() goes through the planned recordings in order, reads each sound record at
 * its planned offset and places it through a sound_timeline into m_encoder, from which the owner's
 * take calls draw packets. The two threads share that encoder, the cancel flag and the failure
 * state; open() comes before start(), and start() before packets are taken.
 */
#include "export/clip_sound.h"

#include <algorithm>
#include <system_error>

#include "recfile/file_io.h"

namespace zeb::exporting {

namespace {

constexpr int64_t kPerMs = kSoundRate / 1000;

}  // namespace

int64_t sound_window_begin(const clip_plan& plan, const planned_recording& rec) {
    // 0 when the clip starts inside the recording. At 8 kHz, a recording at 10000 ms in a clip
    // starting at 4000 begins at sample 48000.
    return std::max<int64_t>(rec.offset - plan.start_ms, 0) * kPerMs;
}

int64_t sound_window_end(const clip_plan& plan, const planned_recording& rec) {
    return (std::min(rec.offset + rec.span, plan.end_ms) - plan.start_ms) * kPerMs;
}

int64_t sound_sample_of(const clip_plan& plan, const planned_recording& rec, int64_t timestamp) {
    // Negative for a record that begins before the clip; walk() passes the window along with it to
    // bound what is used.
    return (timestamp - rec.base + rec.offset - plan.start_ms) * kPerMs;
}

bool clip_reaches(const clip_plan& plan, const planned_recording& rec) {
    return rec.offset < plan.end_ms && rec.offset + rec.span > plan.start_ms;
}

clip_sound::clip_sound(const clip_plan& plan, const std::atomic<bool>* stop, int workers)
    : m_plan(plan), m_stop(stop), m_encoder(workers) {}

clip_sound::~clip_sound() {
    // Cancelled before the join, so that the walk ends at its next record instead of reading to
    // the clip's end.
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
    // The path is written before the release store, so an owner that sees the failure through
    // why() can read it. The encoder is cancelled last, so that the reason is already there when a
    // take fails.
    m_failed_path = path;
    m_failure.store(f, std::memory_order_release);
    m_encoder.cancel();
}

void clip_sound::walk() {
    sound_timeline line(m_encoder);
    uint8_t bytes[kSoundBytes];
    for (const planned_recording& rec : m_plan.recordings) {
        if (!clip_reaches(m_plan, rec)) {
            continue;
        }
        FileIO file;
        if (!file.open(rec.path)) {
            return fail(failure::cannot_read, rec.path);
        }
        const int64_t begin = sound_window_begin(m_plan, rec);
        const int64_t end = sound_window_end(m_plan, rec);
        for (int64_t i = rec.first_sound; i < rec.first_sound + rec.sound_count; ++i) {
            const planned_sound& s = m_plan.sounds[size_t(i)];
            // The picture writer ends its walk at the first kept frame past the clip: the sound
            // after that frame is not the clip's.
            if (s.next_frame > m_plan.end) {
                break;
            }
            if (m_cancel.load(std::memory_order_relaxed)) {
                return fail(failure::encoder);
            }
            if (m_stop != nullptr && m_stop->load(std::memory_order_relaxed)) {
                return fail(failure::stopped);
            }
            if (file.read_at(s.bytes_at, bytes, kSoundBytes) != uint32_t(kSoundBytes)) {
                return fail(failure::cannot_read, rec.path);
            }
            if (!line.place(sound_sample_of(m_plan, rec, s.timestamp), bytes, kSoundBytes, begin,
                            end)) {
                return fail(failure::encoder);
            }
        }
        // Fills up to the end of this recording's window, so the next one starts at its own place
        // even when records are absent here.
        if (!line.fill_to(end)) {
            return fail(failure::encoder);
        }
    }
    // Brings the sound to the clip's full length, also when the last recordings gave none, before
    // the encoder is told that no more comes.
    if (!line.fill_to((m_plan.end_ms - m_plan.start_ms) * kPerMs) || !m_encoder.finish()) {
        fail(failure::encoder);
    }
}

bool clip_sound::take_until(int64_t until_ms, const packet_out& out) {
    // Packet times count in samples at the AAC rate, not at the recordings' kSoundRate.
    return m_encoder.take(until_ms * (kAacRate / 1000), out);
}

bool clip_sound::take_rest(const packet_out& out) {
    return m_encoder.take(INT64_MAX, out);
}

}  // namespace zeb::exporting
