#pragma once
// Sound output: expands G.711 mu-law blocks to 16-bit PCM, queues them and keeps a looping
// 4-second device ring filled from a 40 ms service thread; each finished block corrects the
// shared playback clock by the sound still waiting in the ring.
// Threads: write() on the reader thread; the service on its own timer thread; mute, unmute,
// pause, clear and close on the caller's (UI) thread. All calls are safe without a device.

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/audio_device.h"

namespace zeb {

// G.711 mu-law byte to 16-bit linear sample.
int16_t mulaw_expand(uint8_t u);

class CAudioPlay {
public:
    // clock: the player's shared clock (may be null: no correction). factory may be empty.
    CAudioPlay(audio_device_factory factory, std::atomic<int64_t>* clock);
    CAudioPlay(const CAudioPlay&) = delete;
    CAudioPlay& operator=(const CAudioPlay&) = delete;
    virtual ~CAudioPlay();

    bool open_device();
    int last_open_error() const;   // failure code of the last open_device (0 ok)
    void write(int block_size, int volume, const uint8_t* mulaw, int64_t timestamp);
    bool play();
    void mute();
    void unmute();
    void pause();
    void pause_and_clear();
    void clear();
    void close_device();

    bool has_buffer() const;       // device state is buffer ready, playing or stopped
    bool is_audible() const;

    // Flags kept for the media source.
    std::atomic<bool> m_unmuted{true};
    std::atomic<bool> m_stopped{false};

private:
    struct impl;
    std::unique_ptr<impl> m_impl;
};

}  // namespace zeb
