#pragma once
// CClientSite: the player. It owns, per open recording, one media source and one media transform,
// and the shared playback clock m_global_ts, which its 30 ms timer advances between the
// corrections of the transform (first picture after a restart, backward play) and of the sound
// output (sound actually played).
// Threads: the operations that change the player (open, close, play, pause, seek, the speed,
// the stream mask, the scans) come from one controlling thread at a time. That is the UI thread,
// which may hand open and scan_recording to a loading worker while it waits for it in a modal
// dialog; meanwhile the status getters (is_open, the stamps and times, the index, frame offsets
// and file size, get_mode, get_speed, get_status) may be called from any thread: the new
// recording is published only once its source is open, and the getters read it under
// m_source_lock. on_tick runs on the timer thread under the timer registry lock.
// Locks, in order: timer registry lock -> m_source_lock -> the transform's shown-picture lock.
// m_source_lock is held while m_source is replaced, by the tick, and by the status getters
// around their call into the source (which reads atomics or takes that leaf lock only).

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/i_media_transform.h"
#include "engine/media_transform.h"
#include "player/i_player.h"
#include "player/multimedia_timer.h"
#include "source/media_source.h"

namespace zeb {

inline constexpr int kPlayerTickMs = 30;

class CClientSite : public CMultimediaTimer, public IPlayer {
  public:
    CClientSite();
    CClientSite(const CClientSite&) = delete;
    CClientSite& operator=(const CClientSite&) = delete;
    ~CClientSite() override;

    void on_tick() override;
    virtual int64_t get_current_frame_offset();
    virtual void reserved_site() {}
    virtual std::vector<int64_t> get_index_list(index_list_type type);
    virtual void get_g_sensor(std::vector<uint8_t>& x, std::vector<uint8_t>& y,
                              std::vector<uint8_t>& z, int* has_gps);
    // The route of the open recording: see c_vela_eye_media_source::get_gps_track.
    virtual std::vector<std::pair<double, double>> get_gps_track();
    // Everything the window needs of the open recording's whole-file scan, as one value (see
    // source/scan_result.h and c_vela_eye_media_source::scan_all): the frame offsets, the group
    // list, the G-sensor series, has-GPS and the route. Served by the scan cache when it holds
    // the file, else one sequential pass; control reports the bytes scanned (on this thread)
    // and can cancel it. Meant for the loading worker, right after open on the same thread;
    // status no_file without a recording.
    scan_result scan_recording(const read_control& control = {});
    // True while the display holds a stepped picture (a step, the first or the last group): no
    // other picture comes until the next play or pause. False without a recording.
    bool is_display_held() const { return m_transform && m_transform->is_held(); }

    bool open(source_open_params* params, picture_callback callback, void* context,
              bool keep) override;
    void close(bool release) override;
    bool play(int mode) override;
    void set_stream_mask(int mask) override;
    void pause() override;
    bool is_open() override;
    int get_start_time(calendar_time* out) override;
    packed_stamp get_start_stamp() override;
    int get_end_time(calendar_time* out) override;
    packed_stamp get_end_stamp() override;
    int get_current_time(calendar_time* out) override;
    int64_t get_current_stamp() override;
    int64_t get_first_index_offset() override;
    int64_t get_last_index_offset() override;
    int64_t get_current_index_offset() override;
    void seek(int64_t offset, int count) override;
    void set_speed(int code) override;
    int get_mode() override;
    void set_audio_sync(bool on) override;
    int get_speed() override;
    int get_status() override;
    int64_t get_file_size() override;
    void set_volume(int volume) override;
    void set_mode_value(int value) override;

    // The current source (null without a recording), for the view's volume control.
    c_vela_eye_media_source* source() { return m_source.get(); }
    int64_t clock() const { return m_global_ts.load(); }

  private:
    void release_recording();
    // f(source) under m_source_lock; none without a recording. For the status getters.
    template <typename F, typename R>
    R read_source(F f, R none);

    std::mutex m_source_lock;  // guards m_source against the tick and the getters; see above
    std::unique_ptr<c_vela_eye_media_source> m_source;
    std::unique_ptr<c_hdvr_media_transform> m_transform;
    picture_callback m_callback = nullptr;
    std::atomic<int64_t> m_global_ts{0};
};

}  // namespace zeb
