#pragma once
// A sound device on our own connection to the PulseAudio server (libpulse's asynchronous API on
// its threaded mainloop): one connection and one playback stream per device, so that a device
// made after the server came back has a working connection. Used by qt_audio_device_factory()
// once Qt's connection is lost. The stream pulls 16-bit mono 8000 Hz from our looping ring,
// about 125 ms ahead; the play cursor is where the pulls have got to. Volume v (hundredths of a
// decibel) scales the pulled samples by 10^(v / 2000); 0 copies them unchanged.
//
// Threads: create() starts the mainloop thread and waits (at most connect_limit_ms) until the
// stream is ready; the destructor stops it. The write callback runs on the mainloop thread and
// takes only the ring's lock. The AudioDevice calls come from one thread at a time (CAudioPlay's
// device lock) and never wait for the server. Once the server has gone away the cursor can no
// longer be read and the device cannot be restored: the owner makes a new one.

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/audio_device.h"
#include "platform/sound_ring.h"

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;
struct pa_time_event;

namespace zeb {

class PulseAudioDevice : public AudioDevice {
  public:
    // How long create() waits for a server that neither answers nor refuses.
    static constexpr int connect_limit_ms = 2000;
    // Bytes the server is asked to keep buffered (125 ms), as the Qt sink's buffer.
    static constexpr uint32_t stream_buffer_bytes = 2000;

    PulseAudioDevice();
    PulseAudioDevice(const PulseAudioDevice&) = delete;
    PulseAudioDevice& operator=(const PulseAudioDevice&) = delete;
    ~PulseAudioDevice() override;

    int create(uint32_t ring_bytes, const wave_format& format) override;
    bool play_looping() override;
    void stop() override;
    void set_play_position(uint32_t position) override;
    bool play_cursor(uint32_t& cursor) override;
    audio_write_result write(uint32_t position, const uint8_t* data, uint32_t size) override;
    bool restore() override;
    bool set_volume(int32_t volume) override;
    bool volume(int32_t& volume) override;

    // Where the connection and the stream stand.
    enum class link { connecting, ready, failed };

  private:
    bool connect(const wave_format& format);  // true when the stream is ready
    bool wait_locked(const std::atomic<link>& which);
    void disconnect();

    static void on_context_state(pa_context* context, void* self);
    static void on_stream_state(pa_stream* stream, void* self);
    static void on_write(pa_stream* stream, size_t bytes, void* self);

    sound_ring m_ring;
    std::atomic<int32_t> m_volume{0};
    // The mainloop and what lives on it: made and freed by the calling thread, used by the
    // mainloop thread in between; the mainloop's own lock guards the libpulse objects.
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    std::atomic<link> m_context_link{link::connecting};  // set by the mainloop's callbacks
    std::atomic<link> m_stream_link{link::connecting};
    std::atomic<bool> m_timed_out{false};  // the connect limit has passed
};

}  // namespace zeb
