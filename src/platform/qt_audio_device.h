#pragma once
// The real sound device on Qt Multimedia: a QAudioSink pulls 16-bit mono 8000 Hz from our
// looping ring through a QIODevice of our own; the play cursor is where that pull has got to.
// Volume v (hundredths of a decibel) is the sink's linear gain 10^(v / 2000); -10000 is 0.
//
// Threads: the sink and its reader live on the device's own QThread (started by create(),
// stopped by the destructor), which needs a QCoreApplication in the process (without one,
// or without an audio server or output, create() reports 1 and the caller plays silently).
// The AudioDevice calls may come from any thread except the device's own, one at a time
// (CAudioPlay's device lock). create() and the destructor wait for the device thread; the
// other calls never wait for it: they work on the shared ring under its lock and post the
// volume and the first start to the device thread. From the first play_looping() to the destructor
// the sink keeps pulling, silence while the ring is stopped; once its server has gone away the
// cursor can no longer be read, and the device cannot be restored.
// Qt 6.4 keeps one connection to the sound server per process and does not make a new one once
// the server has gone away (nor when there was none at first): every later sink fails. The
// factory therefore makes our own PulseAudioDevice instead once a Qt sink has failed.

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/audio_device.h"
#include "platform/sound_ring.h"

class QAudioSink;
class QIODevice;
class QObject;
class QThread;
class QTimer;

namespace zeb {

class QtAudioDevice : public AudioDevice {
  public:
    QtAudioDevice();
    QtAudioDevice(const QtAudioDevice&) = delete;
    QtAudioDevice& operator=(const QtAudioDevice&) = delete;
    ~QtAudioDevice() override;

    int create(uint32_t ring_bytes, const wave_format& format) override;
    bool play_looping() override;
    void stop() override;
    void set_play_position(uint32_t position) override;
    bool play_cursor(uint32_t& cursor) override;
    audio_write_result write(uint32_t position, const uint8_t* data, uint32_t size) override;
    bool restore() override;
    bool set_volume(int32_t volume) override;
    bool volume(int32_t& volume) override;

    // Linear gain of a volume in hundredths of a decibel.
    static double gain(int32_t volume);
    // Bytes the sink is asked to buffer (125 ms). What it pulls at once (after an underrun) must
    // stay below one silence chunk (2,560 bytes), or the start of a sound after an unmute would
    // land behind the cursor.
    static constexpr int sink_buffer_bytes = 2000;
    // True once a Qt sink of this process has lost its server or none could be made.
    static bool connection_lost();

  private:
    int create_sink(const wave_format& format);  // runs on the device thread
    void destroy_sink();                         // runs on the device thread
    bool sink_running() const;                   // runs on the device thread
    void post(void (QtAudioDevice::*action)());  // queued call on the device thread
    void start_pulling();  // uncorks the sink once, at the first play_looping()
    void apply_gain();
    void mark_lost();  // the sink has failed; on either thread

    std::shared_ptr<sound_ring> m_ring;  // shared with the sink's reader
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QObject> m_context;  // lives on m_thread; target of posted calls
    // Touched only on the device thread (created and destroyed there).
    std::unique_ptr<QIODevice> m_reader;
    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<QTimer> m_watch;  // notices a failed stream
    bool m_pulling = false;           // the sink has been uncorked
    std::atomic<int32_t> m_volume{0};
    std::atomic<bool> m_usable{false};  // false once the sink has failed (set on either thread)
};

// The factory to give a sound output for real sound: a QtAudioDevice, or a PulseAudioDevice once
// Qt's connection to the server is lost.
audio_device_factory qt_audio_device_factory();

}  // namespace zeb
