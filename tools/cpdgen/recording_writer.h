#pragma once
// Writes one recording group by group and builds its manifest. Used by write_recording and
// write_large_recording; one object per file, one thread.

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cpd_generator.h"
#include "gps_route.h"
#include "h264_encoder.h"
#include "noise_source.h"
#include "record_sink.h"
#include "sound_signal.h"

namespace zeb::gen {

class recording_writer {
  public:
    // repeat_frames > 0: pictures are encoded once for numbers 0 .. repeat_frames - 1 and then
    // reused (frame number modulo repeat_frames), which makes large files fast. Every group's
    // frame count must divide repeat_frames, so that each group starts on a cached key picture.
    recording_writer(const recording_plan& plan, recording_manifest* manifest,
                     int repeat_frames = 0);
    ~recording_writer();

    bool open(const std::string& path, std::string* error);
    bool write_garbage_sector();
    // Writes (optional sound,) index record, frames and padding of one group.
    bool write_group(int group_index, const group_plan& g);
    // An index record padded to its sector with nothing after it.
    bool write_dangling_index();
    bool finish(std::string* error);

    bool stopped() const { return m_state != state::writing; }
    int64_t position() const { return m_sink.position(); }

  private:
    enum class state { writing, cut, failed };

    bool write_sound(const calendar_time& t, uint32_t timestamp);
    bool write_frame(group_info* info, const group_plan& g, int group_index, int k,
                     uint32_t index_timestamp);
    const std::vector<uint8_t>* picture(int number, bool key, const group_plan& g);
    std::array<uint8_t, 3> g_sample(const group_plan& g, int k, int64_t elapsed_ms);
    group_info* new_group_info();
    calendar_time date_time_at(int64_t timestamp) const;
    bool fail(const std::string& what);

    const recording_plan& m_plan;
    recording_manifest* m_manifest;
    int m_repeat_frames;
    std::string m_path;
    record_sink m_sink;
    // By picture kind: large + 2 * detail.
    std::map<int, std::unique_ptr<h264_encoder>> m_encoders;
    std::vector<std::vector<uint8_t>> m_cache[4];  // repeat mode, by picture kind
    std::vector<uint8_t> m_payload;
    gps_route m_route;
    gps_reading m_reading;
    sound_signal m_sound;
    noise_source m_noise;
    int64_t m_timestamp;  // index timestamp of the next group
    int m_next_number = 0;
    state m_state = state::writing;
    std::string m_error;
};

}  // namespace zeb::gen
