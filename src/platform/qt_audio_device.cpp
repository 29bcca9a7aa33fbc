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
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace zeb {

// The looping ring: written by CAudioPlay's calls, read by the sink's pulls on the device
// thread. The cursor only moves while playing; a stopped ring gives silence.
struct QtAudioDevice::ring {
    std::mutex mutex;  // guards every member below; innermost lock
    std::vector<uint8_t> bytes;
    uint32_t cursor = 0;
    bool playing = false;
};

namespace {

// What the sink pulls from: an endless sequential stream read out of the ring.
class ring_reader : public QIODevice {
  public:
    explicit ring_reader(std::shared_ptr<QtAudioDevice::ring> ring) : m_ring(std::move(ring)) {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        return QIODevice::bytesAvailable() + static_cast<qint64>(QtAudioDevice::sink_buffer_bytes);
    }

  protected:
    qint64 readData(char* data, qint64 max_size) override {
        const qint64 size = max_size - max_size % 2;  // whole 16-bit samples
        if (size <= 0)
            return 0;
        std::lock_guard lock(m_ring->mutex);
        const auto ring_size = static_cast<qint64>(m_ring->bytes.size());
        if (!m_ring->playing || ring_size == 0) {
            std::memset(data, 0, static_cast<size_t>(size));
            return size;
        }
        qint64 done = 0;
        while (done < size) {
            const qint64 piece = std::min(size - done, ring_size - m_ring->cursor);
            std::memcpy(data + done, m_ring->bytes.data() + m_ring->cursor,
                        static_cast<size_t>(piece));
            done += piece;
            m_ring->cursor = static_cast<uint32_t>((m_ring->cursor + piece) % ring_size);
        }
        return size;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    std::shared_ptr<QtAudioDevice::ring> m_ring;
};

}  // namespace

QtAudioDevice::QtAudioDevice() : m_ring(std::make_shared<ring>()) {}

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
    {
        std::lock_guard lock(m_ring->mutex);
        m_ring->bytes.assign(ring_bytes, 0);
        m_ring->cursor = 0;
        m_ring->playing = false;
    }
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("zeb sound device"));
    m_context = std::make_unique<QObject>();
    m_context->moveToThread(m_thread.get());
    m_thread->start();
    int code = 3;
    QMetaObject::invokeMethod(
        m_context.get(), [&] { code = create_sink(format); }, Qt::BlockingQueuedConnection);
    m_usable = code == 0;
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
            m_usable = false;  // the server went away: the cursor can no longer be read
    });
    // The sink is not always told that its server went away (only the first sink of a process
    // is); a stream that has failed answers a writable size of -1.
    m_watch = std::make_unique<QTimer>();
    QObject::connect(m_watch.get(), &QTimer::timeout, m_watch.get(), [this] {
        if (sink_running() && m_sink->bytesFree() < 0)
            m_usable = false;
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
    {
        std::lock_guard lock(m_ring->mutex);
        m_ring->playing = true;
    }
    post(&QtAudioDevice::start_pulling);
    return true;
}

void QtAudioDevice::stop() {
    std::lock_guard lock(m_ring->mutex);
    m_ring->playing = false;
}

void QtAudioDevice::set_play_position(uint32_t position) {
    std::lock_guard lock(m_ring->mutex);
    if (!m_ring->bytes.empty()) {
        m_ring->cursor = position % static_cast<uint32_t>(m_ring->bytes.size());
    }
}

bool QtAudioDevice::play_cursor(uint32_t& cursor) {
    if (!m_usable)
        return false;
    std::lock_guard lock(m_ring->mutex);
    cursor = m_ring->cursor;
    return true;
}

audio_write_result QtAudioDevice::write(uint32_t position, const uint8_t* data, uint32_t size) {
    std::lock_guard lock(m_ring->mutex);
    const auto ring_size = static_cast<uint32_t>(m_ring->bytes.size());
    if (ring_size == 0 || size > ring_size || data == nullptr)
        return audio_write_result::failed;
    position %= ring_size;
    const uint32_t first = std::min(size, ring_size - position);
    std::memcpy(m_ring->bytes.data() + position, data, first);
    std::memcpy(m_ring->bytes.data(), data + first, size - first);
    return audio_write_result::ok;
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
    if (volume <= -10000)
        return 0.0;
    if (volume >= 0)
        return 1.0;
    return std::pow(10.0, volume / 2000.0);
}

audio_device_factory qt_audio_device_factory() {
    return [] { return std::make_unique<QtAudioDevice>(); };
}

}  // namespace zeb
