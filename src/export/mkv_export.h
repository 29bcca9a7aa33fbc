#pragma once
// A whole recording as a Matroska file through libavformat, without re-encoding: the clip of
// clip_export.h over one recording with no range (the kept H.264 payloads, the sound as 8 kHz
// mu-law, one SubRip subtitle per frame with the date, time, speed and G values).
// Runs on the caller's thread.

#include <string>

#include "export/clip_export.h"

namespace zeb::exporting {

using mkv_export_result = clip_result;

mkv_export_result export_mkv(const std::string& record_path, const std::string& mkv_path,
                             bool durable = true);

}  // namespace zeb::exporting
