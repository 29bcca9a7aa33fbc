#include "source/media_source.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "recfile/index_locator.h"

namespace zeb {

namespace {

constexpr int kSoundBlocks = 8;
constexpr int kSoundBlockBytes = kSoundBytes / kSoundBlocks;  // 125 ms
constexpr auto kBadMarkerPause = std::chrono::milliseconds(10);
constexpr auto kQueuePause = std::chrono::milliseconds(30);

}  // namespace

// What one reader thread knows about the group it is in; starts empty with every thread.
struct c_vela_eye_media_source::reader_state {
    bool have_group = false;
    index_header group;
    int64_t group_offset = -1;
    int64_t frame_ts = 0;
    gps_values gps;
    // Backward play: the index list and the position of the anchor in it.
    std::vector<int64_t> index_list;
    size_t anchor = 0;
    bool have_list = false;
};

c_vela_eye_media_source::c_vela_eye_media_source() = default;

c_vela_eye_media_source::~c_vela_eye_media_source() {
    close(false);
}

bool c_vela_eye_media_source::open_source(const source_open_params* params,
                                          I_media_transform* transform) {
    if (!params)
        return false;
    stop_reader();
    if (m_audio)
        m_audio->close_device();
    m_audio = std::make_unique<CAudioPlay>(params->audio_factory, params->clock);
    if (m_audio->open_device()) {
        m_audio->play();
        m_audio->mute();
    }
    m_audio_started = 0;
    m_enable_audio = 1;
    if (m_read_buffer.empty())
        m_read_buffer.allocate(kReadBufferSize);
    {
        std::lock_guard lock(m_scan_lock);
        if (m_spare_buffer.empty())
            m_spare_buffer.allocate(kReadBufferSize);
        m_scan = media_source_scan{};
    }
    m_stop = false;
    m_clock_started = 0;
    m_clock = params->clock;
    m_params = *params;
    m_transform = transform;
    m_first_index = m_last_index = -1;
    m_start_stamp = m_end_stamp = 0;
    m_file_size = 0;
    if (m_params.reserved_id == -1) {
        m_file.close();
        if (m_params.file_name.size() > 260)
            m_params.file_name.resize(260);
        if (m_file.open(m_params.file_name)) {
            m_file_size = m_file.size();
            const index_location first = locate_first_index(m_file, m_file_size);
            const index_location last = locate_last_index(m_file, m_file_size);
            m_first_index = first.offset;
            m_start_stamp = first.stamp;
            m_last_index = last.offset;
            m_end_stamp = last.stamp;
            m_file.seek(0, std::max<int64_t>(m_first_index, 0));
        }
    }
    m_mode = 1;
    m_opened = true;
    return true;
}

void c_vela_eye_media_source::close(bool) {
    stop_reader();
    m_file.close();
    m_read_buffer.release();
    {
        std::lock_guard lock(m_scan_lock);
        m_spare_buffer.release();
        m_scan = media_source_scan{};
    }
    if (m_audio)
        m_audio->close_device();
    m_audio.reset();
    m_opened = false;
}

// ---- restarts -------------------------------------------------------------------------------

void c_vela_eye_media_source::stop_reader() {
    m_stop = true;
    m_run_event.set();
    if (m_reader.joinable())
        m_reader.join();
}

void c_vela_eye_media_source::start_reader(int64_t offset) {
    m_file.seek(0, std::max<int64_t>(offset, 0));
    m_stop = false;
    m_reader = std::thread([this] { do_read(); });
    m_run_event.set();
}

void c_vela_eye_media_source::start_transform(std::atomic<uint8_t>* enable_audio) {
    m_transform->start(m_clock, &m_clock_started, &m_mode, enable_audio);
}

void c_vela_eye_media_source::mute_sound() {
    if (m_audio)
        m_audio->mute();
    m_audio_started = 0;
}

int64_t c_vela_eye_media_source::shown_index_offset() {
    if (!m_transform || !has_video())
        return -1;
    return m_transform->get_shown_index_offset();
}

void c_vela_eye_media_source::start(int mode) {
    stop_reader();
    // The new reader starts the sound again at its first sound record: muted here, its unmute
    // puts the output's write position back at the play cursor (a pause left both at 0).
    mute_sound();
    m_mode = mode;
    m_enable_audio = 0;
    const int64_t shown = shown_index_offset();
    if (m_transform)
        m_transform->stop(true);
    m_clock_started = 0;
    int64_t target = 0;
    if (m_transform && has_video()) {
        if (mode == 6 || mode == 5) {
            target = mode == 6 ? m_first_index : m_last_index;
            m_transform->set_step(true, -1);
        } else {
            target = shown;
            m_transform->set_step(false, -1);
        }
        // A step leaves speed 0 in the transform; a new play starts at the source's speed.
        m_transform->set_speed(m_speed.load());
        start_transform(&m_enable_audio);
        if (target < 0)
            target = 0;
    }
    start_reader(target);
}

void c_vela_eye_media_source::stop() {
    stop_reader();
    m_mode = 1;
    if (m_transform)
        m_transform->stop(true);
    m_clock_started = 0;
    if (m_audio && m_audio->has_buffer())
        m_audio->pause();
}

void c_vela_eye_media_source::step_forward() {
    const int mode = m_mode.load();
    if ((mode == 3 || mode == 7) && m_reader.joinable()) {
        mute_sound();
        m_enable_audio = 0;
        if (m_transform) {
            m_transform->set_running(false);
            m_mode = 7;
            m_transform->set_step(true, -1);
            m_transform->set_running(true);
        } else {
            m_mode = 7;
        }
        return;
    }
    stop_reader();
    mute_sound();
    m_enable_audio = 0;
    int64_t index = -1;
    int64_t ts = 0;
    if (m_transform && has_video()) {
        index = m_transform->get_shown_index_offset();
        ts = m_transform->get_shown_timestamp();
    }
    if (m_transform)
        m_transform->stop(true);
    m_clock_started = 0;
    m_mode = 7;
    if (m_transform) {
        m_transform->set_step(true, ts);
        m_transform->set_speed(0);
        start_transform(&m_enable_audio);
    }
    start_reader(index < 0 ? 0 : index);
}

void c_vela_eye_media_source::step_backward() {
    stop_reader();
    mute_sound();
    m_enable_audio = 0;
    const int64_t index = shown_index_offset();
    if (m_transform)
        m_transform->stop(true);
    m_clock_started = 0;
    m_mode = 8;
    int64_t target = 0;
    if (index > 0) {
        target = find_index_before(m_file, m_file_size, index);
        if (target < 0 || target > index)
            target = 0;
    }
    if (m_transform) {
        m_transform->set_step(true, -1);
        m_transform->set_speed(0);
        start_transform(&m_no_audio);
    }
    start_reader(target);
}

int64_t c_vela_eye_media_source::seek_target(int64_t offset) {
    // The position slider released at its right end sends -1 (all bits set); a probe downwards
    // from there would take forever, and the end of the data is the last group.
    if (offset < 0 || offset >= m_file_size) {
        if (m_last_index >= 0)
            return m_last_index;
        offset = m_file_size;
    }
    return find_index_at_or_before(m_file, m_file_size, offset);
}

void c_vela_eye_media_source::seek(int64_t offset) {
    stop_reader();
    const int mode = m_mode.load();
    if (m_speed.load() == 1 && mode == 3)
        mute_sound();
    const int64_t found = seek_target(offset);
    if (m_transform)
        m_transform->stop(true);
    m_clock_started = 0;
    if (m_transform && has_video()) {
        m_transform->set_step(mode == 6 || mode == 5, -1);
        m_transform->set_speed(m_speed.load());
        start_transform(&m_enable_audio);
    }
    start_reader(found < 0 ? 0 : found);
}

void c_vela_eye_media_source::set_speed(int code) {
    m_speed = code;
    const bool sound_speed = code == 1 && m_mode.load() == 3;
    if (m_audio) {
        if (!sound_speed) {
            if (m_audio->has_buffer())
                m_audio->pause();
            m_audio->clear();
        } else {
            m_audio->play();
            m_audio->mute();
            m_audio_started = 0;
        }
    }
    if (m_transform && has_video())
        m_transform->set_speed(code);
}

void c_vela_eye_media_source::set_audio_sync(bool on) {
    std::lock_guard lock(m_sync_lock);
    mute_sound();
    m_audio_sync = on;
    if (on && m_transform)
        m_transform->flush();
    m_enable_audio = on ? 1 : 0;
}

// ---- getters --------------------------------------------------------------------------------

int64_t c_vela_eye_media_source::get_current_stamp() {
    if (!m_opened)
        return 0;
    if (!m_transform || !has_video())
        return -1;
    const int64_t ts = m_transform->get_shown_timestamp();
    return ts == 0 ? -1 : ts;
}

int64_t c_vela_eye_media_source::get_current_frame_offset(bool add) {
    if (!m_transform || !has_video())
        return 0;
    const int64_t offset = m_transform->get_shown_frame_offset();
    if (offset < 0)
        return 0;
    return add ? offset + m_transform->get_base_offset() : offset;
}

int64_t c_vela_eye_media_source::get_current_index_offset(bool add) {
    if (!m_transform || !has_video())
        return 0;
    const int64_t offset = m_transform->get_shown_index_offset();
    if (offset < 0)
        return 0;
    return add ? offset + m_transform->get_base_offset() : offset;
}

int c_vela_eye_media_source::get_status() {
    return m_stop.load() ? 3 : m_params.kind;
}

// ---- whole-file scans -----------------------------------------------------------------------

bool c_vela_eye_media_source::ensure_scan_locked(const std::atomic<bool>* cancel) {
    if (m_scan.complete)
        return true;
    if (!m_opened || m_params.reserved_id != -1 || m_spare_buffer.empty())
        return false;
    FileIO file;
    if (!file.open(m_params.file_name))
        return false;
    m_scan = scan_media_source(file, m_spare_buffer, cancel);
    return m_scan.complete;
}

std::vector<int64_t> c_vela_eye_media_source::scanned_index_offsets(
    const std::atomic<bool>* cancel) {
    std::lock_guard lock(m_scan_lock);
    if (!ensure_scan_locked(cancel))
        return {};
    return m_scan.index_offsets;
}

std::vector<int64_t> c_vela_eye_media_source::get_index_list(int type) {
    if (type == 3)
        return scanned_index_offsets(nullptr);
    std::lock_guard lock(m_scan_lock);
    if (type != 4 || !ensure_scan_locked(nullptr))
        return {};
    return m_scan.frame_offsets;
}

void c_vela_eye_media_source::get_g_sensor(std::vector<uint8_t>& x, std::vector<uint8_t>& y,
                                           std::vector<uint8_t>& z, int* has_gps) {
    std::lock_guard lock(m_scan_lock);
    if (!ensure_scan_locked(nullptr))
        return;
    x.insert(x.end(), m_scan.g_x.begin(), m_scan.g_x.end());
    y.insert(y.end(), m_scan.g_y.begin(), m_scan.g_y.end());
    z.insert(z.end(), m_scan.g_z.begin(), m_scan.g_z.end());
    if (m_scan.has_gps && has_gps)
        *has_gps = 1;
}

// ---- the reader thread ----------------------------------------------------------------------

void c_vela_eye_media_source::do_read() {
    reader_state rs;
    m_clock_started = 0;
    uint8_t* buf = m_read_buffer.data();
    while (!m_stop.load() && buf) {
        const int64_t offset = int64_t(m_file.position());
        if (!read_exact(buf, 4))
            break;
        const uint32_t marker = read_le32(buf);
        bool ok = true;
        if (marker == kMarkerSound) {
            ok = read_sound(rs);
        } else if (marker == kMarkerIndex) {
            ok = read_index(rs, offset);
        } else if (marker == kMarkerKeyFrame || marker == kMarkerFrame) {
            ok = read_frame(rs, offset, marker == kMarkerKeyFrame);
        } else {
            std::this_thread::sleep_for(kBadMarkerPause);
            skip_to_next_sector(offset);
        }
        if (!ok)
            break;
        if (!m_transform)
            m_stop = true;
    }
}

void c_vela_eye_media_source::skip_to_next_sector(int64_t offset) {
    m_file.seek(0, next_sector_after(offset));
}

bool c_vela_eye_media_source::read_sound(reader_state&) {
    uint8_t* buf = m_read_buffer.data();
    if (!read_exact(buf + 4, kSoundHeaderSize - 4))
        return false;
    const sound_header header = parse_sound_header(buf);
    if (!m_audio)
        return true;
    uint8_t* sound = buf + kSoundHeaderSize;
    if (!read_exact(sound, kSoundBytes))
        return false;
    if (m_mode.load() != 3 || m_speed.load() != 1)
        return true;
    if (!m_audio_started.load()) {
        m_audio->clear();
        m_audio->unmute();
        // Pictures follow the sound clock only when there is sound: without a device the
        // transform keeps to the frame interval.
        m_enable_audio = m_audio->has_buffer() ? 1 : 0;
        m_audio->play();
        m_audio_started = 1;
    }
    for (int i = 0; i < kSoundBlocks; ++i) {
        m_audio->write(kSoundBlockBytes, m_volume.load(), sound + i * kSoundBlockBytes,
                       int64_t(header.timestamp) + 125 * i);
    }
    return true;
}

bool c_vela_eye_media_source::read_index(reader_state& rs, int64_t offset) {
    uint8_t* buf = m_read_buffer.data();
    if (!read_exact(buf + 4, kIndexHeaderSize - 4))
        return false;
    const index_header header = parse_index_header(buf);
    if (!index_is_usable(header)) {
        // Frame rate 0 cannot time its frames: the group is damaged and skipped.
        rs.have_group = false;
        skip_to_next_sector(offset);
        return true;
    }
    rs.have_group = true;
    rs.group = header;
    rs.group_offset = offset;
    rs.frame_ts = header.timestamp;
    parse_gps_text(header.gps_text, rs.gps);
    if (m_mode.load() != 4 || rs.have_list)
        return true;
    // Backward play starts at the group on show; its first picture is the group before it.
    rs.index_list = scanned_index_offsets(&m_stop);
    rs.have_list = true;
    // The anchor is this group, or the latest listed group before it.
    const auto it = std::upper_bound(rs.index_list.begin(), rs.index_list.end(), offset);
    if (it == rs.index_list.begin()) {
        rs.index_list.clear();
        return true;
    }
    rs.anchor = size_t(it - rs.index_list.begin()) - 1;
    if (rs.anchor > 0) {
        --rs.anchor;
        rs.have_group = false;
        m_file.seek(0, rs.index_list[rs.anchor]);
    }
    return true;
}

bool c_vela_eye_media_source::read_frame(reader_state& rs, int64_t offset, bool key) {
    uint8_t* buf = m_read_buffer.data();
    if (!read_exact(buf + 4, kFrameHeaderSize - 4))
        return false;
    const frame_header header = parse_frame_header(buf);
    if (!frame_is_usable(header) || !rs.have_group) {
        skip_to_next_sector(offset);
        return true;
    }
    auto frame = std::make_unique<media_frame>();
    frame->payload_size = int32_t(header.payload_size);
    frame->timestamp = rs.frame_ts;
    frame->frame_offset = offset + 4;
    frame->index_offset = rs.group_offset;
    frame->index_offset_copy = rs.group_offset;
    frame->frame_rate = rs.group.frame_rate;
    frame->date_time = rs.group.date_time;
    frame->g_x = header.g_x;
    frame->g_y = header.g_y;
    frame->g_z = header.g_z;
    frame->speed = rs.gps.speed;
    frame->latitude = rs.gps.latitude;
    frame->longitude = rs.gps.longitude;
    frame->extra = rs.group.extra;
    frame->key_frame = key ? 1 : 0;
    rs.frame_ts += 1000 / rs.group.frame_rate;
    const bool backward = m_mode.load() == 4;
    if (backward && !key) {
        // Backward play shows key frames only: the payload is passed over unread.
        return m_file.seek(1, header.payload_size);
    }
    if (!read_exact(buf, header.payload_size))
        return false;
    if (!frame->payload.allocate(header.payload_size))
        return true;
    std::memcpy(frame->payload.data(), buf, header.payload_size);

    if (m_transform && has_video())
        m_transform->push(std::move(frame));
    if (backward && !rs.index_list.empty()) {
        // Next the group before; the first group is read again and again.
        if (rs.anchor > 0)
            --rs.anchor;
        rs.have_group = false;
        m_file.seek(0, rs.index_list[rs.anchor]);
    }
    // No yield after each frame: the scheduler shares the cores anyway, and a yield per frame
    // costs the decode thread about a third more CPU when both share one core.
    wait_for_queue_room();
    return true;
}

void c_vela_eye_media_source::wait_for_queue_room() {
    while (m_transform && has_video() && !m_stop.load() &&
           m_transform->get_queue_length() > kMaxQueuedFrames) {
        std::this_thread::sleep_for(kQueuePause);
    }
}

}  // namespace zeb
