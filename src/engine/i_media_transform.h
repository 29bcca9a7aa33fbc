#pragma once
// The media transform's operations, in slot order. It takes compressed frames from the media
// source, decodes them on its own thread and hands each shown picture to the picture callback.

#include <atomic>
#include <cstdint>
#include <memory>
#include <stop_token>

#include "engine/media_types.h"

namespace zeb {

// Frames the transform's queue holds before push_bounded makes its caller wait.
inline constexpr int kMaxQueuedFrames = 280;

class I_media_transform {
  public:
    virtual ~I_media_transform() = default;  // 0
    // Pointers stay owned by the caller and must outlive the run: the shared clock, the
    // source's clock-started byte, the source's mode, the sound-enabled byte.
    virtual bool start(std::atomic<int64_t>* clock, std::atomic<uint8_t>* clock_started,
                       std::atomic<int32_t>* mode, std::atomic<uint8_t>* enable_audio) = 0;  // 1
    virtual void stop(bool flush) = 0;                                                       // 2
    virtual void push(std::unique_ptr<media_frame> frame) = 0;                               // 3
    virtual void flush() = 0;                                                                // 4
    virtual int64_t get_shown_index_offset() = 0;                                            // 5
    virtual int64_t get_shown_frame_offset() = 0;                                            // 6
    virtual int64_t get_shown_index_offset_copy() = 0;                                       // 7
    virtual int64_t get_base_offset() = 0;                                                   // 8
    virtual int64_t get_shown_timestamp() = 0;                                               // 9
    virtual void get_reserved_pair(int32_t& first, int32_t& second) = 0;                     // 10
    virtual int get_queue_length() = 0;                                                      // 11
    virtual void set_running(bool on) = 0;                                                   // 12
    virtual void set_step(bool on, int64_t target) = 0;                                      // 13
    virtual void set_speed(int code) = 0;                                                    // 14
    virtual bool get_spare_flag() = 0;                                                       // 15
    virtual void set_spare_flag(bool on) = 0;                                                // 16
    virtual int64_t get_next_timestamp() = 0;                                                // 17
    virtual bool is_waiting() = 0;                                                           // 18
    virtual int64_t get_wait_target() = 0;                                                   // 19
    // Forward play: pictures with a timestamp below ts are decoded but neither shown nor timed,
    // so a restart at a group's key frame goes on from the picture that was on show; -1: none.
    // Cleared by the first picture shown.
    virtual void set_skip_until(int64_t ts) = 0;  // 20
    // As push, then blocks while more than kMaxQueuedFrames frames are queued: until the decode
    // thread takes one, a flush, a stop of the transform, or a stop requested through `stop`.
    // Nothing is dropped. The reader's back-pressure; never called from the decode thread.
    virtual void push_bounded(std::unique_ptr<media_frame> frame, std::stop_token stop) = 0;  // 21
    // Blocks until this run (since start) has handed a picture to the callback and the callback
    // has returned, or has finished every frame pushed so far without showing one (none of them
    // could be shown), or the transform stops, or a stop is requested through `stop`. The
    // reader's hold at the start of a run: it reads what the first picture needs and waits here
    // before it reads on. Never called from the decode thread or the picture callback.
    virtual void wait_first_picture(std::stop_token stop) = 0;  // 22
};

}  // namespace zeb
