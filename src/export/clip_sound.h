#pragma once
// The AAC sound of an MP4 clip, made while the caller writes the pictures: a thread of its own
// reads the clip's sound records where the plan found them (no walk over the pictures; a record
// that can no longer be read is a cannot_read failure) and places them on the clip's time line
// (sound_timeline: each recording within the stretch it may fill, silence between), and
// chunked_aac_encoder encodes the run on workers. The caller takes the packets in time order as
// its pictures reach their times, so that the file stays interleaved.
//
// Threads: every member on the owner's (writing) thread; the reading runs on the object's own
// thread, which the destructor stops and joins. The reading thread records its failure (an
// atomic, the path written before it) and then cancels the encoder, so that the owner's take
// answers false.

#include <atomic>
#include <string>
#include <thread>

#include "export/aac_chunks.h"
#include "export/clip_plan.h"

namespace zeb::exporting {

// The stretch of the clip's sound that a recording may fill, in samples (kSoundRate) from the
// clip's start, and the sample at which a sound record of that recording begins.
int64_t sound_window_begin(const clip_plan& plan, const planned_recording& rec);
int64_t sound_window_end(const clip_plan& plan, const planned_recording& rec);
int64_t sound_sample_of(const clip_plan& plan, const planned_recording& rec, int64_t timestamp);

// Whether the clip reaches into the recording at all.
bool clip_reaches(const clip_plan& plan, const planned_recording& rec);

class clip_sound {
  public:
    enum class failure { none, cannot_read, stopped, encoder };

    // plan outlives the object; stop: the export's stop flag (may be nullptr).
    clip_sound(const clip_plan& plan, const std::atomic<bool>* stop, int workers);
    ~clip_sound();
    clip_sound(const clip_sound&) = delete;
    clip_sound& operator=(const clip_sound&) = delete;

    // Opens the encoder (its context gives the stream's parameters); 0 or an AVERROR code.
    int open(bool global_header);
    const AVCodecContext* context() const { return m_encoder.context(); }
    // Starts the reading; false when no thread could be made.
    bool start();
    // Hands `out` the packets before `until_ms` of the clip, or all of them; false on a failure
    // (see why()) or when `out` refused one.
    bool take_until(int64_t until_ms, const packet_out& out);
    bool take_rest(const packet_out& out);

    failure why() const { return m_failure.load(std::memory_order_acquire); }
    const std::string& failed_path() const { return m_failed_path; }
    int encoder_error() const { return m_encoder.error(); }

  private:
    void walk();
    void fail(failure f, const std::string& path = {});

    const clip_plan& m_plan;
    const std::atomic<bool>* m_stop;
    std::atomic<bool> m_cancel{false};  // the owner ends the walk
    chunked_aac_encoder m_encoder;
    std::atomic<failure> m_failure{failure::none};
    std::string m_failed_path;  // set once, before m_failure says cannot_read
    std::thread m_thread;
};

}  // namespace zeb::exporting
