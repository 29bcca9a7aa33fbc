#pragma once
// The sound output's device stream: owns the AudioDevice ring (4 s of 16-bit mono 8000 Hz),
// the PCM queue and the 40 ms service that copies queued sound into the ring ahead of the play
// cursor, fills underruns with silence and corrects the shared clock after each finished block.
// Threads: write() on the reader thread; service_tick() on the timer thread (or by hand in
// tests); the other members on the controlling thread, serialised by CAudioPlay::m_lock.
// Lock order: CAudioPlay::m_lock -> m_device_mutex -> pcm_queue's lock -> the device's own lock.
// m_timer is never started or stopped with m_device_mutex held (a tick may be waiting for it).
// A device that cannot be restored (its sound server went away) is lost: play() and, while
// playing, every retry_ticks-th tick make a new one from the factory, so that sound comes back
// when the server does. That reopen makes and creates the device with m_device_mutex held (a
// device's create() takes none of our locks and waits a bounded time); a replaced device is
// destroyed after the lock is released. While lost, the service drops queued sound at the speed
// of sound: the writer is not held back and the sound resumes in step with the pictures.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/audio_device.h"
#include "engine/pcm_queue.h"
#include "engine/periodic_thread.h"

namespace zeb {

class audio_stream {
  public:
    static constexpr uint32_t ring_bytes = 64000;                   // 4 s
    static constexpr int period_ms = 40;                            // service period
    static constexpr uint32_t silence_chunk = 2560;                 // ring_bytes * period / 1000
    static constexpr uint32_t max_cursor_move = 3 * silence_chunk;  // believable per tick
    static constexpr int32_t silent_volume = -10000;
    static constexpr int retry_ticks = 25;       // a lost device is made anew once a second
    static constexpr uint32_t tick_bytes = 640;  // sound played in one period

    enum class state { no_device, buffer_ready, playing, stopped };
    enum class health { working, lost };  // lost: the device cannot be restored

    // own_timer false: no service thread is started; the owner calls service_tick() itself.
    audio_stream(audio_device_factory factory, std::atomic<int64_t>* clock, bool own_timer);
    audio_stream(const audio_stream&) = delete;
    audio_stream& operator=(const audio_stream&) = delete;
    ~audio_stream();

    bool open();
    int last_open_error() const;
    void close();
    void write(int block_size, int volume, const uint8_t* mulaw, int64_t timestamp);
    bool play();
    void mute();
    void unmute();
    void pause();
    void clear() { m_queue.clear(); }
    std::size_t queued_blocks() const { return m_queue.queued_blocks(); }
    void service_tick();

    bool has_buffer() const;
    bool is_audible() const;
    static wave_format format() { return wave_format{}; }

  private:
    using retired_device = std::unique_ptr<AudioDevice>;  // destroyed after the lock is released
    bool start_device_locked();
    bool reopen_locked(retired_device& retired);
    void mark_lost_locked();
    void tick_while_lost_locked(retired_device& retired);
    void stop_timer();
    void reset_positions_locked();
    void write_silence_locked(uint32_t size);
    bool write_ring_locked(const uint8_t* data, uint32_t size);
    uint32_t writable_locked();
    void correct_clock_locked(int64_t block_stamp);
    void apply_volume_locked(int32_t volume);

    const audio_device_factory m_factory;
    std::atomic<int64_t>* const m_clock;  // shared with the player; may be null
    const bool m_own_timer;
    periodic_thread m_timer;  // started by play(), stopped by pause() and close()

    mutable std::mutex m_device_mutex;  // guards every member below and calls into m_device
    std::unique_ptr<AudioDevice> m_device;
    state m_state = state::no_device;
    health m_health = health::working;
    int m_ticks_to_retry = 0;       // ticks until a lost device is made anew
    uint32_t m_write_position = 0;  // bytes into the ring
    uint32_t m_last_cursor = 0;     // play cursor seen by the last believable tick
    bool m_audible = true;
    int32_t m_saved_volume = 0;   // restored by unmute and open
    bool m_volume_known = false;  // m_device_volume holds what the device was last given
    int32_t m_device_volume = 0;
    bool m_underrun = false;
    int m_last_open_error = 0;
    std::vector<uint8_t> m_silence;  // silence_chunk zero bytes

    pcm_queue m_queue;  // has its own lock; after m_device_mutex
};

}  // namespace zeb
