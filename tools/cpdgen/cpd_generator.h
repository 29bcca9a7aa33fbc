#pragma once
// Record-file generator: writes recordings in the recorder's exact layout, with H.264 pictures
// encoded by libx264 (key frame first in every group, one encoder thread so output is the same on
// every machine). Every picture shows its frame number as a row of bright and dark blocks that
// read_frame_number() reads back from a decoded picture. Used by tests, benchmarks and the
// zeb-cpdgen command line.

#include <cstdint>
#include <string>
#include <vector>

#include "recfile/record_format.h"

namespace zeb::gen {

enum class gps_kind { none, valid, void_status };

struct group_spec {
    int frames = 30;           // video frame records in the group
    int frame_rate = 30;       // 5, 10, 15 or 30 (0 writes a damaged index record)
    bool large = false;        // 1280 x 1024 instead of 640 x 480
    int extra = 0;             // index byte 117
    gps_kind gps = gps_kind::valid;
    bool sound_before = true;  // one second of sound, on its own sectors, before the group
    bool hard_brake = false;   // a G-sensor spike in this group
};

struct damage_spec {
    bool garbage_first_sector = false;   // 2048 bytes of garbage at offset 0
    int garbage_after_group = -1;        // a garbage sector after this group
    int trailing_garbage_sectors = 0;    // garbage after the last group
    int cut_group = -1;                  // cut the file inside a payload of this group...
    int cut_frame = 0;                   // ...of this frame
    int oversized_group = -1;            // a frame of this group claims a payload > read buffer
    int oversized_frame = 1;
    bool dangling_index_at_end = false;  // an index record at the very end with no frame after it
};

struct recording_spec {
    std::vector<group_spec> groups;
    calendar_time start{2025, 6, 0, 14, 8, 30, 5, 0};  // date-time of the first group
    uint32_t first_timestamp = 500000;                 // index timestamp of the first group, ms
    uint32_t seed = 1;                                 // G-sensor noise, route and sound
    damage_spec damage;
};

struct frame_info {
    int64_t record_offset = 0;
    int64_t frame_offset = 0;  // record_offset + 4
    bool key = false;
    uint32_t payload_size = 0;
    uint8_t g_x = 0, g_y = 0, g_z = 0;
    int64_t timestamp = 0;
    int number = 0;            // the number drawn into the picture
};

struct group_info {
    int64_t index_offset = 0;
    int frame_rate = 0;
    uint32_t timestamp = 0;
    calendar_time date_time;
    std::string gps_text;      // empty: no GPS text
    double latitude = -9, longitude = -9, speed = 0;  // what a reader parses (values carried over)
    int extra = 0;
    int width = 640, height = 480;
    bool damaged = false;      // frame rate 0: a reader skips this group
    std::vector<frame_info> frames;
};

struct sound_info {
    int64_t offset = 0;
    uint32_t timestamp = 0;
    std::vector<uint8_t> mulaw;  // the 8000 bytes written
};

struct recording_manifest {
    std::vector<group_info> groups;
    std::vector<sound_info> sounds;
    int64_t file_size = 0;
    int64_t first_index_offset = -1;
    int64_t last_index_offset = -1;
};

// Writes the recording; false (with a reason) when the file or the encoder cannot be made.
bool write_recording(const std::string& path, const recording_spec& spec,
                     recording_manifest* manifest = nullptr, std::string* error = nullptr);

// A recording of about target_bytes made fast by writing one encoded minute again and again
// (timestamps and date-times still advance). Frame numbers repeat every encoded minute.
bool write_large_recording(const std::string& path, int64_t target_bytes, bool large,
                           std::string* error = nullptr);

// The number drawn into a picture, from its luma plane; -1 when no valid pattern is found.
int read_frame_number(const uint8_t* y, int stride, int width, int height);

// The recorder's file name for a recording: type part, "_", yyMMdd, "-", HHmmss, ".cpd".
// kind: 'C' continuous, 'S' sensor event, 'P' manual event.
std::string recorder_file_name(char kind, const calendar_time& start);

// Convenience: n groups of the given frames, rate and size, all with sound and GPS.
recording_spec simple_spec(int groups, int frames, int frame_rate, bool large = false);

}  // namespace zeb::gen
