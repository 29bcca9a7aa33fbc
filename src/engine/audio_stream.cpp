#include "engine/audio_stream.h"

#include <algorithm>
#include <chrono>

#include "engine/audio_play.h"

namespace zeb {

namespace {

// The largest cursor position a device may report; anything else is a failed read.
bool valid_cursor(uint32_t cursor) {
    return cursor < audio_stream::ring_bytes;
}

uint32_t ring_distance(uint32_t from, uint32_t to) {
    return (to + audio_stream::ring_bytes - from) % audio_stream::ring_bytes;
}

}  // namespace

audio_stream::audio_stream(audio_device_factory factory, std::atomic<int64_t>* clock,
                           bool own_timer)
    : m_factory(std::move(factory)),
      m_clock(clock),
      m_own_timer(own_timer),
      m_silence(ring_bytes, 0) {}

audio_stream::~audio_stream() {
    close();
}

bool audio_stream::open() {
    bool already_open = false;
    {
        std::lock_guard lock(m_device_mutex);
        already_open = m_device != nullptr;
    }
    if (already_open)
        close();

    std::unique_ptr<AudioDevice> device = m_factory ? m_factory() : nullptr;
    int code = device ? device->create(ring_bytes, format()) : 1;
    if (code < 0 || code > 5)
        code = 3;
    // Declared after device: the lock is released before a failed device is destroyed.
    std::lock_guard lock(m_device_mutex);
    m_last_open_error = code;
    if (code != 0)
        return false;
    m_device = std::move(device);
    m_health = health::working;
    m_volume_known = false;
    m_device->set_play_position(0);
    reset_positions_locked();
    write_silence_locked(silence_chunk);
    m_state = state::buffer_ready;
    apply_volume_locked(m_audible ? m_saved_volume : silent_volume);
    return true;
}

int audio_stream::last_open_error() const {
    std::lock_guard lock(m_device_mutex);
    return m_last_open_error;
}

void audio_stream::close() {
    pause();
    clear();
    std::unique_ptr<AudioDevice> device;
    {
        std::lock_guard lock(m_device_mutex);
        device = std::move(m_device);
        m_audible = true;
        m_state = state::no_device;
        m_health = health::working;
        m_volume_known = false;
    }
    // Released outside the lock: a device may wait for its own thread to end.
    device.reset();
}

void audio_stream::write(int block_size, int volume, const uint8_t* mulaw, int64_t timestamp) {
    if (block_size <= 0 || mulaw == nullptr)
        return;
    // Expanded here, on the writer's thread, so that the service only copies.
    std::vector<uint8_t> pcm(static_cast<std::size_t>(block_size) * 2);
    for (int i = 0; i < block_size; ++i) {
        const auto sample = static_cast<uint16_t>(mulaw_expand(mulaw[i]));
        pcm[2 * i] = static_cast<uint8_t>(sample & 0xFF);
        pcm[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
    }
    std::lock_guard lock(m_device_mutex);
    if (m_state == state::no_device)
        return;
    // While muted the volume is only remembered: unmute restores it.
    if (m_audible) {
        apply_volume_locked(volume);
    } else {
        m_saved_volume = volume;
    }
    m_queue.push(pcm.data(), pcm.size(), timestamp);
}

bool audio_stream::play() {
    bool started = false;
    {
        retired_device retired;
        std::lock_guard lock(m_device_mutex);
        if (m_state == state::no_device || !m_audible)
            return false;
        started = (m_health == health::working && start_device_locked()) ||
                  (reopen_locked(retired) && m_device->play_looping());
        if (!started)
            mark_lost_locked();
        // Playing even on a lost device: the service keeps time and tries again.
        m_state = state::playing;
    }
    if (m_own_timer && !m_timer.running()) {
        m_timer.start(std::chrono::milliseconds(period_ms), [this] { service_tick(); });
    }
    return started;
}

// Starts the device's looping playback, restoring a lost buffer once.
bool audio_stream::start_device_locked() {
    if (m_device->play_looping())
        return true;
    return m_device->restore() && m_device->play_looping();
}

// Replaces the device by a new one from the factory, with a fresh ring as open() makes it and
// the volume of the old one. False (and the old device kept) when none can be made.
bool audio_stream::reopen_locked(retired_device& retired) {
    retired = m_factory ? m_factory() : nullptr;
    if (!retired || retired->create(ring_bytes, format()) != 0)
        return false;
    std::swap(retired, m_device);
    m_health = health::working;
    const int32_t volume =
        !m_audible ? silent_volume : (m_volume_known ? m_device_volume : m_saved_volume);
    m_volume_known = false;
    m_device->set_play_position(0);
    reset_positions_locked();
    write_silence_locked(silence_chunk);
    apply_volume_locked(volume);
    return true;
}

void audio_stream::mark_lost_locked() {
    m_health = health::lost;
    m_ticks_to_retry = retry_ticks;
}

// A tick while the device is lost: every retry_ticks-th one makes a new device (which plays from
// the next tick on); the others drop one period of queued sound.
void audio_stream::tick_while_lost_locked(retired_device& retired) {
    if (--m_ticks_to_retry <= 0) {
        if (reopen_locked(retired) && m_device->play_looping())
            return;
        mark_lost_locked();
    }
    uint32_t left = tick_bytes;
    while (left > 0 && m_queue.drain(left, [&](const uint8_t*, uint32_t size, bool, int64_t) {
        left -= size;
        return true;
    })) {
    }
}

void audio_stream::mute() {
    std::lock_guard lock(m_device_mutex);
    if (!m_audible)
        return;
    if (m_device) {
        int32_t current = silent_volume;
        if (!m_device->volume(current))
            current = silent_volume;
        m_saved_volume = current;
        apply_volume_locked(silent_volume);
    }
    m_audible = false;
}

void audio_stream::unmute() {
    std::lock_guard lock(m_device_mutex);
    if (m_audible)
        return;
    if (m_device) {
        m_device->set_play_position(0);
        reset_positions_locked();
        write_silence_locked(silence_chunk);
    }
    m_audible = true;
    if (m_device)
        apply_volume_locked(m_saved_volume);
}

void audio_stream::pause() {
    bool playing = false;
    {
        std::lock_guard lock(m_device_mutex);
        playing = m_state == state::playing;
    }
    // Outside the device lock: a tick in progress may be waiting for it.
    stop_timer();
    std::lock_guard lock(m_device_mutex);
    if (playing && m_device) {
        m_device->set_play_position(0);
        reset_positions_locked();
        write_ring_locked(m_silence.data(), ring_bytes);
        m_write_position = 0;
        m_device->stop();
        m_state = state::stopped;
    }
    if (m_state != state::no_device)
        m_state = state::buffer_ready;
    m_underrun = false;
}

void audio_stream::service_tick() {
    retired_device retired;
    std::lock_guard lock(m_device_mutex);
    if (m_state != state::playing || !m_device)
        return;
    if (m_health == health::lost) {
        tick_while_lost_locked(retired);
        return;
    }

    uint32_t cursor = 0;
    if (!m_device->play_cursor(cursor) || !valid_cursor(cursor)) {
        if (!m_device->restore())
            mark_lost_locked();
        return;
    }
    const uint32_t moved = ring_distance(m_last_cursor, cursor);
    // Remembered even when unbelievable, so that the next tick measures from here and resumes.
    m_last_cursor = cursor;
    if (moved > max_cursor_move)
        return;

    const uint32_t free = ring_distance(m_write_position, cursor);
    const uint32_t queued = ring_bytes - free;
    const auto align = static_cast<uint32_t>(format().block_align());
    uint32_t writable = free * 99 / 100;
    writable -= writable % align;  // whole samples only, so the ring stays sample-aligned
    if (writable == 0)
        return;

    bool wrote_sound = false;
    const bool had_sound = m_queue.drain(
        writable, [&](const uint8_t* data, uint32_t size, bool ends_block, int64_t stamp) {
            if (!write_ring_locked(data, size))
                return false;
            wrote_sound = true;
            if (ends_block)
                correct_clock_locked(stamp);
            return true;
        });
    if (wrote_sound)
        m_underrun = false;
    if (!had_sound && queued <= silence_chunk) {
        // Keeps the looping ring from replaying stale sound while nothing is queued.
        write_silence_locked(std::min(writable, silence_chunk));
        m_underrun = true;
    }
}

bool audio_stream::has_buffer() const {
    std::lock_guard lock(m_device_mutex);
    return m_state != state::no_device;
}

bool audio_stream::is_audible() const {
    std::lock_guard lock(m_device_mutex);
    return m_audible;
}

void audio_stream::stop_timer() {
    if (m_own_timer)
        m_timer.stop();
}

void audio_stream::reset_positions_locked() {
    m_write_position = 0;
    m_last_cursor = 0;
}

void audio_stream::write_silence_locked(uint32_t size) {
    write_ring_locked(m_silence.data(), std::min<uint32_t>(size, ring_bytes));
}

// Copies into the ring at the write position and advances it. A lost buffer is restored and
// the write skipped (the caller keeps the bytes for the next tick).
bool audio_stream::write_ring_locked(const uint8_t* data, uint32_t size) {
    switch (m_device->write(m_write_position, data, size)) {
        case audio_write_result::ok:
            m_write_position = (m_write_position + size) % ring_bytes;
            return true;
        case audio_write_result::buffer_lost:
            m_device->restore();
            return false;
        case audio_write_result::failed:
            break;
    }
    return false;
}

// The clock becomes the finished block's timestamp minus the sound still waiting in the ring.
void audio_stream::correct_clock_locked(int64_t block_stamp) {
    if (!m_audible || m_clock == nullptr || m_clock->load() == 0)
        return;
    const uint32_t ahead = ring_distance(m_last_cursor, m_write_position);
    const float delay_ms =
        static_cast<float>(ahead) * 1000.0f / static_cast<float>(format().bytes_per_second());
    m_clock->store(block_stamp - static_cast<int64_t>(delay_ms));
}

void audio_stream::apply_volume_locked(int32_t volume) {
    if (m_volume_known && m_device_volume == volume)
        return;
    if (m_device->set_volume(volume)) {
        m_volume_known = true;
        m_device_volume = volume;
    }
}

}  // namespace zeb
