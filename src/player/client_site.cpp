/*
 * Holds at most one recording and passes playback commands and queries on to its media source.
 * open() builds a transform around the caller's picture callback, opens a source on it and
 * publishes the source under m_source_lock; a timer tick then moves m_global_ts, the clock whose
 * address the source was given. Getters built on read_source take the lock and may run beside open
 * and close. The commands use m_source without it, so they must be serialised with open, close and
 * the destructor.
 */
#include "player/client_site.h"

#include "engine/media_transform.h"
#include "engine/playback_mode.h"

namespace zeb {

namespace {

// Returns 1 when a time was written and 0 when out is null, so the time getters report 0 both for
// a null out and for no source.
int unpack_into(packed_stamp stamp, calendar_time* out) {
    if (!out)
        return 0;
    *out = unpack_stamp(stamp);
    return 1;
}

}  // namespace

CClientSite::CClientSite() = default;

CClientSite::~CClientSite() {
    // The tick reads the source: the timer goes first, then the recording.
    stop_timer();
    release_recording();
}

// The source was opened with a raw pointer to the transform, so the transform is destroyed last.
// With nothing open this does nothing.
void CClientSite::release_recording() {
    if (m_source)
        m_source->close(false);
    if (m_transform)
        m_transform->stop(true);
    std::unique_ptr<c_vela_eye_media_source> old;
    {
        // Just the move is done under the lock. After it, read_source and on_tick find null, and
        // the source's destructor runs without holding them up.
        std::lock_guard lock(m_source_lock);
        old = std::move(m_source);
    }
    old.reset();
    m_transform.reset();
}

// Runs f with the lock held, so release_recording cannot take the source away during the call. A
// slow f holds up the tick and the publishing in open.
template <typename F, typename R>
R CClientSite::read_source(F f, R none) {
    std::lock_guard lock(m_source_lock);
    return m_source ? f(*m_source) : none;
}

bool CClientSite::open(source_open_params* params, picture_callback callback, void* context,
                       bool keep) {
    // This comes before the check of params, so with keep false the previous recording is closed,
    // though still held, even when the params are then refused.
    if (!keep)
        close(false);
    if (!params || params->open_kind != 2)
        return false;
    // Whatever was open is replaced: its source and transform are released first.
    release_recording();
    m_transform = std::make_unique<c_hdvr_media_transform>(callback, context);
    auto source = std::make_unique<c_vela_eye_media_source>();
    m_callback = callback;
    // The timer may still be running from an earlier open, but its tick finds no source until the
    // new one is published, so the clock stays 0 while the file opens.
    m_global_ts = 0;
    params->clock = &m_global_ts;
    if (!is_timer_running())
        start_timer(kPlayerTickMs);
    // Opened before it is published: the getters of other threads never see a half-open
    // source, and a cancelled open leaves no recording.
    if (!source->open_source(params, m_transform.get())) {
        // The source goes before the transform it points to, as in release_recording. The timer is
        // left running; its ticks do nothing without a source.
        source.reset();
        m_transform->stop(true);
        m_transform.reset();
        return false;
    }
    std::lock_guard lock(m_source_lock);
    m_source = std::move(source);
    return true;
}

// Without release the closed source stays in place and the getters go on asking it. With release,
// release_recording closes it a second time, so the source's close must bear being repeated.
void CClientSite::close(bool release) {
    if (!m_source)
        return;
    m_source->close(false);
    if (release)
        release_recording();
}

void CClientSite::on_tick() {
    std::lock_guard lock(m_source_lock);
    if (!m_source)
        return;
    const int mode = m_source->get_mode();
    const int speed = m_source->get_speed();
    // Stays 0 in a mode not named below, and the clock then stands still. In kModeForward a speed
    // of 4 adds 4 * kPlayerTickMs per tick, and a speed of 0 or less adds plain kPlayerTickMs.
    int64_t step = 0;
    if (speed > 0) {
        if (mode == kModeIdle || mode == kModeForward || mode == kModeBackward ||
            mode == kModeStepForward || mode == kModeStepBackward) {
            step = int64_t(kPlayerTickMs) * speed;
        }
    } else if (mode == kModeIdle || mode == kModeForward || mode == kModeStepForward) {
        step = kPlayerTickMs;
    } else if (mode == kModeBackward || mode == kModeStepBackward) {
        step = -kPlayerTickMs;
    }
    if (step != 0)
        m_global_ts.fetch_add(step);
}

// The two step modes have calls of their own; any other value goes to start unchecked. True means
// that a source was there, not that playback began.
bool CClientSite::play(int mode) {
    if (!m_source)
        return false;
    if (mode == kModeStepForward) {
        m_source->step_forward();
    } else if (mode == kModeStepBackward) {
        m_source->step_backward();
    } else {
        m_source->start(mode);
    }
    return true;
}

void CClientSite::set_stream_mask(int mask) {
    if (!m_source)
        return;
    // Read before the mask changes, so that playback is started again in the mode it had.
    const int mode = m_source->get_mode();
    m_source->set_stream_mask(mask);
    m_source->start(mode);
}

void CClientSite::pause() {
    if (m_source)
        m_source->stop();
}

bool CClientSite::is_open() {
    return read_source([](c_vela_eye_media_source& s) { return s.is_opened(); }, false);
}

int CClientSite::get_start_time(calendar_time* out) {
    // Cleared first, so that out holds a default time and not its old contents when no recording
    // is open.
    if (out)
        *out = calendar_time{};
    return read_source(
        [&](c_vela_eye_media_source& s) { return unpack_into(s.get_start_stamp(), out); }, 0);
}

packed_stamp CClientSite::get_start_stamp() {
    return read_source([](c_vela_eye_media_source& s) { return s.get_start_stamp(); },
                       packed_stamp(0));
}

int CClientSite::get_end_time(calendar_time* out) {
    if (out)
        *out = calendar_time{};
    return read_source(
        [&](c_vela_eye_media_source& s) { return unpack_into(s.get_end_stamp(), out); }, 0);
}

packed_stamp CClientSite::get_end_stamp() {
    return read_source([](c_vela_eye_media_source& s) { return s.get_end_stamp(); },
                       packed_stamp(0));
}

int CClientSite::get_current_time(calendar_time* out) {
    if (out)
        *out = calendar_time{};
    return read_source(
        [&](c_vela_eye_media_source& s) {
            return unpack_into(packed_stamp(s.get_current_stamp()), out);
        },
        0);
}

int64_t CClientSite::get_current_stamp() {
    return read_source([](c_vela_eye_media_source& s) { return s.get_current_stamp(); },
                       int64_t(0));
}

int64_t CClientSite::get_first_index_offset() {
    return read_source([](c_vela_eye_media_source& s) { return s.get_first_index_offset(false); },
                       int64_t(0));
}

int64_t CClientSite::get_last_index_offset() {
    return read_source([](c_vela_eye_media_source& s) { return s.get_last_index_offset(false); },
                       int64_t(0));
}

int64_t CClientSite::get_current_index_offset() {
    return read_source([](c_vela_eye_media_source& s) { return s.get_current_index_offset(false); },
                       int64_t(0));
}

int64_t CClientSite::get_current_frame_offset() {
    return read_source([](c_vela_eye_media_source& s) { return s.get_current_frame_offset(false); },
                       int64_t(0));
}

void CClientSite::set_volume(int volume) {
    if (m_source)
        m_source->set_volume(volume);
}

void CClientSite::set_mode_value(int value) {
    if (m_source)
        m_source->set_mode(value);
}

// The second argument is ignored; the offset alone reaches the source.
void CClientSite::seek(int64_t offset, int) {
    if (m_source)
        m_source->seek(offset);
}

void CClientSite::set_speed(int code) {
    if (m_source)
        m_source->set_speed(code);
}

int CClientSite::get_mode() {
    return read_source([](c_vela_eye_media_source& s) { return s.get_mode(); }, 0);
}

void CClientSite::set_audio_sync(bool on) {
    if (m_source)
        m_source->set_audio_sync(on);
}

int CClientSite::get_speed() {
    return read_source([](c_vela_eye_media_source& s) { return s.get_speed(); }, 0);
}

// The fallback without a source is 3 here, where the other numeric getters give 0.
int CClientSite::get_status() {
    return read_source([](c_vela_eye_media_source& s) { return s.get_status(); }, 3);
}

int64_t CClientSite::get_file_size() {
    return read_source([](c_vela_eye_media_source& s) { return s.get_file_size(); }, int64_t(0));
}

// Works without m_source_lock, as do the three calls below, so none of them may overlap open or
// close. With nothing open the list is empty, and get_g_sensor leaves its arguments untouched.
std::vector<int64_t> CClientSite::get_index_list(index_list_type type) {
    return m_source ? m_source->get_index_list(type) : std::vector<int64_t>{};
}

void CClientSite::get_g_sensor(std::vector<uint8_t>& x, std::vector<uint8_t>& y,
                               std::vector<uint8_t>& z, int* has_gps) {
    if (m_source)
        m_source->get_g_sensor(x, y, z, has_gps);
}

std::vector<std::pair<double, double>> CClientSite::get_gps_track() {
    return m_source ? m_source->get_gps_track() : std::vector<std::pair<double, double>>{};
}

scan_result CClientSite::scan_recording(const read_control& control) {
    return m_source ? m_source->scan_all(control) : scan_result{};
}

}  // namespace zeb
