#pragma once
// Sound output: expands G.711 mu-law blocks to 16-bit PCM, queues them and keeps a looping
// 4-second device ring filled from a 40 ms service thread; each finished block corrects the
// shared playback clock by the sound still waiting in the ring.
// Threads: write() on the reader thread; the service on its own timer thread; mute, unmute,
// play, pause, clear and close on the controlling (UI or reader) thread, serialised by m_lock.
// All calls are safe, harmless no-ops without a device.
// Lock order: m_lock -> the stream's device lock -> the PCM queue lock -> a device's own lock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/audio_device.h"
#include "engine/audio_stream.h"

namespace zeb {

// G.711 mu-law byte to 16-bit linear sample.
int16_t mulaw_expand(uint8_t u);

// Who runs the 40 ms service: its own timer thread, or the owner calling service_tick()
// (deterministic tests).
enum class audio_service { timer_thread, manual };

class CAudioPlay {
  public:
    // clock: the player's shared clock (may be null: no correction). factory may be empty.
    CAudioPlay(audio_device_factory factory, std::atomic<int64_t>* clock,
               audio_service service = audio_service::timer_thread);
    CAudioPlay(const CAudioPlay&) = delete;
    CAudioPlay& operator=(const CAudioPlay&) = delete;
    virtual ~CAudioPlay();

    bool open_device();
    int last_open_error() const;  // failure code of the last open_device (0 ok)
    void write(int block_size, int volume, const uint8_t* mulaw, int64_t timestamp);
    bool play();
    void mute();
    void unmute();
    void pause();
    void pause_and_clear();
    void clear();
    void close_device();

    bool has_buffer() const;            // device state is buffer ready, playing or stopped
    std::size_t queued_blocks() const;  // sound blocks written and not yet in the device ring
    bool is_audible() const;

    // One run of the service; with audio_service::manual the owner calls it every 40 ms.
    void service_tick();

    // Flags kept for the media source. m_unmuted mirrors the stream's audible flag.
    std::atomic<bool> m_unmuted{true};
    std::atomic<bool> m_stopped{false};

  private:
    std::atomic<bool> m_closing{false};  // set by the destructor: write() does nothing
    // guards mute/unmute/play/pause/clear/close sequences against each other; first in order
    mutable std::mutex m_lock;
    audio_stream m_stream;
};

}  // namespace zeb
