#pragma once
// A clip of one or more recordings as an MP4 or Matroska file, without re-encoding the pictures:
// the kept H.264 payloads of the clip's frames as the video track (parameter sets from its first
// key frame), the sound on the same time line, and a timed text track with one sample per frame
// (the date, time, speed and G values, as frame_caption gives them). The clip, the time line and
// the merge of several recordings are those of clip_plan.h.
//
// MP4 (for phones and browsers): the sound as AAC-LC, mono (decoded from mu-law, resampled and
// encoded with libavcodec and libswresample); the text as 3GPP timed text; the index (moov) in
// front of the data (fast start); the date and time of the clip's first group as the creation
// time (the recorder's clock is set from the computer's local time, so it is read in the local
// time zone); its first GPS fix as the location (ISO 6709).
// Matroska: the sound as 8 kHz mu-law as it is; the text as SubRip.
//
// Burn-in (clip_options::burn_in): the pictures decoded, the caller's overlay drawn onto each and
// encoded again with libx264 (export/burn_in_video.h); the same frames as a copy (those of the
// range, from the key frame at or before its start), so both forms of one range have the same
// frames, times and sound. Recordings of different picture sizes are merged, each scaled to the
// size of the clip's first picture.
//
// The output is written under a temporary name and put in place only when complete; a failure
// or a stop leaves no file and an existing file of that name as it was. It is never one of the
// recordings, nor a device, FIFO or folder.
//
// Threads: everything runs on the caller's thread (a dialog runs it on its worker); progress is
// called on that thread, so a GUI posts what it reports to its own thread. The stop flag may be
// raised from any thread.

#include <string>
#include <vector>

#include "export/clip_plan.h"
#include "export/export_status.h"
#include "export/picture_overlay.h"

namespace zeb::exporting {

enum class clip_format { mp4, matroska };

struct clip_options {
    clip_format format = clip_format::mp4;
    // Draw the date, time, speed and position into the pictures (they are then re-encoded).
    bool burn_in = false;
    // burn_in: what is drawn onto every picture, on the export's thread; it must outlive the call.
    // None: the pictures are encoded again as they are.
    picture_overlay* overlay = nullptr;
    bool durable = true;  // flush the file to the medium before putting it in place
    // Progress counts the bytes of the record files read, 0 to twice their total size: every
    // recording is read once to plan the clip and once to write it (one that the clip does not
    // reach counts as read). The stop flag ends the export with `stopped`, leaving no file.
    clip_controls controls;
};

struct clip_result : export_result {
    int64_t video_frames = 0;
    int64_t duration_ms = 0;  // of the clip: from its first frame to the end of its last
    int width = 0, height = 0;
    bool has_sound = false;
    int tracks = 0;
};

// Writes the clip of `range` over `files` (merged in the order given) into out_path. Fails before
// anything is made when plan_clip refuses (bad_range, sizes_differ unless burning in,
// cannot_read, same_file); later with cannot_write (the message names out_path and the reason)
// or stopped.
clip_result export_clip(const std::vector<std::string>& files, const clip_range& range,
                        const std::string& out_path, const clip_options& options = {});

// The subtitle text of one frame, e.g. "2025-06-05 14:08:30  52 km/h  32 mph  X +0.016 G
// Y -0.032 G  Z +1.008 G" (G values from the raw bytes).
std::string frame_caption(const calendar_time& t, double knots, int g_x, int g_y, int g_z);

// Lets libavformat and libavcodec print only errors (not their progress notes) to standard error,
// process-wide; for command-line programs.
void log_media_errors_only();

// ISO 6709 text of a position, e.g. "+37.5250+127.0000/".
std::string iso6709_text(double latitude, double longitude);

// The ISO 8601 UTC text of a wall-clock date-time read in the local time zone, e.g.
// "2025-06-05T05:08:30Z" for 14:08:30 at UTC+9; empty when it is not a real date-time.
std::string utc_text_of_local(const calendar_time& t);

}  // namespace zeb::exporting
