#pragma once
// The media source's operations, in slot order. A source owns one open record file; its reader
// thread turns the file into frames for the transform and sound for the sound output.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio_device.h"
#include "recfile/read_control.h"
#include "recfile/record_format.h"

namespace zeb {

class I_media_transform;

// What get_index_list lists, from the whole-file scan in file order. The numbers are those the
// callers have always passed; any other value lists nothing.
enum index_list_type : int32_t {
    kIndexListGroups = 3,  // the offset of every index record with a picture
    kIndexListFrames = 4,  // the frame offset (record start + 4) of every video frame shown
};

// What a caller fills to open a recording; copied whole into the source.
struct source_open_params {
    int32_t kind = 2;                       // 2: a record file
    std::string file_name;                  // full path, UTF-8, used whole
    int32_t reserved_id = -1;               // -1: open the named file; else open none
    int32_t open_kind = 2;                  // must be 2 (checked by the player)
    std::atomic<int64_t>* clock = nullptr;  // the player's clock, filled in by the player
    audio_device_factory audio_factory;     // makes the sound device; empty: no sound
    // Watches the first and last index searches of the open, which read a whole file that
    // holds no recording: a set cancel flag makes the open fail at once. Used only while
    // open_source runs; the source keeps no pointer to the flag.
    read_control open_control;
    // Folder of the scan cache (source/scan_cache.h): unset, the user's (ZEB_SCAN_CACHE_DIR, else
    // $XDG_CACHE_HOME/zeb-manager, else ~/.cache/zeb-manager); empty, no cache.
    std::optional<std::string> scan_cache_folder;
};

class I_media_source {
  public:
    virtual ~I_media_source() = default;  // 0
    virtual bool open_source(const source_open_params* params,
                             I_media_transform* transform) = 0;       // 1
    virtual void start(int mode) = 0;                                 // 2
    virtual void stop() = 0;                                          // 3
    virtual int get_mode() = 0;                                       // 4
    virtual void close(bool flag) = 0;                                // 5
    virtual void set_stream_mask(int mask) { m_stream_mask = mask; }  // 6
    virtual void set_audio_sync(bool on) = 0;                         // 7
    virtual packed_stamp get_start_stamp() = 0;                       // 8
    virtual packed_stamp get_end_stamp() = 0;                         // 9
    virtual int64_t get_current_stamp() = 0;                          // 10
    virtual int64_t get_first_index_offset(bool ignored) = 0;         // 11
    virtual int64_t get_last_index_offset(bool ignored) = 0;          // 12
    virtual int64_t get_current_frame_offset(bool add) = 0;           // 13
    virtual int64_t get_current_index_offset(bool add) = 0;           // 14
    virtual int64_t reserved_15() { return 0; }                       // 15
    virtual void reserved_16() {}                                     // 16
    virtual void seek(int64_t offset) = 0;                            // 17
    virtual void set_speed(int code) = 0;                             // 18
    virtual void set_volume(int value) { m_volume = value; }          // 19
    virtual void step_backward() = 0;                                 // 20
    virtual void step_forward() = 0;                                  // 21
    virtual int get_speed() { return m_speed; }                       // 22
    virtual int get_status() = 0;                                     // 23
    virtual int reserved_24() { return 0; }                           // 24
    virtual void reserved_25() {}                                     // 25
    virtual void reserved_26() {}                                     // 26
    virtual int64_t get_file_size() = 0;                              // 27
    virtual int reserved_28() { return 0; }                           // 28
    virtual bool is_audio_sync() { return m_audio_sync; }             // 29
    virtual void get_g_sensor(std::vector<uint8_t>& x, std::vector<uint8_t>& y,
                              std::vector<uint8_t>& z, int* has_gps) = 0;   // 30
    virtual std::vector<int64_t> get_index_list(index_list_type type) = 0;  // 31
    virtual void reserved_32() {}                                           // 32
    virtual void reserved_33() {}                                           // 33
    virtual void reserved_34() {}                                           // 34

  protected:
    // Read by the player's timer thread and by the reader thread: atomics.
    std::atomic<int32_t> m_stream_mask{0xFFFF};
    std::atomic<int32_t> m_speed{1};
    std::atomic<int32_t> m_volume{0};
    std::atomic<bool> m_audio_sync{false};
};

}  // namespace zeb
