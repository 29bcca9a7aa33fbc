#include "engine/media_transform.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "engine/backward_hold.h"
#include "engine/ffmpeg_wrapper.h"

namespace zeb {

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// libavcodec reads up to this many bytes past the end of its input; they must be zero.
constexpr size_t kDecoderPadding = 64;
// Pictures more than this far ahead of the clock wait for it (forward play with sound).
constexpr int64_t kClockLead = 240;
// ...unless they are this much further ahead: then the clock jumps to them.
constexpr int64_t kClockJump = 1500;
constexpr milliseconds kClockPoll{2};
constexpr milliseconds kBufferPoll{33};
// Fast play keeps to its schedule: once it is this far behind, the pictures up to the next key
// frame are not decoded, so that it runs at its speed where decoding cannot keep up.
constexpr milliseconds kFastLagLimit{250};

microseconds frame_interval(int frame_rate) {
    return frame_rate > 0 ? microseconds(1000000 / frame_rate) : microseconds(0);
}

// Longest single sleep of the pacing waits, by frame rate. Only the granularity with which
// stop and pause are noticed depends on it; the wait itself runs on the steady clock.
milliseconds unit_normal(int fps) {
    return milliseconds(fps <= 5 ? 9 : fps <= 10 ? 8 : 7);
}
milliseconds unit_slow(int fps) {
    return milliseconds(fps <= 15 ? 9 : 10);
}
milliseconds unit_double(int fps) {
    return milliseconds(fps <= 5 ? 8 : fps <= 10 ? 7 : fps <= 15 ? 6 : 3);
}
milliseconds unit_fast(int fps) {
    return milliseconds(fps <= 5 ? 8 : fps <= 10 ? 4 : 2);
}

}  // namespace

// ---- pacing -------------------------------------------------------------------------------

c_hdvr_media_transform::steady::time_point c_hdvr_media_transform::pace_schedule::origin(
    steady::time_point now, microseconds period) {
    // Keep the schedule while this picture is at most one period late; after a pause, a
    // step or a slow decode restart it from now.
    steady::time_point t0 = now;
    if (valid && due <= now && now - due <= period)
        t0 = due;
    due = t0 + period;
    valid = true;
    return t0;
}

void c_hdvr_media_transform::wait(microseconds count, milliseconds unit) {
    if (count <= microseconds(0))
        return;
    const microseconds step = std::max<microseconds>(unit, milliseconds(1));
    const steady::time_point deadline = now() + count;
    while (!stopped() && m_running.load()) {
        const steady::time_point at = now();
        if (at >= deadline)
            break;
        std::this_thread::sleep_for(
            std::min<microseconds>(step, std::chrono::duration_cast<microseconds>(deadline - at)));
    }
}

// ---- construction and lifecycle -----------------------------------------------------------

c_hdvr_media_transform::c_hdvr_media_transform(picture_callback callback, void* context)
    : m_callback(callback), m_context(context) {}

c_hdvr_media_transform::~c_hdvr_media_transform() {
    stop(true);
}

bool c_hdvr_media_transform::start(std::atomic<int64_t>* clock, std::atomic<uint8_t>* clock_started,
                                   std::atomic<int32_t>* mode, std::atomic<uint8_t>* enable_audio) {
    std::lock_guard lifecycle(m_lifecycle_lock);
    if (!stopped())
        return false;
    m_waiting = false;
    m_wait_target = -1;
    reset_shown();
    reset_first_picture();
    m_clock = clock;
    m_clock_started = clock_started;
    m_mode = mode;
    m_enable_audio = enable_audio;
    m_spare_flag = false;
    m_running = true;
    m_run_event.set();
    m_queue.open();
    for (picture_buffer& b : m_buffers)
        b.ready = false;
    m_producer_index = 0;
    m_display_index = 0;
    m_key_seen = false;
    m_stored_since_start = false;
    m_forward_pace = {};
    m_backward_pace = {};
    m_state = run_state::running;
    try {
        m_decode_thread = std::thread([this] { do_decode(); });
    } catch (const std::system_error&) {
        m_state = run_state::stopped;
        return false;
    }
    return true;
}

void c_hdvr_media_transform::stop(bool flush_queues) {
    std::lock_guard lifecycle(m_lifecycle_lock);
    if (stopped() && !m_decode_thread.joinable())
        return;
    m_state = run_state::stopped;
    // Release every wait: an empty queue, a full one, a paused display and a reader waiting for
    // the first picture (under its lock, so that a waiter cannot miss the stop).
    m_queue.close();
    m_run_event.set();
    { std::lock_guard lock(m_first_lock); }
    m_first_changed.notify_all();
    if (m_decode_thread.joinable())
        m_decode_thread.join();
    // Only the decode thread starts the display thread; it has ended, so the handle is stable.
    if (m_backward_thread.joinable())
        m_backward_thread.join();
    if (flush_queues)
        flush();
    m_clock_started = nullptr;
}

void c_hdvr_media_transform::push(std::unique_ptr<media_frame> frame) {
    if (!frame)
        return;
    note_pushed(*frame);
    m_queue.push(std::move(frame));
}

void c_hdvr_media_transform::push_bounded(std::unique_ptr<media_frame> frame,
                                          std::stop_token stop) {
    if (!frame)
        return;
    note_pushed(*frame);
    m_queue.push_bounded(std::move(frame), std::move(stop));
}

void c_hdvr_media_transform::wait_first_picture(std::stop_token stop) {
    std::unique_lock lock(m_first_lock);
    m_first_changed.wait(lock, stop, [&] {
        return m_first == first_picture::shown || m_frames_finished >= m_frames_pushed || stopped();
    });
}

void c_hdvr_media_transform::reset_first_picture() {
    std::lock_guard lock(m_first_lock);
    m_first = first_picture::awaited;
    m_frames_pushed = 0;
    m_frames_finished = 0;
}

void c_hdvr_media_transform::note_finished(int64_t frames) {
    {
        std::lock_guard lock(m_first_lock);
        m_frames_finished += frames;
        if (m_first == first_picture::shown || m_frames_finished < m_frames_pushed)
            return;
    }
    m_first_changed.notify_all();
}

void c_hdvr_media_transform::note_first_picture() {
    {
        std::lock_guard lock(m_first_lock);
        if (m_first == first_picture::shown)
            return;
        m_first = first_picture::shown;
    }
    m_first_changed.notify_all();
}

void c_hdvr_media_transform::note_pushed(const media_frame& frame) {
    {
        std::lock_guard lock(m_first_lock);
        ++m_frames_pushed;
    }
    {
        std::lock_guard lock(m_shown_lock);
        if (!m_shown.set) {
            // Position queries answer from the first frame until a picture is shown.
            m_shown.set = true;
            m_shown.frame_offset = frame.frame_offset;
            m_shown.index_offset = frame.index_offset;
            m_shown.index_offset_copy = frame.index_offset_copy;
            m_shown.base_offset = 0;
            m_shown.timestamp = frame.timestamp;
            m_shown.reserved_pair[0] = frame.reserved_pair[0];
            m_shown.reserved_pair[1] = frame.reserved_pair[1];
        }
    }
}

void c_hdvr_media_transform::flush() {
    note_finished(static_cast<int64_t>(m_queue.clear()));
    for (picture_buffer& b : m_buffers) {
        std::lock_guard lock(b.lock);
        b.pictures.clear();
    }
}

// ---- getters and setters ------------------------------------------------------------------

void c_hdvr_media_transform::reset_shown() {
    std::lock_guard lock(m_shown_lock);
    m_shown = shown_values{};
}

int64_t c_hdvr_media_transform::get_shown_index_offset() {
    std::lock_guard lock(m_shown_lock);
    return m_shown.index_offset;
}

int64_t c_hdvr_media_transform::get_shown_frame_offset() {
    std::lock_guard lock(m_shown_lock);
    return m_shown.frame_offset;
}

int64_t c_hdvr_media_transform::get_shown_index_offset_copy() {
    std::lock_guard lock(m_shown_lock);
    return m_shown.index_offset_copy;
}

// Pictures carry no base offset of their own; callers add this value to offsets.
int64_t c_hdvr_media_transform::get_base_offset() {
    return 0;
}

int64_t c_hdvr_media_transform::get_shown_timestamp() {
    std::lock_guard lock(m_shown_lock);
    return m_shown.timestamp;
}

void c_hdvr_media_transform::get_reserved_pair(int32_t& first, int32_t& second) {
    std::lock_guard lock(m_shown_lock);
    first = m_shown.reserved_pair[0];
    second = m_shown.reserved_pair[1];
}

int c_hdvr_media_transform::get_queue_length() {
    return m_queue.size();
}

void c_hdvr_media_transform::set_running(bool on) {
    m_running = on;
    if (on)
        m_run_event.set();
    else
        m_run_event.reset();
}

void c_hdvr_media_transform::set_step(bool on, int64_t target) {
    std::lock_guard lock(m_step_lock);
    m_step = on;
    m_step_target = target;
}

void c_hdvr_media_transform::set_speed(int code) {
    m_speed = code;
}
bool c_hdvr_media_transform::get_spare_flag() {
    return m_spare_flag;
}
void c_hdvr_media_transform::set_spare_flag(bool on) {
    m_spare_flag = on;
}
bool c_hdvr_media_transform::is_waiting() {
    return m_waiting;
}
int64_t c_hdvr_media_transform::get_wait_target() {
    return m_wait_target;
}

int64_t c_hdvr_media_transform::get_next_timestamp() {
    if (current_mode() == kModeBackward) {
        picture_buffer& b = m_buffers[m_display_index.load()];
        std::unique_ptr<owned_picture> p;
        {
            std::lock_guard lock(b.lock);
            p = b.pictures.pop();
        }
        return p ? p->picture.timestamp : -1;
    }
    return m_queue.with_front([](const media_frame* f) { return f ? f->timestamp : -1; });
}

int32_t c_hdvr_media_transform::current_mode() const {
    const std::atomic<int32_t>* mode = m_mode.load();
    return mode ? mode->load() : 0;
}

bool c_hdvr_media_transform::audio_enabled() const {
    const std::atomic<uint8_t>* enabled = m_enable_audio.load();
    return enabled && enabled->load() == 1;
}

// ---- decode thread ------------------------------------------------------------------------

void c_hdvr_media_transform::do_decode() {
    // The payload is copied here so that the decoder finds zeroed padding after it.
    aligned_buffer work;
    const bool have_work = work.allocate(kWorkBufferSize, kDecoderPadding);
    CFFMpegWrapper decoder;
    decoder.open(false);  // on failure decode() produces nothing and the thread still runs
    while (!stopped()) {
        std::unique_ptr<media_frame> frame = next_frame();
        if (!frame)
            break;
        if (have_work && !drop_for_pace(*frame))
            decode_frame(decoder, work, *frame);
        note_finished(1);
    }
    decoder.close();
}

// The next queued frame; blocks while the queue is empty; empty once stopped.
std::unique_ptr<media_frame> c_hdvr_media_transform::next_frame() {
    std::unique_ptr<media_frame> frame = m_queue.try_pop();
    if (!frame) {
        // Backward play hands the stored group over while it waits for the next.
        if (current_mode() == kModeBackward && !hand_over_backward_buffer())
            return nullptr;
        if (stopped())
            return nullptr;
        // Stop closes the queue after setting the stop flag, so this wait cannot miss it.
        frame = m_queue.pop_wait();
        if (!frame || stopped())
            return nullptr;
    }
    if (!m_key_seen)
        m_key_seen = frame->key_frame != 0;
    return frame;
}

void c_hdvr_media_transform::decode_frame(CFFMpegWrapper& decoder, aligned_buffer& work,
                                          const media_frame& frame) {
    // Damaged records: no frame rate to time them, or a payload that cannot be held.
    if (frame.frame_rate <= 0 || frame.payload_size <= 0)
        return;
    const size_t size = static_cast<size_t>(frame.payload_size);
    if (size > kWorkBufferSize || size > frame.payload.size() || frame.payload.empty())
        return;
    std::memcpy(work.data(), frame.payload.data(), size);
    std::memset(work.data() + size, 0, kDecoderPadding);

    // Every payload is decoded exactly once: with low-delay output the decoder returns each
    // picture from the packet that carries it, so the first picture of a thread is shown too.
    const uint8_t* data = work.data();
    size_t left = size;
    while (!stopped()) {
        decode_args args;
        args.data = data;
        args.size = static_cast<int32_t>(left);
        decoder.decode(&args);
        if (args.got_picture) {
            decoded_picture picture;
            for (int i = 0; i < 3; ++i)
                picture.planes[i] = args.planes[i];
            picture.width = args.width;
            picture.height = args.height;
            picture.y_stride = args.strides[0];
            picture.c_stride = args.strides[1];
            picture.cr_stride = args.strides[2];
            picture.channel = frame.channel;
            picture.format = 1;
            picture.date_time = frame.date_time;
            std::memcpy(picture.reserved3, frame.reserved3, sizeof picture.reserved3);
            picture.reserved_pair[0] = frame.reserved_pair[0];
            picture.reserved_pair[1] = frame.reserved_pair[1];
            picture.frame_rate = frame.frame_rate;
            picture.frame_offset = frame.frame_offset;
            picture.index_offset = frame.index_offset;
            picture.index_offset_copy = frame.index_offset_copy;
            picture.timestamp = frame.timestamp;
            picture.base_offset = 0;
            picture.line_doubling = 0;
            picture.g_x = frame.g_x;
            picture.g_y = frame.g_y;
            picture.g_z = frame.g_z;
            picture.speed = frame.speed;
            picture.latitude = frame.latitude;
            picture.longitude = frame.longitude;
            picture.extra = frame.extra;
            picture.keep_alive = std::move(args.keep);
            const after_picture next = handle_picture(picture);
            if (next != after_picture::next)
                return;
        }
        if (args.consumed <= 0)
            return;
        const size_t used = std::min(static_cast<size_t>(args.consumed), left);
        data += used;
        left -= used;
        if (left < 4)
            return;
    }
}

c_hdvr_media_transform::after_picture c_hdvr_media_transform::handle_picture(
    const decoded_picture& picture) {
    if (picture.width <= 0 || picture.height <= 0 || !picture.planes[0] || !picture.planes[1] ||
        !picture.planes[2])
        return after_picture::next;
    if (current_mode() == kModeBackward)
        return produce_backward(picture);
    return display_forward(picture);
}

void c_hdvr_media_transform::start_clock_if_needed(int64_t ts) {
    std::atomic<int64_t>* clock = m_clock.load();
    if (!clock)
        return;
    std::atomic<uint8_t>* started = m_clock_started.load();
    if ((started && started->load() == 0) || clock->load() == 0) {
        // The first picture after every restart defines the clock.
        clock->store(ts);
        if (started)
            started->store(1);
    }
}

bool c_hdvr_media_transform::take_step(int64_t ts) {
    std::lock_guard lock(m_step_lock);
    if (m_step_target != -1 && ts < m_step_target)
        return false;
    m_step = false;
    m_step_target = -1;
    return true;
}

c_hdvr_media_transform::after_picture c_hdvr_media_transform::display_forward(
    const decoded_picture& picture) {
    const int64_t skip_until = m_skip_until.load();
    if (skip_until >= 0) {
        // Decoded only to reach the picture on show; neither the clock nor the pace sees it.
        if (picture.timestamp < skip_until)
            return after_picture::next;
        m_skip_until = -1;
    }
    start_clock_if_needed(picture.timestamp);
    if (!m_callback || stopped()) {
        m_run_event.wait();
        return after_picture::next;
    }
    bool step;
    {
        std::lock_guard lock(m_step_lock);
        step = m_step;
    }
    if (step)
        return display_step(picture);
    const int code = m_speed.load();
    if (code > 1)
        return display_fast(picture, code);
    return display_normal(picture, code);
}

c_hdvr_media_transform::after_picture c_hdvr_media_transform::display_step(
    const decoded_picture& picture) {
    if (take_step(picture.timestamp)) {
        m_forward_pace.valid = false;
        m_run_event.reset();
        show(picture);
        if (stopped())
            return after_picture::leave;
        // Paused on this picture until set_running or stop signals the run event.
        hold();
        return after_picture::next;
    }
    m_run_event.wait();
    return after_picture::next;
}

bool c_hdvr_media_transform::drop_for_pace(const media_frame& frame) {
    pace_schedule& pace = m_forward_pace;
    const int code = m_speed.load();
    bool step;
    {
        std::lock_guard lock(m_step_lock);
        step = m_step;
    }
    if (frame.key_frame != 0 || !pace.valid || code <= 1 || step || frame.frame_rate <= 0 ||
        current_mode() != kModeForward || m_skip_until.load() >= 0) {
        pace.dropping = false;
        return false;
    }
    // A picture referring to a dropped one cannot be decoded: the rest of the group goes too.
    if (!pace.dropping && now() - pace.due <= kFastLagLimit)
        return false;
    pace.dropping = true;
    pace.dropped = true;
    pace.due += frame_interval(frame.frame_rate) / code;
    return true;
}

c_hdvr_media_transform::after_picture c_hdvr_media_transform::display_fast(
    const decoded_picture& picture, int code) {
    const microseconds period = frame_interval(picture.frame_rate) / code;
    const bool paced = current_mode() == kModeForward && period > microseconds(0);
    const milliseconds unit =
        code == 2 ? unit_double(picture.frame_rate) : unit_fast(picture.frame_rate);
    pace_schedule& pace = m_forward_pace;
    steady::time_point t0 = now();
    // Late pictures keep their due time, so that lateness is made up instead of forgiven; so
    // does an early one after dropped frames (it waits the longer after it). A picture early
    // otherwise (a wait cut short) or beyond the lag limit, which even key frames alone cannot
    // make up, starts the schedule afresh.
    if (paced && pace.valid) {
        const bool late = pace.due <= t0 && t0 - pace.due <= kFastLagLimit;
        const bool after_drops = pace.dropped && pace.due > t0 && pace.due - t0 <= kFastLagLimit;
        if (late || after_drops)
            t0 = pace.due;
    }
    pace.dropped = false;
    pace.due = t0 + period;
    pace.valid = paced;
    show(picture);
    if (paced)
        wait(std::chrono::duration_cast<microseconds>(pace.due - now()), unit);
    const steady::time_point before = now();
    m_run_event.wait();
    if (now() - before > kFastLagLimit)
        pace.valid = false;  // paused: the play goes on from the resume
    return after_picture::abandon_payload;
}

c_hdvr_media_transform::after_picture c_hdvr_media_transform::display_normal(
    const decoded_picture& picture, int code) {
    const bool paced = current_mode() == kModeForward && picture.frame_rate > 0;
    // Codes below 1 are slow motion: -2 and -4 stretch the interval; 0 (step modes) waits not.
    const microseconds period =
        !paced ? microseconds(0) : frame_interval(picture.frame_rate) * (code < 1 ? -code : 1);
    const bool by_clock = code == 1 && audio_enabled();
    // With sound a picture is held, before it is shown, while it runs too far ahead of the
    // sound's clock: shown first and held after, the next one would lead by a further interval.
    if (by_clock)
        wait_for_clock(picture.timestamp);
    steady::time_point t0 = now();
    if (by_clock || period <= microseconds(0))
        m_forward_pace.valid = false;
    else
        t0 = m_forward_pace.origin(t0, period);
    show(picture);
    if (stopped())
        return after_picture::leave;
    const auto left = std::chrono::duration_cast<microseconds>(t0 + period - now());
    if (code < 1) {
        wait(left, unit_slow(picture.frame_rate));
    } else if (by_clock) {
        // At least half an interval between pictures: when the clock moves on by more than a
        // picture (a correction, a restart), the pictures catch up at twice their pace instead
        // of all at once.
        const auto half = std::chrono::duration_cast<microseconds>(
            t0 + frame_interval(picture.frame_rate) / 2 - now());
        wait(half, unit_normal(picture.frame_rate));
    } else
        wait(left, unit_normal(picture.frame_rate));
    m_run_event.wait();
    return after_picture::next;
}

void c_hdvr_media_transform::wait_for_clock(int64_t ts) {
    // Polls the clock with plain atomic loads, so its writers are never held up.
    std::atomic<int64_t>* clock = m_clock.load();
    if (clock) {
        int64_t limit = clock->load() + kClockLead;
        while (!stopped() && ts > limit) {
            m_wait_target = ts;
            m_waiting = true;
            limit = clock->load() + kClockLead;
            if (ts > limit + kClockJump) {
                // Far ahead of the sound: move the clock rather than hold the picture.
                clock->store(ts - kClockLead);
                break;
            }
            if (ts > limit)
                std::this_thread::sleep_for(kClockPoll);
        }
    }
    m_waiting = false;
    m_wait_target = -1;
}

// ---- backward play ------------------------------------------------------------------------

std::unique_ptr<c_hdvr_media_transform::owned_picture> c_hdvr_media_transform::copy_picture(
    const decoded_picture& picture) {
    auto copy = std::make_unique<owned_picture>();
    copy->picture = picture;
    copy->picture.keep_alive.reset();  // the copy's planes are the node's own
    const int chroma_rows = (picture.height + 1) / 2;
    const int32_t strides[3] = {picture.y_stride, picture.c_stride,
                                picture.cr_stride ? picture.cr_stride : picture.c_stride};
    const int rows[3] = {picture.height, chroma_rows, chroma_rows};
    for (int i = 0; i < 3; ++i) {
        if (strides[i] <= 0)
            return nullptr;
        const size_t bytes = static_cast<size_t>(strides[i]) * static_cast<size_t>(rows[i]);
        if (!copy->planes[i].allocate(bytes))
            return nullptr;
        std::memcpy(copy->planes[i].data(), picture.planes[i], bytes);
        copy->picture.planes[i] = copy->planes[i].data();
    }
    copy->picture.cr_stride = strides[2];
    return copy;
}

// Marks the producer's buffer ready when it holds pictures, switches to the other one and
// waits until the display thread has emptied that; starts the display thread on first use.
// False when stopped meanwhile.
bool c_hdvr_media_transform::hand_over_backward_buffer() {
    picture_buffer& filled = m_buffers[m_producer_index];
    {
        std::lock_guard lock(filled.lock);
        if (filled.pictures.size() == 0)
            return true;
    }
    filled.ready = true;
    m_producer_index ^= 1;
    if (!m_backward_thread.joinable()) {
        try {
            m_backward_thread = std::thread([this] { do_backward_display(); });
        } catch (const std::system_error&) {
            return false;
        }
    }
    while (m_buffers[m_producer_index].ready.load()) {
        if (stopped())
            return false;
        std::this_thread::sleep_for(kBufferPoll);
    }
    return !stopped();
}

c_hdvr_media_transform::after_picture c_hdvr_media_transform::produce_backward(
    const decoded_picture& picture) {
    if (m_key_seen && m_stored_since_start) {
        // A new group begins: hand the previous group's pictures to the display thread.
        if (!hand_over_backward_buffer())
            return after_picture::leave;
        m_key_seen = false;
    } else if (!m_stored_since_start) {
        m_stored_since_start = true;
    }
    std::unique_ptr<owned_picture> copy = copy_picture(picture);
    if (!copy)
        return after_picture::next;
    picture_buffer& b = m_buffers[m_producer_index];
    std::lock_guard lock(b.lock);
    b.pictures.push(std::move(copy));
    return after_picture::next;
}

void c_hdvr_media_transform::do_backward_display() {
    while (!stopped()) {
        picture_buffer& b = m_buffers[m_display_index.load()];
        if (!b.ready.load()) {
            std::this_thread::sleep_for(kBufferPoll);
            continue;
        }
        while (!stopped()) {
            std::unique_ptr<owned_picture> p;
            {
                std::lock_guard lock(b.lock);
                p = b.pictures.pop();
            }
            if (!p)
                break;
            display_backward(p->picture);
        }
        if (stopped())
            break;
        b.ready = false;
        m_display_index = m_display_index.load() ^ 1;
    }
}

void c_hdvr_media_transform::display_backward(const decoded_picture& picture) {
    const int64_t ts = picture.timestamp;
    start_clock_if_needed(ts);
    bool step;
    int64_t target;
    {
        std::lock_guard lock(m_step_lock);
        step = m_step;
        target = m_step_target;
    }
    if (step) {
        if (target != -1 && target != ts)
            return;
        {
            std::lock_guard lock(m_step_lock);
            m_step = false;
        }
        m_backward_pace.valid = false;
        m_run_event.reset();
        show(picture);
        // A stop that signalled the run event before the reset above would be lost: its flag
        // is set before its signal, so checking it here never misses both.
        if (stopped())
            return;
        hold();
        return;
    }
    const int code = m_speed.load();
    microseconds period = backward_hold(picture.frame_rate, code);
    const milliseconds unit{code > 1 ? 9 : 10};
    if (current_mode() != kModeBackward)
        period = microseconds(0);
    steady::time_point t0 = now();
    if (period > microseconds(0))
        t0 = m_backward_pace.origin(t0, period);
    else
        m_backward_pace.valid = false;
    show(picture);
    wait(std::chrono::duration_cast<microseconds>(t0 + period - now()), unit);
    if (std::atomic<int64_t>* clock = m_clock.load(); clock && ts > clock->load() + kClockLead)
        clock->store(ts);
    m_run_event.wait();
}

void c_hdvr_media_transform::hold() {
    m_held = true;
    m_run_event.wait();
    m_held = false;
}

void c_hdvr_media_transform::show(const decoded_picture& picture) {
    // Only a picture handed to the callback is on screen: one that a stop overtook (a wait for
    // the clock or the pace ended by it) must not become the position.
    if (!m_callback || stopped())
        return;
    {
        std::lock_guard lock(m_shown_lock);
        m_shown.set = true;
        m_shown.frame_offset = picture.frame_offset;
        m_shown.index_offset = picture.index_offset;
        m_shown.index_offset_copy = picture.index_offset_copy;
        m_shown.base_offset = picture.base_offset;
        m_shown.timestamp = picture.timestamp;
        m_shown.reserved_pair[0] = picture.reserved_pair[0];
        m_shown.reserved_pair[1] = picture.reserved_pair[1];
    }
    m_callback(&picture, m_context);
    note_first_picture();
}

}  // namespace zeb
