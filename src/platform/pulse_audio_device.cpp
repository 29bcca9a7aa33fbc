/*
 * Plays the looping ring through a PulseAudio playback stream. create() empties the way for a new
 * ring, starts the mainloop thread and waits under its lock while the state callbacks report first
 * the connection, then the stream. From then on the server's write requests pull samples from the
 * ring on the mainloop thread. The control calls touch only the ring, the volume and the atomic
 * link states, so they need no mainloop lock. Teardown undoes the steps in reverse, also after a
 * connect that got only part of the way.
 */
#include "platform/pulse_audio_device.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace zeb {

namespace {

// The states before ready, including the one before any connect, count as connecting, so a wait
// goes on through them.
PulseAudioDevice::link link_of(pa_context_state_t state) {
    switch (state) {
        case PA_CONTEXT_READY:
            return PulseAudioDevice::link::ready;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            return PulseAudioDevice::link::failed;
        default:
            return PulseAudioDevice::link::connecting;
    }
}

PulseAudioDevice::link link_of(pa_stream_state_t state) {
    switch (state) {
        case PA_STREAM_READY:
            return PulseAudioDevice::link::ready;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            return PulseAudioDevice::link::failed;
        default:
            return PulseAudioDevice::link::connecting;
    }
}

// Unlocks the mainloop when it goes out of scope.
class loop_lock {
  public:
    explicit loop_lock(pa_threaded_mainloop* loop) : m_loop(loop) {
        pa_threaded_mainloop_lock(loop);
    }
    ~loop_lock() { pa_threaded_mainloop_unlock(m_loop); }
    loop_lock(const loop_lock&) = delete;
    loop_lock& operator=(const loop_lock&) = delete;

  private:
    pa_threaded_mainloop* m_loop;
};

}  // namespace

PulseAudioDevice::PulseAudioDevice() = default;

PulseAudioDevice::~PulseAudioDevice() {
    disconnect();
}

int PulseAudioDevice::create(uint32_t ring_bytes, const wave_format& format) {
    if (ring_bytes == 0 || ring_bytes % 2 != 0 || format.bits_per_sample != 16)
        return 4;
    if (m_loop)
        return 2;
    m_ring.reset(ring_bytes);
    if (!connect(format)) {
        // connect() leaves whatever it had made when it failed. Its lock is released by now, which
        // stopping the mainloop requires.
        disconnect();
        return 1;
    }
    return 0;
}

bool PulseAudioDevice::connect(const wave_format& format) {
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        return false;
    if (pa_threaded_mainloop_start(m_loop) < 0)
        return false;
    // Held until connect() returns. Callbacks run with this lock taken, so no state change can
    // slip in between a check and the wait that follows it.
    loop_lock lock(m_loop);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
    m_context = pa_context_new(api, "ZEB Manager");
    if (!m_context)
        return false;
    pa_context_set_state_callback(m_context, &PulseAudioDevice::on_context_state, this);
    // Without autospawn a missing server makes the connect fail instead of starting one.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    // A server that accepts the connection but never answers must not hold the caller for ever.
    timeval limit{};
    // One limit spans both waits: 2000 ms is 2,000,000 microseconds from now, and time spent on
    // the connection is no longer there for the stream.
    pa_timeval_add(pa_gettimeofday(&limit), pa_usec_t(connect_limit_ms) * PA_USEC_PER_MSEC);
    pa_time_event* deadline = api->time_new(
        api, &limit,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
            auto* device = static_cast<PulseAudioDevice*>(self);
            device->m_timed_out = true;
            pa_threaded_mainloop_signal(device->m_loop, 0);
        },
        this);
    bool ready = wait_locked(m_context_link);
    if (ready) {
        pa_sample_spec sample{};
        sample.format = PA_SAMPLE_S16LE;
        sample.rate = static_cast<uint32_t>(format.samples_per_second);
        sample.channels = static_cast<uint8_t>(format.channels);
        m_stream = pa_stream_new(m_context, "ZEB Manager sound", &sample, nullptr);
        ready = m_stream != nullptr;
    }
    if (ready) {
        pa_stream_set_state_callback(m_stream, &PulseAudioDevice::on_stream_state, this);
        pa_stream_set_write_callback(m_stream, &PulseAudioDevice::on_write, this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        // 2000 bytes are 1000 samples of 16 bits, 125 ms at 8000 Hz mono. The fields set to -1
        // leave the choice to the server.
        attr.tlength = stream_buffer_bytes;
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(-1);
        // The wait is entered only if the request was accepted; otherwise no state change might
        // come to end it before the limit.
        ready = pa_stream_connect_playback(m_stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY,
                                           nullptr, nullptr) == 0 &&
                wait_locked(m_stream_link);
    }
    // Freed under the lock, so it cannot fire later and mark an established device as timed out.
    if (deadline)
        api->time_free(deadline);
    return ready;
}

// Waits, with the mainloop locked, until the link is ready (true) or has failed or the connect
// limit has passed (false).
bool PulseAudioDevice::wait_locked(const std::atomic<link>& which) {
    // The wait gives up the lock while asleep and holds it again on return. A signal does not say
    // what changed, hence the loop.
    while (which == link::connecting && !m_timed_out)
        pa_threaded_mainloop_wait(m_loop);
    return which == link::ready;
}

// Does nothing without a mainloop, so the destructor may follow a failed create(). Callbacks are
// removed first, so that closing the stream and connection does not call back into the device.
void PulseAudioDevice::disconnect() {
    if (!m_loop)
        return;
    {
        loop_lock lock(m_loop);
        if (m_stream) {
            pa_stream_set_write_callback(m_stream, nullptr, nullptr);
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            if (m_stream_link == link::ready)
                pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
    }
    // Must be outside the lock: stopping joins the mainloop thread, which may need that lock to
    // finish.
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
    // Makes play_looping(), play_cursor() and restore() answer false once the connection is
    // closed.
    m_context_link = link::failed;
    m_stream_link = link::failed;
}

void PulseAudioDevice::on_context_state(pa_context* context, void* self) {
    auto* device = static_cast<PulseAudioDevice*>(self);
    device->m_context_link = link_of(pa_context_get_state(context));
    if (device->m_context_link == link::failed)
        device->m_stream_link = link::failed;  // the stream goes with its connection
    pa_threaded_mainloop_signal(device->m_loop, 0);
}

void PulseAudioDevice::on_stream_state(pa_stream* stream, void* self) {
    auto* device = static_cast<PulseAudioDevice*>(self);
    device->m_stream_link = link_of(pa_stream_get_state(stream));
    pa_threaded_mainloop_signal(device->m_loop, 0);
}

void PulseAudioDevice::on_write(pa_stream* stream, size_t bytes, void* self) {
    auto* device = static_cast<PulseAudioDevice*>(self);
    size_t size = bytes - bytes % 2;  // whole 16-bit samples
    void* buffer = nullptr;
    if (size == 0 || pa_stream_begin_write(stream, &buffer, &size) < 0 || buffer == nullptr)
        return;
    // The server may grant a smaller area than asked for, so the size is made even again: 1001
    // would become 1000.
    size -= size % 2;
    // The volume is read at each pull, so a change is heard from the next pulled block on.
    device->m_ring.pull(static_cast<uint8_t*>(buffer), static_cast<uint32_t>(size),
                        volume_gain(device->m_volume));
    pa_stream_write(stream, buffer, size, nullptr, 0, PA_SEEK_RELATIVE);
}

bool PulseAudioDevice::play_looping() {
    if (m_stream_link != link::ready)
        return false;
    // Only the ring's state changes; the stream itself is neither started nor paused here.
    m_ring.set_playing(true);
    return true;
}

void PulseAudioDevice::stop() {
    m_ring.set_playing(false);
}

void PulseAudioDevice::set_play_position(uint32_t position) {
    m_ring.set_cursor(position);
}

bool PulseAudioDevice::play_cursor(uint32_t& cursor) {
    if (m_stream_link != link::ready)
        return false;
    cursor = m_ring.cursor();
    return true;
}

// Goes to the ring whatever the link state, so its result says nothing about the server.
audio_write_result PulseAudioDevice::write(uint32_t position, const uint8_t* data, uint32_t size) {
    return m_ring.write(position, data, size);
}

// Reconnects nothing; it only tells whether the stream still stands.
bool PulseAudioDevice::restore() {
    return m_stream_link == link::ready;
}

bool PulseAudioDevice::set_volume(int32_t volume) {
    if (!m_loop)
        return false;
    // Out-of-range values are pulled in: 500 becomes 0, and -12000 becomes -10000, a gain of
    // 10^-5.
    m_volume = std::clamp(volume, -10000, 0);
    return true;
}

bool PulseAudioDevice::volume(int32_t& volume) {
    if (!m_loop)
        return false;
    volume = m_volume;
    return true;
}

}  // namespace zeb
