#include "platform/qt_audio_device.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>

#include "platform/pulse_audio_device.h"

namespace zeb {

namespace {

// What the sink pulls from: an endless sequential stream read out of the ring.
class ring_reader : public QIODevice {
  public:
    explicit ring_reader(std::shared_ptr<sound_ring> ring) : m_ring(std::move(ring)) {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        return QIODevice::bytesAvailable() + static_cast<qint64>(QtAudioDevice::sink_buffer_bytes);
    }

  protected:
    qint64 readData(char* data, qint64 max_size) override {
        const qint64 size = max_size - max_size % 2;  // whole 16-bit samples
        if (size <= 0)
            return 0;
        m_ring->pull(reinterpret_cast<uint8_t*>(data), static_cast<uint32_t>(size), 1.0);
        return size;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    std::shared_ptr<sound_ring> m_ring;
};

// Set once a sink of this process has lost its server or none could be made: Qt's connection
// to the server does not come back within the process, so later devices use our own.
std::atomic<bool> g_qt_connection_lost{false};

}  // namespace

QtAudioDevice::QtAudioDevice() : m_ring(std::make_shared<sound_ring>()) {}

QtAudioDevice::~QtAudioDevice() {
    if (!m_thread)
        return;
    if (m_thread->isRunning()) {
        QMetaObject::invokeMethod(
            m_context.get(), [this] { destroy_sink(); }, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
    }
    m_context.reset();
}

int QtAudioDevice::create(uint32_t ring_bytes, const wave_format& format) {
    if (ring_bytes == 0 || ring_bytes % 2 != 0 || format.bits_per_sample != 16)
        return 4;
    if (m_thread)
        return 2;
    if (QCoreApplication::instance() == nullptr)
        return 1;
    m_ring->reset(ring_bytes);
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("zeb sound device"));
    m_context = std::make_unique<QObject>();
    m_context->moveToThread(m_thread.get());
    m_thread->start();
    int code = 3;
    QMetaObject::invokeMethod(
        m_context.get(), [&] { code = create_sink(format); }, Qt::BlockingQueuedConnection);
    m_usable = code == 0;
    if (code == 1)
        g_qt_connection_lost = true;
    return code;
}

int QtAudioDevice::create_sink(const wave_format& format) {
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull())
        return 1;
    QAudioFormat f;
    f.setSampleRate(format.samples_per_second);
    f.setChannelCount(format.channels);
    f.setSampleFormat(QAudioFormat::Int16);
    if (!output.isFormatSupported(f))
        return 4;
    m_sink = std::make_unique<QAudioSink>(output, f);
    m_sink->setBufferSize(sink_buffer_bytes);
    m_sink->setVolume(gain(m_volume));
    m_reader = std::make_unique<ring_reader>(m_ring);
    m_reader->open(QIODevice::ReadOnly | QIODevice::Unbuffered);  // cursor = what was pulled
    m_sink->start(m_reader.get());
    if (m_sink->error() != QAudio::NoError) {
        destroy_sink();
        return 1;
    }
    // Corked until the first play_looping(), then never again: it pulls silence while the ring
    // is stopped. Corking or uncorking a stream whose server has gone away aborts inside the
    // sound library, and a running stream closed at once leaves replies in flight at exit.
    m_sink->suspend();
    QObject::connect(m_sink.get(), &QAudioSink::stateChanged, m_sink.get(), [this] {
        if (m_sink->state() == QAudio::StoppedState && m_sink->error() != QAudio::NoError)
            mark_lost();  // the server went away: the cursor can no longer be read
    });
    // The sink is not always told that its server went away (only the first sink of a process
    // is); a stream that has failed answers a writable size of -1.
    m_watch = std::make_unique<QTimer>();
    QObject::connect(m_watch.get(), &QTimer::timeout, m_watch.get(), [this] {
        if (sink_running() && m_sink->bytesFree() < 0)
            mark_lost();
    });
    m_watch->start(200);
    return 0;
}

bool QtAudioDevice::sink_running() const {
    return m_sink &&
           (m_sink->state() == QAudio::ActiveState || m_sink->state() == QAudio::IdleState);
}

void QtAudioDevice::destroy_sink() {
    // A running stream is corked before it is closed, so that no reply of the server is still on
    // its way when the process ends (the sound library's teardown at exit trips over one). Not
    // when its server has gone away: its writable size is then -1, and corking would abort.
    m_watch.reset();
    if (sink_running() && m_sink->bytesFree() >= 0)
        m_sink->suspend();
    if (m_sink)
        m_sink->stop();
    m_sink.reset();
    m_reader.reset();
}

void QtAudioDevice::mark_lost() {
    g_qt_connection_lost = true;  // before the device reads as unusable: a reopen sees it
    m_usable = false;
}

void QtAudioDevice::post(void (QtAudioDevice::*action)()) {
    if (m_context)
        QMetaObject::invokeMethod(m_context.get(), [this, action] { (this->*action)(); });
}

void QtAudioDevice::start_pulling() {
    if (m_sink && m_sink->state() == QAudio::SuspendedState && !m_pulling) {
        m_pulling = true;
        m_sink->resume();
    }
}

void QtAudioDevice::apply_gain() {
    if (m_sink)
        m_sink->setVolume(gain(m_volume));
}

bool QtAudioDevice::play_looping() {
    if (!m_usable)
        return false;
    m_ring->set_playing(true);
    post(&QtAudioDevice::start_pulling);
    return true;
}

void QtAudioDevice::stop() {
    m_ring->set_playing(false);
}

void QtAudioDevice::set_play_position(uint32_t position) {
    m_ring->set_cursor(position);
}

bool QtAudioDevice::play_cursor(uint32_t& cursor) {
    if (!m_usable)
        return false;
    cursor = m_ring->cursor();
    return true;
}

audio_write_result QtAudioDevice::write(uint32_t position, const uint8_t* data, uint32_t size) {
    return m_ring->write(position, data, size);
}

bool QtAudioDevice::restore() {
    return m_usable;
}

bool QtAudioDevice::set_volume(int32_t volume) {
    if (!m_thread)
        return false;
    m_volume = std::clamp(volume, -10000, 0);
    post(&QtAudioDevice::apply_gain);
    return true;
}

bool QtAudioDevice::volume(int32_t& volume) {
    if (!m_thread)
        return false;
    volume = m_volume;
    return true;
}

double QtAudioDevice::gain(int32_t volume) {
    return volume_gain(volume);
}

bool QtAudioDevice::connection_lost() {
    return g_qt_connection_lost;
}

audio_device_factory qt_audio_device_factory() {
    return []() -> std::unique_ptr<AudioDevice> {
        // Without an application the Qt device reports that there is no device, whatever
        // server there is; our own connection is only the stand-in for a lost Qt one.
        if (QtAudioDevice::connection_lost() && QCoreApplication::instance() != nullptr)
            return std::make_unique<PulseAudioDevice>();
        return std::make_unique<QtAudioDevice>();
    };
}

}  // namespace zeb
