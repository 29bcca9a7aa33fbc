/*
 * Serialises the control calls of a sound stream under one lock, so that sequences such as pause
 * then clear cannot interleave. Block writes, service ticks and queries bypass it and rely on the
 * stream's own locking. Opening, muting, unmuting and closing also update a public copy of the
 * audible flag.
 */
#include "engine/audio_play.h"

namespace zeb {

int16_t mulaw_expand(uint8_t u) {
    const int v = static_cast<uint8_t>(~u);
    // Byte 0x80 inverts to 0x7F: ((15 << 3) + 132) << 7 is 32256, less 132 gives 32124; byte 0x00
    // gives -32124.
    const int magnitude = ((((v & 0x0F) << 3) + 132) << ((v >> 4) & 7)) - 132;
    return static_cast<int16_t>((u & 0x80) != 0 ? magnitude : -magnitude);
}

CAudioPlay::CAudioPlay(audio_device_factory factory, std::atomic<int64_t>* clock,
                       audio_service service)
    : m_stream(std::move(factory), clock, service == audio_service::timer_thread) {}

CAudioPlay::~CAudioPlay() {
    m_closing = true;
    close_device();
}

bool CAudioPlay::open_device() {
    std::lock_guard lock(m_lock);
    const bool opened = m_stream.open();
    // Read back because reopening over an existing device undoes a mute, while one made without a
    // device survives.
    m_unmuted = m_stream.is_audible();
    return opened;
}

int CAudioPlay::last_open_error() const {
    return m_stream.last_open_error();
}

void CAudioPlay::write(int block_size, int volume, const uint8_t* mulaw, int64_t timestamp) {
    if (m_closing)
        return;
    m_stream.write(block_size, volume, mulaw, timestamp);
}

bool CAudioPlay::play() {
    std::lock_guard lock(m_lock);
    return m_stream.play();
}

void CAudioPlay::mute() {
    std::lock_guard lock(m_lock);
    m_stream.mute();
    m_unmuted = false;
}

void CAudioPlay::unmute() {
    std::lock_guard lock(m_lock);
    m_stream.unmute();
    m_unmuted = true;
}

void CAudioPlay::pause() {
    std::lock_guard lock(m_lock);
    m_stream.pause();
}

void CAudioPlay::pause_and_clear() {
    std::lock_guard lock(m_lock);
    // Stops the service timer first, so its ticks no longer drain the queue being cleared.
    m_stream.pause();
    m_stream.clear();
}

void CAudioPlay::clear() {
    std::lock_guard lock(m_lock);
    m_stream.clear();
}

void CAudioPlay::close_device() {
    std::lock_guard lock(m_lock);
    m_stream.close();
    // The stream's close also drops any mute.
    m_unmuted = true;
}

bool CAudioPlay::has_buffer() const {
    return m_stream.has_buffer();
}

std::size_t CAudioPlay::queued_blocks() const {
    return m_stream.queued_blocks();
}

bool CAudioPlay::is_audible() const {
    return m_stream.is_audible();
}

void CAudioPlay::service_tick() {
    m_stream.service_tick();
}

}  // namespace zeb
