#pragma once
// The looping byte ring of a real sound device: written by the sound output's calls, read by
// the sound server's pulls on another thread. The cursor is how far the pulls have got; it only
// moves while playing, and a stopped ring gives silence.
// Threads: every member may be called from any thread; m_mutex is the innermost lock.

#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/audio_device.h"

namespace zeb {

class sound_ring {
  public:
    void reset(uint32_t size);  // size bytes of silence, cursor 0, stopped
    void set_playing(bool playing);
    void set_cursor(uint32_t position);
    uint32_t cursor() const;
    audio_write_result write(uint32_t position, const uint8_t* data, uint32_t size);
    // Fills size bytes (whole 16-bit samples) with what the cursor passes over, scaled by gain
    // (1.0 copies the samples unchanged), or with silence while stopped.
    void pull(uint8_t* out, uint32_t size, double gain);

  private:
    mutable std::mutex m_mutex;  // guards every member below; innermost lock
    std::vector<uint8_t> m_bytes;
    uint32_t m_cursor = 0;
    bool m_playing = false;
};

}  // namespace zeb
