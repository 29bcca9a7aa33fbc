#pragma once
// A recording as a Matroska file through libavformat, without re-encoding: the kept H.264
// payloads as the video track (its parameter sets from the first kept key frame), the sound
// records as a mu-law track at 8000 Hz, and one subtitle (SubRip text) per video frame with the
// date, time, speed and G values. Times come from the record timestamps, counted from the
// earliest kept frame or sound record and kept increasing on each track.
// Runs on the caller's thread.

#include <cstdint>
#include <string>

#include "export/export_status.h"
#include "recfile/record_format.h"

namespace zeb::exporting {

struct mkv_export_result : export_result {
    int64_t video_frames = 0;
    int64_t sound_records = 0;
    int tracks = 0;
};

mkv_export_result export_mkv(const std::string& record_path, const std::string& mkv_path,
                             bool durable = true);

// The subtitle text of one frame, e.g. "2025-06-05 14:08:30  52 km/h  32 mph  X +0.016 G
// Y -0.032 G  Z +1.008 G" (G values from the raw bytes).
std::string frame_caption(const calendar_time& t, double knots, int g_x, int g_y, int g_z);

}  // namespace zeb::exporting
