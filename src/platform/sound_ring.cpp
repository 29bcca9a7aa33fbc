/*
 * Keeps a ring of sound bytes that one side fills at chosen positions while the other pulls from a
 * moving cursor. Each call takes the mutex, so a pull sees a write whole or not at all. A reset
 * must give the ring a size first; until then writes fail and pulls give silence.
 */
#include "platform/sound_ring.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zeb {

namespace {

// Scales 16-bit little-endian samples in place.
void scale(uint8_t* bytes, uint32_t size, double gain) {
    // The cast to int16_t restores the sign: bytes 00 80 are -32768, and a gain of 0.5 makes them
    // 00 C0, which is -16384. An odd last byte is left as it is.
    for (uint32_t i = 0; i + 1 < size; i += 2) {
        const auto sample = static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8));
        const long scaled = std::lround(sample * gain);
        const auto out = static_cast<uint16_t>(std::clamp<long>(scaled, -32768, 32767));
        bytes[i] = static_cast<uint8_t>(out & 0xFF);
        bytes[i + 1] = static_cast<uint8_t>(out >> 8);
    }
}

}  // namespace

void sound_ring::reset(uint32_t size) {
    std::lock_guard lock(m_mutex);
    m_bytes.assign(size, 0);
    m_cursor = 0;
    m_playing = false;
}

void sound_ring::set_playing(bool playing) {
    std::lock_guard lock(m_mutex);
    m_playing = playing;
}

void sound_ring::set_cursor(uint32_t position) {
    std::lock_guard lock(m_mutex);
    // An empty ring would mean a modulo by zero.
    if (!m_bytes.empty())
        m_cursor = position % static_cast<uint32_t>(m_bytes.size());
}

uint32_t sound_ring::cursor() const {
    std::lock_guard lock(m_mutex);
    return m_cursor;
}

audio_write_result sound_ring::write(uint32_t position, const uint8_t* data, uint32_t size) {
    std::lock_guard lock(m_mutex);
    const auto ring_size = static_cast<uint32_t>(m_bytes.size());
    if (ring_size == 0 || size > ring_size || data == nullptr)
        return audio_write_result::failed;
    position %= ring_size;
    // Splits at the ring's end: with 100 bytes, position 90 and size 30, 10 bytes go to 90 and 20
    // to the start.
    const uint32_t first = std::min(size, ring_size - position);
    std::memcpy(m_bytes.data() + position, data, first);
    std::memcpy(m_bytes.data(), data + first, size - first);
    return audio_write_result::ok;
}

void sound_ring::pull(uint8_t* out, uint32_t size, double gain) {
    {
        std::lock_guard lock(m_mutex);
        const auto ring_size = static_cast<uint32_t>(m_bytes.size());
        if (!m_playing || ring_size == 0) {
            std::memset(out, 0, size);
            return;
        }
        // May go round more than once: with a ring of 100, cursor 90 and size 250, the pieces are
        // 10, 100, 100 and 40, and the cursor ends at 40.
        for (uint32_t done = 0; done < size;) {
            const uint32_t piece = std::min(size - done, ring_size - m_cursor);
            std::memcpy(out + done, m_bytes.data() + m_cursor, piece);
            done += piece;
            m_cursor = (m_cursor + piece) % ring_size;
        }
    }
    if (gain < 1.0)
        scale(out, size, gain);
}

}  // namespace zeb
