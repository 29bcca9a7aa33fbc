#pragma once
// The sound output's device: a looping byte ring that plays by itself, with a readable play
// cursor. Stands for the platform's looping sound buffer. Implementations: the Qt Multimedia
// one (src/platform) and a simulated one for tests (engine/simulated_audio_device.h).
// Thread contract: a device is called by CAudioPlay only, under its stream's device lock, so
// calls never overlap. An implementation whose ring is read by another thread (a sound server's
// callback) guards the ring with a lock of its own, taken innermost.

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

namespace zeb {

struct wave_format {
    int channels = 1;
    int samples_per_second = 8000;
    int bits_per_sample = 16;
    int block_align() const { return channels * bits_per_sample / 8; }
    int bytes_per_second() const { return samples_per_second * block_align(); }
};

enum class audio_write_result { ok, buffer_lost, failed };

class AudioDevice {
  public:
    virtual ~AudioDevice() = default;
    // Creates the ring of ring_bytes in the given format. Returns 0 on success, else a failure
    // code: 1 no driver/device, 2 device already allocated, 3 other, 4 invalid argument,
    // 5 out of memory.
    virtual int create(uint32_t ring_bytes, const wave_format& format) = 0;
    // Starts looping playback from the play cursor; false on failure or a lost buffer.
    virtual bool play_looping() = 0;
    virtual void stop() = 0;
    // Moves the play cursor to position, stopped or playing.
    virtual void set_play_position(uint32_t position) = 0;
    // Bytes into the ring of the next byte to be played; false when it cannot be read.
    virtual bool play_cursor(uint32_t& cursor) = 0;
    // Copies size bytes into the ring at position, wrapping around its end.
    virtual audio_write_result write(uint32_t position, const uint8_t* data, uint32_t size) = 0;
    // Restores a lost buffer; true when it can be used again. False when the device itself is
    // gone (its sound server went away): the sound output then makes a new one.
    virtual bool restore() = 0;
    // Volume in hundredths of a decibel: 0 full, -10000 silent (gain = 10^(v / 2000)).
    virtual bool set_volume(int32_t volume) = 0;
    virtual bool volume(int32_t& volume) = 0;
};

// Linear gain of a volume in hundredths of a decibel: 10^(v / 2000), 0 at -10000 and below.
inline double volume_gain(int32_t volume) {
    if (volume <= -10000)
        return 0.0;
    if (volume >= 0)
        return 1.0;
    return std::pow(10.0, volume / 2000.0);
}

// Makes the device for a sound output; may return null (no sound device: play silently).
using audio_device_factory = std::function<std::unique_ptr<AudioDevice>()>;

}  // namespace zeb
