#pragma once
// Record-file generator: writes recordings in the recorder's exact layout, with H.264 pictures
// encoded by libx264 (key frame first in every group, one encoder thread so output is the same on
// every machine). Every picture shows its frame number as a row of bright and dark blocks that
// read_frame_number() reads back from a decoded picture. Used by tests, benchmarks and the
// zeb-cpdgen command line.
//
// Timing: a group's frames are 1000 / rate ms apart (integer division) and the next group starts
// frames * 1000 / rate ms after it (1000 ms when frames == rate; rate 0 is timed as 30). Date-times
// follow the timestamps at one-second resolution (byte 22 is 0). The sound record before a group
// carries the group's date-time and index timestamp.
// G-sensor bytes are the recorder's signed 8-bit samples (16/1000 G a step): a calm drive is
// about 0 on X and Y and about +62 (1 G) on Z.

#include <cstdint>
#include <string>
#include <vector>

#include "recfile/record_format.h"

namespace zeb::gen {

enum class gps_kind { none, valid, void_status };

struct group_plan {
    int frames = 30;      // video frame records in the group, 0 to 256
    int frame_rate = 30;  // 5, 10, 15 or 30 (0 writes a damaged index record)
    bool large = false;   // 1280 x 1024 instead of 640 x 480
    int extra = 0;        // index byte 117
    gps_kind gps = gps_kind::valid;
    bool sound_before = true;  // one second of sound, on its own sectors, before the group
    bool hard_brake = false;   // a G-sensor spike in this group
    // Moves the route this many minutes of arc north from this group on, at once: a jump of the
    // reported position that no car can make (about 1.85 km a minute).
    double gps_jump_minutes = 0;
    // A textured, busy scene at a bitrate like real footage, for benchmarks: about 20 to 60 KB a
    // picture at 1280 x 1024 (much slower to encode and decode than the default scene).
    bool detail = false;
};

// Damage written on request. Garbage sectors never begin with a record marker. The oversized
// frame's header claims kReadBufferSize + 1024 bytes but its real payload follows, so the records
// after it stay where they would be. The cut leaves half of the chosen payload and nothing after
// it. The dangling index record is padded with zeros to the end of its sector. Frame indices
// beyond their group mean its last frame.
struct damage_plan {
    bool garbage_first_sector = false;  // 2048 bytes of garbage at offset 0
    int garbage_after_group = -1;       // a garbage sector after this group
    int trailing_garbage_sectors = 0;   // garbage after the last group
    int cut_group = -1;                 // cut the file inside a payload of this group...
    int cut_frame = 0;                  // ...of this frame
    int oversized_group = -1;           // a frame of this group claims a payload > read buffer
    int oversized_frame = 1;
    bool dangling_index_at_end = false;  // an index record at the very end with no frame after it
};

// A short jolt on one axis: a triangle of `peak` sensor steps (16/1000 G each, signed) on top of
// the calm readings, highest at `at_ms` after the first frame and gone `half_width_ms` before and
// after it.
struct impact_plan {
    int64_t at_ms = 0;
    int axis = 0;  // 0 X, 1 Y, 2 Z
    int peak = 40;
    int64_t half_width_ms = 150;
};

struct recording_plan {
    std::vector<group_plan> groups;
    std::vector<impact_plan> impacts;
    calendar_time start{2025, 6, 0, 14, 8, 30, 5, 0};  // date-time of the first group
    uint32_t first_timestamp = 500000;                 // index timestamp of the first group, ms
    uint32_t seed = 1;                                 // G-sensor noise, route and sound
    // The RMC sentences' UTC date and time are this many minutes behind the index records'
    // date-time (a recorder whose clock is set to local time east of Greenwich).
    int utc_offset_minutes = 0;
    damage_plan damage;
};

struct frame_info {
    int64_t record_offset = 0;
    int64_t frame_offset = 0;  // record_offset + 4
    bool key = false;
    uint32_t payload_size = 0;
    uint8_t g_x = 0, g_y = 0, g_z = 0;
    int64_t timestamp = 0;
    int number = 0;             // the number drawn into the picture
    uint32_t stored_bytes = 0;  // payload bytes in the file: payload_size, except for damage
    bool cut = false;           // the file ends inside this record's payload
};

struct group_info {
    int64_t index_offset = 0;
    int frame_rate = 0;
    uint32_t timestamp = 0;
    calendar_time date_time;
    std::string gps_text;  // empty: no GPS text
    // What a reader holds after this index record: it starts at 0, 0, 0; status V sets latitude
    // and longitude to -9 and keeps the speed; a group without GPS text, and a damaged group
    // (which a reader skips), keep the previous values.
    double latitude = 0, longitude = 0, speed = 0;
    int extra = 0;
    int width = 640, height = 480;
    bool damaged = false;            // frame rate 0: a reader skips this group
    std::vector<frame_info> frames;  // empty for an index record written with no frame after it
};

struct sound_info {
    int64_t offset = 0;
    uint32_t timestamp = 0;
    calendar_time date_time;     // bytes 16-22
    std::vector<uint8_t> mulaw;  // the 8000 bytes written
};

struct recording_manifest {
    std::vector<group_info> groups;
    std::vector<sound_info> sounds;
    std::vector<int64_t> garbage_sectors;  // offsets of the 2048-byte garbage sectors
    int64_t file_size = 0;
    // As a reader finds them in the written bytes (damage included). The last index search
    // probes sectors downwards and stops before offset 0, so an index record at offset 0 is never
    // the last one; when no index record is followed by a frame, the latest one probed counts.
    int64_t first_index_offset = -1;
    int64_t last_index_offset = -1;
    int total_frames() const;
};

// Writes the recording; false (with a reason) when the plan is out of range or the file or the
// encoder cannot be made.
bool write_recording(const std::string& path, const recording_plan& plan,
                     recording_manifest* manifest = nullptr, std::string* error = nullptr);

// A recording of at least target_bytes (it ends with the group that reaches it), made fast by
// writing one encoded minute again and again: one-second groups of 30 frames at 30 fps, each
// with sound and GPS; timestamps, date-times and the route still advance, the fix is lost for
// a second every minute and the brakes are hit every five minutes. Frame numbers repeat every
// encoded minute.
bool write_large_recording(const std::string& path, int64_t target_bytes, bool large,
                           std::string* error = nullptr);
// The same with the detailed scene of group_plan::detail when `detail` (its minute takes about
// two minutes to encode).
bool write_large_recording(const std::string& path, int64_t target_bytes, bool large, bool detail,
                           std::string* error);

// The number drawn into a picture, from its luma plane; -1 when no valid pattern is found.
int read_frame_number(const uint8_t* y, int stride, int width, int height);

// The recorder's file name for a recording: type part, "_", yyMMdd, "-", HHmmss, ".cpd".
// kind: 'C' continuous ("C"), 'S' sensor event ("EVTs"), 'P' manual event ("EVTp").
std::string recorder_file_name(char kind, const calendar_time& start);

// Convenience: n groups of the given frames, rate and size, all with sound and GPS.
recording_plan simple_plan(int groups, int frames, int frame_rate, bool large = false);

}  // namespace zeb::gen
