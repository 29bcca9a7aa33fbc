#pragma once
// CClientSite: the player. It owns, per open recording, one media source and one media transform,
// and the shared playback clock m_global_ts, which its 30 ms timer advances between the
// corrections of the transform (first picture after a restart, backward play) and of the sound
// output (sound actually played).
// Threads: every IPlayer operation on one controlling thread (the UI thread). on_tick runs on the
// timer thread under the timer registry lock.
// Locks, in order: timer registry lock -> m_source_lock. m_source_lock is held by the controlling
// thread only while it replaces m_source, never while it calls into the source.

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
    virtual void set_mode_value(int value);
    virtual std::vector<int64_t> get_index_list(index_list_type type);
    virtual void get_g_sensor(std::vector<uint8_t>& x, std::vector<uint8_t>& y,
                              std::vector<uint8_t>& z, int* has_gps);
    // The route of the open recording: see c_vela_eye_media_source::get_gps_track.
    virtual std::vector<std::pair<double, double>> get_gps_track();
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

    // The current source (null without a recording), for the view's volume control.
    c_vela_eye_media_source* source() { return m_source.get(); }
    int64_t clock() const { return m_global_ts.load(); }

  private:
    void release_recording();

    std::mutex m_source_lock;  // guards m_source against the tick; see the order above
    std::unique_ptr<c_vela_eye_media_source> m_source;
    std::unique_ptr<c_hdvr_media_transform> m_transform;
    picture_callback m_callback = nullptr;
    std::atomic<int64_t> m_global_ts{0};
};

}  // namespace zeb
