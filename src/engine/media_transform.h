#pragma once
// c_hdvr_media_transform: takes compressed frames from the media source, decodes them on its
// decode thread and hands each shown picture to the picture callback, paced by the frame
// interval, by single-step and pause, or by the shared clock. Backward play (mode 4) runs a
// second thread that shows the stored key-frame pictures group by group.
//
// Threads: the caller (source or player) calls every operation; start/stop/flush/push must not
// run from inside the picture callback. The decode thread runs do_decode; in backward play the
// backward display thread runs do_backward_display. The clock given to start is also written by
// the player's timer and the sound output: it is only ever read and stored atomically here.
// No lock is held while decoding, waiting or calling the callback.
//
// Lock order (take left before right, never the reverse): m_lifecycle_lock -> m_queue's lock ->
// m_buffers[0].lock -> m_buffers[1].lock. m_step_lock, m_shown_lock and m_first_lock are leaves;
// the events' own mutexes are leaves inside manual_reset_event.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/aligned_buffer.h"
#include "engine/bounded_queue.h"
#include "engine/i_media_transform.h"
#include "engine/manual_reset_event.h"
#include "engine/media_types.h"
#include "engine/node_fifo.h"
#include "engine/playback_mode.h"

namespace zeb {

class CFFMpegWrapper;

class c_hdvr_media_transform : public I_media_transform {
  public:
    // Usable bytes of the decode work buffer; a larger payload is a damaged record.
    static constexpr size_t kWorkBufferSize = 3932160;
    // Spare nodes kept by each queue (node_fifo's default, also the frame queue's) so that
    // steady traffic allocates no node per frame.
    static constexpr int kFreeListLimit = 32;

    c_hdvr_media_transform(picture_callback callback, void* context);
    c_hdvr_media_transform(const c_hdvr_media_transform&) = delete;
    c_hdvr_media_transform& operator=(const c_hdvr_media_transform&) = delete;
    ~c_hdvr_media_transform() override;

    // False when already running or when the decode thread cannot be started.
    bool start(std::atomic<int64_t>* clock, std::atomic<uint8_t>* clock_started,
               std::atomic<int32_t>* mode, std::atomic<uint8_t>* enable_audio) override;
    // Returns once both threads have ended; a paused display is released by the stop.
    void stop(bool flush) override;
    void push(std::unique_ptr<media_frame> frame) override;
    void push_bounded(std::unique_ptr<media_frame> frame, std::stop_token stop) override;
    void wait_first_picture(std::stop_token stop) override;
    void flush() override;
    int64_t get_shown_index_offset() override;
    int64_t get_shown_frame_offset() override;
    int64_t get_shown_index_offset_copy() override;
    int64_t get_base_offset() override;
    int64_t get_shown_timestamp() override;
    void get_reserved_pair(int32_t& first, int32_t& second) override;
    int get_queue_length() override;
    void set_running(bool on) override;
    void set_step(bool on, int64_t target) override;
    void set_speed(int code) override;
    bool get_spare_flag() override;
    void set_spare_flag(bool on) override;
    // Forward: timestamp of the first queued frame. Backward: removes the first picture of the
    // display buffer and answers its timestamp. -1 when there is none.
    int64_t get_next_timestamp() override;
    bool is_waiting() override;
    int64_t get_wait_target() override;
    void set_skip_until(int64_t ts) override { m_skip_until = ts; }
    // True while the display holds a stepped picture on show, waiting for set_running or stop:
    // from just after the picture's callback until the display goes on. Any thread.
    bool is_held() const { return m_held.load(); }

  protected:
    using steady = std::chrono::steady_clock;

    // The pacing clock; virtual so that tests can give the pacing a time of their own.
    virtual steady::time_point now() const { return steady::now(); }
    // The pacing wait: waits `count` of real time on a steady clock, sleeping at most `unit` at
    // a time, and returns early once stopped or paused. Nothing is waited for count <= 0.
    // Runs on the display threads; virtual so that tests can see the pacing asked for.
    virtual void wait(std::chrono::microseconds count, std::chrono::milliseconds unit);

  private:
    // A picture of backward play with its own copies of the three planes.
    struct owned_picture {
        decoded_picture picture;
        aligned_buffer planes[3];
    };

    // One of the two backward picture buffers: the producer (decode thread) fills one while
    // the backward display thread empties the other.
    struct picture_buffer {
        std::mutex lock;  // guards pictures
        node_fifo<owned_picture> pictures;
        std::atomic<bool> ready{false};  // set by the producer, cleared by the display thread
    };

    enum class run_state : uint8_t { stopped, running };

    // Whether the run has shown its first picture yet (wait_first_picture).
    enum class first_picture : uint8_t { awaited, shown };

    // What the display asks of the decode loop after a picture.
    enum class after_picture { next, abandon_payload, leave };

    // The schedule of paced pictures: each picture's interval counts from the moment it was
    // due, so decode time does not stretch the interval. Owned by one display thread.
    struct pace_schedule {
        steady::time_point due{};
        bool valid = false;
        bool dropping = false;  // fast play: frames are dropped up to the next key frame
        bool dropped = false;   // frames were dropped since the last picture shown
        steady::time_point origin(steady::time_point now, std::chrono::microseconds period);
    };

    // Everything shown last, answered by the getters.
    struct shown_values {
        bool set = false;  // false until a push or a picture has given values
        int64_t frame_offset = -1;
        int64_t index_offset = -1;
        int64_t index_offset_copy = -1;
        int64_t base_offset = -1;
        int64_t timestamp = 0;
        int32_t reserved_pair[2] = {-1, -1};
    };

    bool stopped() const { return m_state.load() == run_state::stopped; }
    int32_t current_mode() const;
    bool audio_enabled() const;

    // decode thread
    void do_decode();
    std::unique_ptr<media_frame> next_frame();
    void decode_frame(CFFMpegWrapper& decoder, aligned_buffer& work, const media_frame& frame);
    after_picture handle_picture(const decoded_picture& picture);
    after_picture display_forward(const decoded_picture& picture);
    after_picture display_step(const decoded_picture& picture);
    // Fast play that has fallen behind its schedule drops frames up to the next key frame.
    bool drop_for_pace(const media_frame& frame);
    after_picture display_fast(const decoded_picture& picture, int code);
    after_picture display_normal(const decoded_picture& picture, int code);
    void start_clock_if_needed(int64_t ts);
    void wait_for_clock(int64_t ts);
    bool take_step(int64_t ts);

    // backward play
    after_picture produce_backward(const decoded_picture& picture);
    bool hand_over_backward_buffer();
    void do_backward_display();
    void display_backward(const decoded_picture& picture);
    static std::unique_ptr<owned_picture> copy_picture(const decoded_picture& picture);

    // Records the picture as the one on show and hands it to the callback; neither once
    // stopped or without a callback, so the getters always describe a picture on screen.
    void show(const decoded_picture& picture);
    // Waits on the run event after a stepped picture, marked held meanwhile.
    void hold();
    void reset_shown();
    // Position queries answer from the first frame pushed until a picture is shown.
    void note_pushed(const media_frame& frame);
    // The run's frames pushed, finished (decoded, dropped or flushed) and its first picture, for
    // wait_first_picture.
    void note_finished(int64_t frames);
    void note_first_picture();
    void reset_first_picture();

    const picture_callback m_callback;
    void* const m_context;

    std::atomic<run_state> m_state{run_state::stopped};  // the stop flag: stopped until start
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_held{false};       // see is_held; written by the display threads
    manual_reset_event m_run_event{true};  // reset pauses the display after its next picture

    std::mutex m_step_lock;  // guards m_step and m_step_target (leaf)
    bool m_step = false;
    int64_t m_step_target = -1;  // -1: the next picture

    std::atomic<int> m_speed{1};
    std::atomic<int64_t> m_skip_until{-1};
    std::atomic<bool> m_waiting{false};
    std::atomic<int64_t> m_wait_target{-1};
    std::atomic<bool> m_spare_flag{false};

    // Given at start, owned by the caller; cleared (clock-started) at stop.
    std::atomic<std::atomic<int64_t>*> m_clock{nullptr};
    std::atomic<std::atomic<uint8_t>*> m_clock_started{nullptr};
    std::atomic<std::atomic<int32_t>*> m_mode{nullptr};
    std::atomic<std::atomic<uint8_t>*> m_enable_audio{nullptr};

    // The frame queue, locked by itself: open while running, closed by stop (which releases the
    // waiting decode thread and producers).
    bounded_queue<media_frame> m_queue{kMaxQueuedFrames};

    std::mutex m_shown_lock;  // guards m_shown (leaf)
    shown_values m_shown;

    // The run's first picture: guarded by m_first_lock (leaf); m_first_changed is signalled
    // when the picture has been shown, when every pushed frame is finished and at stop.
    std::mutex m_first_lock;
    std::condition_variable_any m_first_changed;
    first_picture m_first = first_picture::awaited;
    int64_t m_frames_pushed = 0;
    int64_t m_frames_finished = 0;

    picture_buffer m_buffers[2];
    int m_producer_index = 0;             // decode thread only (reset by start)
    std::atomic<int> m_display_index{0};  // written by the backward display thread
    bool m_key_seen = false;              // decode thread only
    bool m_stored_since_start = false;    // decode thread only

    pace_schedule m_forward_pace;   // decode thread only
    pace_schedule m_backward_pace;  // backward display thread only

    std::mutex m_lifecycle_lock;  // guards start/stop against each other and m_decode_thread
    std::thread m_decode_thread;
    // Started by the decode thread; joined by stop after the decode thread has ended.
    std::thread m_backward_thread;
};

}  // namespace zeb
