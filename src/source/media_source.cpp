#include "source/media_source.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "recfile/index_locator.h"
#include "source/recording_route.h"

namespace zeb {

namespace {

constexpr int kSoundBlocks = 8;
constexpr int kSoundBlockBytes = kSoundBytes / kSoundBlocks;  // 125 ms
constexpr auto kBadMarkerPause = std::chrono::milliseconds(10);
// What the reader reads at a time while records fit: few reads in forward play, little read in
// vain by a backward step.
constexpr size_t kReadAhead = size_t(1) << 20;
constexpr auto kQueuePause = std::chrono::milliseconds(30);
// mu-law byte of a zero sample.
constexpr uint8_t kMulawSilence = 0xFF;
// The clock at the start of the sound, behind its first sample by the silence the output plays
// first (one silence chunk) and one block (the clock convention of the output's corrections).
constexpr int64_t kSoundStartLeadMs =
    int64_t(audio_stream::silence_chunk) * 1000 / 16000 + 1000 / kSoundBlocks;
// Longest stretch without sound filled with silence after a restart.
constexpr int64_t kMaxSoundGapMs = 2000;

}  // namespace

// What one reader thread holds beyond its walk; starts empty with every thread.
struct c_vela_eye_media_source::reader_state {
    gps_values gps;  // of the last GPS text read
    // Backward play: the index list and the position of the anchor in it.
    std::vector<int64_t> index_list;
    size_t anchor = 0;
    bool have_list = false;
    bool pushed = false;            // a frame of this run went to the transform
    bool first_picture_up = false;  // the transform has shown this run's first picture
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
        m_held = held_scan::none;
        m_scan_from_cache = false;
        m_cache_key.reset();
    }
    m_stop = false;
    m_damage_pauses = 0;
    m_clock_started = 0;
    m_clock = params->clock;
    m_params = *params;
    m_params.open_control = read_control{};  // the caller's, for this open only: not kept
    m_transform = transform;
    m_first_index = m_last_index = -1;
    m_start_stamp = m_end_stamp = 0;
    m_file_size = 0;
    if (m_params.reserved_id == -1) {
        // The path is used whole: a cut path could name another file.
        m_file.close();
        if (m_file.open(m_params.file_name)) {
            // The searches and the first group read a few scattered stretches: nothing more.
            m_file.advise(read_pattern::scattered);
            const int64_t size = m_file.size();
            m_file_size = size;
            const read_control* control = &params->open_control;
            const index_location first = locate_first_index(m_file, size, control);
            // Where the first search found no usable index record the walk could start a group
            // at, there is no group at all: the file is not read a second time for the last.
            const index_location last =
                first.offset >= 0 ? locate_last_index(m_file, size, control) : index_location{};
            if (control->cancelled()) {
                close(false);
                return false;
            }
            m_first_index = first.offset;
            m_start_stamp = first.stamp;
            m_last_index = last.offset;
            m_end_stamp = last.stamp;
            m_file.seek(0, std::max<int64_t>(first.offset, 0));
            prepare_scan_cache(*params);
        }
    }
    m_mode = kModeStopped;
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
        m_held = held_scan::none;
    }
    if (m_audio)
        m_audio->close_device();
    m_audio.reset();
    m_opened = false;
}

// ---- restarts -------------------------------------------------------------------------------

void c_vela_eye_media_source::stop_reader() {
    m_stop = true;
    m_stop_event.set();
    m_reader_stop.request_stop();
    m_run_event.set();
    if (m_reader.joinable())
        m_reader.join();
}

void c_vela_eye_media_source::start_reader(int64_t offset) {
    // Forward play streams through the file; steps, single groups and backward play jump.
    m_file.advise(m_mode.load() == kModeForward ? read_pattern::streaming
                                                : read_pattern::scattered);
    m_stop = false;
    m_stop_event.reset();
    m_reader_stop = std::stop_source();
    m_reading = true;
    m_reader = std::thread([this, start = std::max<int64_t>(offset, 0)] {
        do_read(start);
        m_reading = false;
    });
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
    const int64_t shown_ts = shown >= 0 ? m_transform->get_shown_timestamp() : -1;
    if (m_transform)
        m_transform->stop(true);
    m_clock_started = 0;
    m_resume_ts = -1;
    int64_t target = 0;
    if (m_transform && has_video()) {
        int64_t skip_until = -1;
        if (mode == kModeFirstGroup || mode == kModeLastGroup) {
            target = mode == kModeFirstGroup ? m_first_index : m_last_index;
            m_transform->set_step(true, -1);
        } else {
            target = shown;
            m_transform->set_step(false, -1);
            if (mode == kModeForward && shown >= 0 && shown_ts > 0) {
                // Forward play goes on from the picture on show, and so does its sound.
                skip_until = shown_ts;
                m_resume_ts = shown_ts;
            }
        }
        m_transform->set_skip_until(skip_until);
        // A step leaves speed 0 in the transform; a new play starts at the source's speed.
        m_transform->set_speed(m_speed.load());
        start_transform(&m_enable_audio);
        if (target < 0)
            target = 0;
    }
    start_reader(mode == kModeForward ? sound_start(target) : target);
}

bool c_vela_eye_media_source::sound_will_play() const {
    return m_mode.load() == kModeForward && m_speed.load() == 1 && m_audio && m_audio->has_buffer();
}

int64_t c_vela_eye_media_source::sound_start(int64_t index_offset) {
    // Each second's sound record comes before its group: reading from there lets the sound start
    // with the group's pictures instead of a second later.
    if (!sound_will_play() || index_offset < kSoundRecordSize)
        return index_offset;
    uint8_t marker[4];
    const int64_t before = index_offset - kSoundRecordSize;
    if (m_file.read_at(before, marker, sizeof marker) == sizeof marker &&
        read_le32(marker) == kMarkerSound)
        return before;
    return index_offset;
}

void c_vela_eye_media_source::stop() {
    stop_reader();
    m_mode = kModeStopped;
    if (m_transform)
        m_transform->stop(true);
    m_clock_started = 0;
    if (m_audio && m_audio->has_buffer())
        m_audio->pause();
}

void c_vela_eye_media_source::step_forward() {
    const int mode = m_mode.load();
    if ((mode == kModeForward || mode == kModeStepForward) && m_reader.joinable()) {
        mute_sound();
        m_enable_audio = 0;
        if (m_transform) {
            m_transform->set_running(false);
            m_mode = kModeStepForward;
            m_transform->set_step(true, -1);
            m_transform->set_running(true);
        } else {
            m_mode = kModeStepForward;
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
        // After a pause the picture on show has been seen: the step goes on to the next one.
        if (mode == kModeStopped && index >= 0 && ts > 0)
            ++ts;
    }
    if (m_transform)
        m_transform->stop(true);
    m_clock_started = 0;
    m_mode = kModeStepForward;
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
    m_mode = kModeStepBackward;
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
    if (m_speed.load() == 1 && mode == kModeForward)
        mute_sound();
    const int64_t found = seek_target(offset);
    if (m_transform)
        m_transform->stop(true);
    m_clock_started = 0;
    if (m_transform && has_video()) {
        m_transform->set_step(mode == kModeFirstGroup || mode == kModeLastGroup, -1);
        m_transform->set_speed(m_speed.load());
        m_transform->set_skip_until(-1);
        start_transform(&m_enable_audio);
    }
    m_resume_ts = -1;
    const int64_t target = found < 0 ? 0 : found;
    start_reader(mode == kModeForward ? sound_start(target) : target);
}

void c_vela_eye_media_source::set_speed(int code) {
    const int before = m_speed.exchange(code);
    const bool sound_speed = code == 1 && m_mode.load() == kModeForward;
    if (!sound_speed) {
        if (m_audio) {
            if (m_audio->has_buffer())
                m_audio->pause();
            m_audio->clear();
        }
        if (m_transform && has_video())
            m_transform->set_speed(code);
        return;
    }
    if (before == 1) {
        // The sound of this run plays on.
        if (m_transform && has_video())
            m_transform->set_speed(code);
        return;
    }
    // The reader is up to a queue of pictures ahead of the one on show: sound started from
    // there would pull the pictures along. Forward play restarts at the picture on show, and
    // the sound with it.
    start(kModeForward);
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

void c_vela_eye_media_source::prepare_scan_cache(const source_open_params& params) {
    std::lock_guard lock(m_scan_lock);
    m_cache = scan_cache(params.scan_cache_folder ? std::filesystem::path(*params.scan_cache_folder)
                                                  : default_scan_cache_folder());
    if (!m_cache.folder().empty() && m_first_index.load() >= 0)
        m_cache_key = make_scan_cache_key(m_params.file_name, m_first_index, m_last_index);
}

bool c_vela_eye_media_source::ensure_scan_locked(const read_control* control, scan_need need) {
    if (m_held == held_scan::whole ||
        (m_held == held_scan::groups_only && need == scan_need::groups))
        return true;
    if (!m_opened || !m_file.is_open() || m_spare_buffer.empty())
        return false;
    if (m_first_index.load() < 0) {
        // The index search has passed every sector already: no group, nothing listed.
        m_scan = media_source_scan{};
        m_scan.complete = true;
        m_held = held_scan::whole;
        return true;
    }
    if (m_cache_key) {
        if (std::optional<media_source_scan> cached = m_cache.load(*m_cache_key)) {
            m_scan = std::move(*cached);
            m_held = held_scan::whole;
            m_scan_from_cache = true;
            if (control != nullptr)
                control->report(m_file_size, m_file_size);
            return true;
        }
    }
    // Through the open file, by position-free reads: a recording renamed or deleted while open
    // is still scanned, and a running reader is not disturbed.
    m_file.advise(read_pattern::streaming);
    media_source_scan scan = scan_media_source(m_file, m_spare_buffer, control);
    m_file.advise(m_reading.load() && m_mode.load() == kModeForward ? read_pattern::streaming
                                                                    : read_pattern::scattered);
    if (!scan.complete)
        return false;  // what is held stays
    m_scan = std::move(scan);
    m_held = held_scan::whole;
    m_scan_from_cache = false;
    if (m_cache_key)
        m_cache.store(*m_cache_key, m_scan);
    return true;
}

std::vector<int64_t> c_vela_eye_media_source::scanned_index_offsets(
    const std::atomic<bool>* cancel) {
    read_control control;
    control.cancel = cancel;
    std::lock_guard lock(m_scan_lock);
    if (!ensure_scan_locked(&control, scan_need::groups))
        return {};
    return m_scan.index_offsets;
}

scan_result c_vela_eye_media_source::scan_all(const read_control& control) {
    scan_result out;
    std::lock_guard lock(m_scan_lock);
    if (!ensure_scan_locked(&control, scan_need::all)) {
        out.status = control.cancelled() ? scan_status::cancelled : scan_status::no_file;
        return out;
    }
    out.status = scan_status::complete;
    out.from_cache = m_scan_from_cache;
    out.index_offsets = m_scan.index_offsets;  // the reader's too
    out.has_gps = m_scan.has_gps;
    if (m_scan_from_cache) {
        // The cache holds them: handed over, not copied (tens of megabytes for a long
        // recording); a getter that needs them again loads them from the cache.
        out.frame_offsets = std::exchange(m_scan.frame_offsets, {});
        out.g_x = std::exchange(m_scan.g_x, {});
        out.g_y = std::exchange(m_scan.g_y, {});
        out.g_z = std::exchange(m_scan.g_z, {});
        out.route = std::exchange(m_scan.route, {});
        out.frame_times_ms = std::exchange(m_scan.frame_times_ms, {});
        out.group_numbers = std::exchange(m_scan.group_numbers, {});
        out.fixes = std::exchange(m_scan.fixes, {});
        m_held = held_scan::groups_only;
    } else {
        out.frame_offsets = m_scan.frame_offsets;
        out.g_x = m_scan.g_x;
        out.g_y = m_scan.g_y;
        out.g_z = m_scan.g_z;
        out.route = m_scan.route;
        out.frame_times_ms = m_scan.frame_times_ms;
        out.group_numbers = m_scan.group_numbers;
        out.fixes = m_scan.fixes;
    }
    return out;
}

std::vector<int64_t> c_vela_eye_media_source::get_index_list(index_list_type type) {
    if (type == kIndexListGroups)
        return scanned_index_offsets(nullptr);
    std::lock_guard lock(m_scan_lock);
    if (type != kIndexListFrames || !ensure_scan_locked(nullptr, scan_need::all))
        return {};
    return m_scan.frame_offsets;
}

void c_vela_eye_media_source::get_g_sensor(std::vector<uint8_t>& x, std::vector<uint8_t>& y,
                                           std::vector<uint8_t>& z, int* has_gps) {
    std::lock_guard lock(m_scan_lock);
    if (!ensure_scan_locked(nullptr, scan_need::all))
        return;
    x.insert(x.end(), m_scan.g_x.begin(), m_scan.g_x.end());
    y.insert(y.end(), m_scan.g_y.begin(), m_scan.g_y.end());
    z.insert(z.end(), m_scan.g_z.begin(), m_scan.g_z.end());
    if (m_scan.has_gps && has_gps)
        *has_gps = 1;
}

std::vector<std::pair<double, double>> c_vela_eye_media_source::get_gps_track() {
    std::lock_guard lock(m_scan_lock);
    if (!ensure_scan_locked(nullptr, scan_need::all))
        return {};
    return m_scan.route;
}

// ---- the reader thread ----------------------------------------------------------------------

void c_vela_eye_media_source::do_read(int64_t start) {
    reader_state rs;
    m_clock_started = 0;
    if (m_read_buffer.empty())
        return;
    // Every header and payload passes through the read buffer, read ahead in large steps.
    file_input input(m_file, m_read_buffer.data(), m_read_buffer.size(), kReadAhead,
                     std::numeric_limits<int64_t>::max());
    walk_options options;
    options.read_payloads = true;
    options.frames_need_group = true;
    options.stop = &m_stop;
    // No size bound: the reader goes on as long as there are records to read.
    record_walker walker(input, std::numeric_limits<int64_t>::max(), options);
    walker.restart_at(start);
    walked_record r;
    while (walker.next(r)) {
        switch (r.kind) {
            case record_kind::sound:
                on_sound(r, walker.payload_bytes().data());
                break;
            case record_kind::index:
                if (!on_index(rs, r, walker))
                    return;
                break;
            case record_kind::frame:
                on_frame(rs, r, walker);
                break;
            case record_kind::skipped:
                // Padding and damaged records are passed at once; a run of sectors that hold no
                // record is damage, passed with one pause however long it is.
                if (r.garbage) {
                    m_damage_pauses.fetch_add(1);
                    m_stop_event.wait_for(kBadMarkerPause);
                }
                break;
        }
        if (!m_transform)
            m_stop = true;
    }
}

void c_vela_eye_media_source::on_sound(const walked_record& r, const uint8_t* sound) {
    if (!m_audio || m_mode.load() != kModeForward || m_speed.load() != 1)
        return;
    const int64_t ts = r.sound.timestamp;
    int from = 0;  // first sound byte to play
    if (!m_audio_started.load()) {
        const int64_t resume = m_resume_ts.load();
        if (resume >= 0 && ts + 1000 <= resume)
            return;  // all before the picture on show
        m_audio->clear();
        m_audio->unmute();
        // Pictures follow the sound clock only when there is sound: without a device the
        // transform keeps to the frame interval.
        m_enable_audio = m_audio->has_buffer() ? 1 : 0;
        m_audio->play();
        m_audio_started = 1;
        const int64_t first = resume >= 0 ? resume : ts;
        if (resume > ts) {
            from = int((resume - ts) * kSoundBytes / 1000);
        } else if (resume >= 0) {
            write_silence(resume, std::min<int64_t>(ts - resume, kMaxSoundGapMs));
        }
        start_clock_with_sound(first);
    }
    write_sound(sound, from, ts);
}

void c_vela_eye_media_source::start_clock_with_sound(int64_t first_ts) {
    // The sound defines the clock of this run, not the first picture: its first sample is heard
    // only after the silence the output puts ahead of it, and the clock reads what is heard less
    // one block, as the output's own corrections do. A picture that set the clock to its own
    // timestamp would lead the sound by that much.
    if (!m_clock)
        return;
    m_clock->store(first_ts - kSoundStartLeadMs);
    m_clock_started = 1;
}

void c_vela_eye_media_source::write_sound(const uint8_t* sound, int from, int64_t ts) {
    // Blocks of 125 ms on the second's grid, each with the timestamp of its first sample; a cut
    // block comes first, so that the clock is corrected from whole blocks (the output reads the
    // clock at a block's start less the sound still to play).
    for (int at = from; at < kSoundBytes && !m_stop.load();) {
        wait_for_sound_room();
        const int n = kSoundBlockBytes - at % kSoundBlockBytes;
        m_audio->write(n, m_volume.load(), sound + at, ts + int64_t(at) * 1000 / kSoundBytes);
        at += n;
    }
}

void c_vela_eye_media_source::write_silence(int64_t ts, int64_t ms) {
    // The file has no sound from the picture on show to its next sound record: silence keeps the
    // sound's timestamps with the pictures'.
    static const std::vector<uint8_t> silence(kSoundBlockBytes, kMulawSilence);
    // As write_sound: the cut block first.
    for (int64_t done = 0; done < ms && !m_stop.load();) {
        wait_for_sound_room();
        const int64_t block = (ms - done) % 125 != 0 ? (ms - done) % 125 : 125;
        m_audio->write(int(block * kSoundBytes / 1000), m_volume.load(), silence.data(), ts + done);
        done += block;
    }
}

bool c_vela_eye_media_source::on_index(reader_state& rs, const walked_record& r,
                                       record_walker& walker) {
    const int mode = m_mode.load();
    // Showing the first or last group's first picture needs that group only: the reader stops
    // at the next group instead of reading ahead up to a full queue.
    if (rs.pushed && (mode == kModeFirstGroup || mode == kModeLastGroup))
        return false;
    // The first picture needs the run's first group only: the reader reads no further until
    // that picture is up (or none of the group can be shown), so that nothing else is read
    // before it. Backward play jumps from group to group and is not held.
    if (rs.pushed && !rs.first_picture_up && mode != kModeBackward && m_transform) {
        m_transform->wait_first_picture(m_reader_stop.get_token());
        rs.first_picture_up = true;
    }
    parse_gps_text(r.index.gps_text, rs.gps);
    if (mode != kModeBackward || rs.have_list)
        return true;
    // Backward play starts at the group on show; its first picture is the group before it.
    rs.index_list = scanned_index_offsets(&m_stop);
    rs.have_list = true;
    // The anchor is this group, or the latest listed group before it.
    const auto it = std::upper_bound(rs.index_list.begin(), rs.index_list.end(), r.offset);
    if (it == rs.index_list.begin()) {
        rs.index_list.clear();
        return true;
    }
    rs.anchor = size_t(it - rs.index_list.begin()) - 1;
    if (rs.anchor > 0) {
        --rs.anchor;
        walker.restart_at(rs.index_list[rs.anchor]);
    }
    return true;
}

void c_vela_eye_media_source::on_frame(reader_state& rs, const walked_record& r,
                                       record_walker& walker) {
    const index_header& group = *walker.group();  // the walk passes frames without a group
    const bool backward = m_mode.load() == kModeBackward;
    if (backward && !r.frame.key)
        return;  // backward play shows key frames only
    auto frame = std::make_unique<media_frame>();
    frame->payload_size = int32_t(r.frame.payload_size);
    frame->timestamp = r.timestamp;
    frame->frame_offset = r.offset + 4;
    frame->index_offset = r.group_offset;
    frame->index_offset_copy = r.group_offset;
    frame->frame_rate = group.frame_rate;
    frame->date_time = group.date_time;
    frame->g_x = r.frame.g_x;
    frame->g_y = r.frame.g_y;
    frame->g_z = r.frame.g_z;
    frame->speed = rs.gps.speed;
    frame->latitude = rs.gps.latitude;
    frame->longitude = rs.gps.longitude;
    frame->extra = group.extra;
    frame->key_frame = r.frame.key ? 1 : 0;
    if (!frame->payload.allocate(r.frame.payload_size))
        return;
    const std::span<const uint8_t> payload = walker.payload_bytes();
    if (!payload.empty())
        std::memcpy(frame->payload.data(), payload.data(), payload.size());

    if (m_transform && has_video()) {
        push_frame(std::move(frame));
        rs.pushed = true;
    }
    if (backward && !rs.index_list.empty()) {
        // Next the group before; the first group is read again and again.
        if (rs.anchor > 0)
            --rs.anchor;
        walker.restart_at(rs.index_list[rs.anchor]);
    }
}

void c_vela_eye_media_source::wait_for_sound_room() {
    // The sound output drains at the speed of sound; without video nothing else holds the
    // reader back, and a full sound queue would drop what it is given.
    while (!m_stop.load() && m_audio->queued_blocks() >= kMaxQueuedSoundBlocks)
        m_stop_event.wait_for(kQueuePause);
}

void c_vela_eye_media_source::push_frame(std::unique_ptr<media_frame> frame) {
    if (m_transform && has_video())
        m_transform->push_bounded(std::move(frame), m_reader_stop.get_token());
}

}  // namespace zeb
