#pragma once
// Conversion of record files to AVI without decoding: the H.264 payloads of the kept video frame
// records become the video stream ("H264") byte for byte, the sound records a mu-law stream at
// 8000 Hz, and a text stream gets one sample (an empty string) per video sample. Streams are
// created when their first record is met: video and text at the first usable index record (its
// frame rate and picture size), sound at the first sound record.
//
// Threads: everything runs on the caller's thread (the GUI runs it on its worker); callbacks are
// called on that thread, so a GUI must post what they report to its own thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "export/avi_writer.h"
#include "export/export_status.h"

namespace zeb::exporting {

struct avi_convert_options {
    avi_writer_options writer;
    // Bytes of the record file handled so far and its size, 64-bit; see walk_controls.
    std::function<void(int64_t done, int64_t total)> progress;
    // Raised by another thread to end the conversion; the unfinished file is removed.
    const std::atomic<bool>* stop = nullptr;
};

struct avi_convert_result : export_result {
    int64_t video_frames = 0;  // samples of the video (and of the text) stream
    int64_t sound_bytes = 0;   // samples of the audio stream
    int frame_rate = 0;        // of the video stream; 0 without one
    int width = 0, height = 0;
    int riffs = 0;
};

// The AVI file's name for a record file: its name (after the last '/') with the last three
// characters replaced by "avi"; "x.cpd" gives "x.avi".
std::string avi_name_for(const std::string& record_path);

// Converts one record file into avi_path. An existing file of that name is replaced only when
// the new one is complete; it is never the record file itself.
avi_convert_result convert_recording_to_avi(const std::string& record_path,
                                            const std::string& avi_path,
                                            const avi_convert_options& options = {});

// What the backup's AVI choice hands to the worker: the record files in list order and the
// (absolute) folder that receives one AVI file per record file, with a GPX track beside each
// AVI of a recording that has GPS fixes.
struct avi_convert_job {
    std::vector<std::string> files;
    std::string target_folder;
    bool write_gpx = true;
    avi_writer_options writer;
};

struct avi_convert_events {
    // Before each file: its position in the list (from 0) and the AVI file's name (for the
    // caption "AVI Converting...(name)").
    std::function<void(size_t index, const std::string& avi_name)> file_started;
    // Progress within the current file, as for avi_convert_options::progress.
    std::function<void(int64_t done, int64_t total)> progress;
    const std::atomic<bool>* stop = nullptr;
};

struct avi_job_result : export_result {
    std::vector<std::string> written;  // AVI (and GPX) files put in place
    std::vector<std::string> skipped;  // record files that could not be opened
};

// Converts every file of the job in order. A record file that cannot be opened is skipped and
// listed; a write failure or the stop flag ends the job (the file concerned is left as it was
// before, and the message names it); an AVI file that would replace its own record file is
// skipped and listed too. Runs on the caller's thread; returns when done.
avi_job_result AviConvertProc(const avi_convert_job& job, const avi_convert_events& events = {});

}  // namespace zeb::exporting
