#pragma once
// A sound device for tests: the ring "plays" only when the test moves the play cursor with
// advance(), and every byte the cursor passes over is recorded. Failures are injected on
// request: a failing create, a lost buffer on the next write, failing cursor or volume reads, a
// device whose sound server has gone away.
// Threads: the AudioDevice calls come from CAudioPlay (service or controlling thread), the
// test's controls from the test's thread; m_mutex makes every member safe to call from any
// thread and is the innermost lock.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/audio_device.h"

namespace zeb {

class simulated_audio_device : public AudioDevice {
  public:
    int create(uint32_t ring_bytes, const wave_format& format) override;
    bool play_looping() override;
    void stop() override;
    void set_play_position(uint32_t position) override;
    bool play_cursor(uint32_t& cursor) override;
    audio_write_result write(uint32_t position, const uint8_t* data, uint32_t size) override;
    bool restore() override;
    bool set_volume(int32_t volume) override;
    bool volume(int32_t& volume) override;

    // Test controls.
    void set_create_result(int code);  // returned by the next create()
    void advance(uint32_t bytes);      // plays bytes when playing; else nothing
    void lose_buffer();                // the next write reports a lost buffer
    void fail_cursor_reads(bool fail);
    void fail_volume_reads(bool fail);
    // The server has gone away: the device stops, and playing, the cursor and restoring fail.
    void go_away();

    // Observations.
    std::vector<uint8_t> played() const;  // every byte the cursor passed, in order
    size_t played_count() const;          // how many bytes the cursor passed
    std::vector<uint8_t> ring() const;
    uint32_t cursor() const;
    bool playing() const;
    int32_t current_volume() const;
    uint32_t ring_size() const;
    wave_format created_format() const;
    int write_calls() const;  // writes that reached the ring
    int restores() const;

  private:
    mutable std::mutex m_mutex;  // guards every member below; innermost lock
    int m_create_result = 0;
    wave_format m_format;
    std::vector<uint8_t> m_ring;
    std::vector<uint8_t> m_played;
    uint32_t m_cursor = 0;
    bool m_playing = false;
    bool m_lost = false;
    bool m_lose_next_write = false;
    bool m_fail_cursor = false;
    bool m_fail_volume = false;
    bool m_gone = false;
    int32_t m_volume = 0;
    int m_write_calls = 0;
    int m_restores = 0;
};

}  // namespace zeb
