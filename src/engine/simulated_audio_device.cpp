/*
 * Imitates a looping sound ring in memory. create() sizes the ring, write() fills it, and
 * advance() moves the cursor while m_playing is set, copying each byte it passes to m_played. The
 * injected failures are flags that the device calls test under m_mutex; a lost buffer lasts until
 * restore() succeeds, while nothing here clears m_gone.
 */
#include "engine/simulated_audio_device.h"

#include <algorithm>

namespace zeb {

int simulated_audio_device::create(uint32_t ring_bytes, const wave_format& format) {
    std::lock_guard lock(m_mutex);
    // A non-zero code stays in force for later calls until set_create_result() changes it, and the
    // old ring and format are left as they were.
    if (m_create_result != 0)
        return m_create_result;
    if (ring_bytes == 0)
        return 4;
    m_format = format;
    m_ring.assign(ring_bytes, 0xAA);  // not silence: a test sees what was never written
    m_cursor = 0;
    return 0;
}

bool simulated_audio_device::play_looping() {
    std::lock_guard lock(m_mutex);
    if (m_ring.empty() || m_lost || m_gone)
        return false;
    m_playing = true;
    return true;
}

void simulated_audio_device::stop() {
    std::lock_guard lock(m_mutex);
    m_playing = false;
}

void simulated_audio_device::set_play_position(uint32_t position) {
    std::lock_guard lock(m_mutex);
    // Positions wrap to the ring's size; the check keeps the modulo from dividing by zero before
    // create().
    if (!m_ring.empty())
        m_cursor = position % static_cast<uint32_t>(m_ring.size());
}

bool simulated_audio_device::play_cursor(uint32_t& cursor) {
    std::lock_guard lock(m_mutex);
    if (m_fail_cursor || m_gone || m_ring.empty())
        return false;
    cursor = m_cursor;
    return true;
}

audio_write_result simulated_audio_device::write(uint32_t position, const uint8_t* data,
                                                 uint32_t size) {
    std::lock_guard lock(m_mutex);
    // The request is used up by one write, but m_lost stays set, so later writes report the loss
    // too until restore(). Playback stops along with it.
    if (m_lose_next_write) {
        m_lose_next_write = false;
        m_lost = true;
        m_playing = false;
    }
    if (m_lost)
        return audio_write_result::buffer_lost;
    if (m_ring.empty() || size > m_ring.size())
        return audio_write_result::failed;
    // Writes wrap at the end: in a ring of 8, four bytes at position 6 land at 6, 7, 0 and 1.
    for (uint32_t i = 0; i < size; ++i)
        m_ring[(position + i) % m_ring.size()] = data[i];
    ++m_write_calls;
    return audio_write_result::ok;
}

bool simulated_audio_device::restore() {
    std::lock_guard lock(m_mutex);
    // Counts attempts, including those that fail.
    ++m_restores;
    if (m_gone)
        return false;
    // Playback does not resume by itself after a loss: m_playing stays false until play_looping()
    // is called again.
    m_lost = false;
    return true;
}

bool simulated_audio_device::set_volume(int32_t volume) {
    std::lock_guard lock(m_mutex);
    // Out-of-range values are clamped and still succeed: 500 is stored as 0, -20000 as -10000.
    m_volume = std::clamp(volume, -10000, 0);
    return true;
}

bool simulated_audio_device::volume(int32_t& volume) {
    std::lock_guard lock(m_mutex);
    if (m_fail_volume)
        return false;
    volume = m_volume;
    return true;
}

void simulated_audio_device::set_create_result(int code) {
    std::lock_guard lock(m_mutex);
    m_create_result = code;
}

void simulated_audio_device::advance(uint32_t bytes) {
    std::lock_guard lock(m_mutex);
    if (!m_playing || m_ring.empty())
        return;
    // The ring is not cleared behind the cursor, so bytes that are not rewritten are recorded
    // again on the next round. In a ring of 4 with the cursor at 3, advancing by 3 records
    // positions 3, 0 and 1 and leaves the cursor at 2.
    for (uint32_t i = 0; i < bytes; ++i) {
        m_played.push_back(m_ring[m_cursor]);
        m_cursor = (m_cursor + 1) % static_cast<uint32_t>(m_ring.size());
    }
}

void simulated_audio_device::lose_buffer() {
    std::lock_guard lock(m_mutex);
    m_lose_next_write = true;
}

void simulated_audio_device::fail_cursor_reads(bool fail) {
    std::lock_guard lock(m_mutex);
    m_fail_cursor = fail;
}

void simulated_audio_device::fail_volume_reads(bool fail) {
    std::lock_guard lock(m_mutex);
    m_fail_volume = fail;
}

void simulated_audio_device::go_away() {
    std::lock_guard lock(m_mutex);
    m_gone = true;
    m_playing = false;
}

std::vector<uint8_t> simulated_audio_device::played() const {
    std::lock_guard lock(m_mutex);
    return m_played;
}

size_t simulated_audio_device::played_count() const {
    std::lock_guard lock(m_mutex);
    return m_played.size();
}

std::vector<uint8_t> simulated_audio_device::ring() const {
    std::lock_guard lock(m_mutex);
    return m_ring;
}

uint32_t simulated_audio_device::cursor() const {
    std::lock_guard lock(m_mutex);
    return m_cursor;
}

bool simulated_audio_device::playing() const {
    std::lock_guard lock(m_mutex);
    return m_playing;
}

int32_t simulated_audio_device::current_volume() const {
    std::lock_guard lock(m_mutex);
    return m_volume;
}

uint32_t simulated_audio_device::ring_size() const {
    std::lock_guard lock(m_mutex);
    return static_cast<uint32_t>(m_ring.size());
}

wave_format simulated_audio_device::created_format() const {
    std::lock_guard lock(m_mutex);
    return m_format;
}

int simulated_audio_device::write_calls() const {
    std::lock_guard lock(m_mutex);
    return m_write_calls;
}

int simulated_audio_device::restores() const {
    std::lock_guard lock(m_mutex);
    return m_restores;
}

}  // namespace zeb
