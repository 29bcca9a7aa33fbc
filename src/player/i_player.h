#pragma once
// The player's operations as the main view calls them, in slot order. Every operation that
// needs a source does nothing (or answers 0, false or 3) while no recording is open.

#include <cstdint>

#include "engine/media_types.h"
#include "source/i_media_source.h"

namespace zeb {

class IPlayer {
  public:
    virtual ~IPlayer() = default;  // 0
    virtual bool open(source_open_params* params, picture_callback callback, void* context,
                      bool keep) = 0;                      // 1
    virtual void close(bool release) = 0;                  // 2
    virtual bool play(int mode) = 0;                       // 3
    virtual void set_stream_mask(int mask) = 0;            // 4
    virtual void reserved_5(int) {}                        // 5
    virtual void pause() = 0;                              // 6
    virtual bool is_open() = 0;                            // 7
    virtual int get_start_time(calendar_time* out) = 0;    // 8
    virtual packed_stamp get_start_stamp() = 0;            // 9
    virtual int get_end_time(calendar_time* out) = 0;      // 10
    virtual packed_stamp get_end_stamp() = 0;              // 11
    virtual int get_current_time(calendar_time* out) = 0;  // 12
    virtual int64_t get_current_stamp() = 0;               // 13
    virtual int64_t get_first_index_offset() = 0;          // 14
    virtual int64_t get_last_index_offset() = 0;           // 15
    virtual int64_t get_current_index_offset() = 0;        // 16
    virtual void seek(int64_t offset, int count) = 0;      // 17
    virtual void set_speed(int code) = 0;                  // 18
    virtual int get_mode() = 0;                            // 19
    virtual void set_audio_sync(bool on) = 0;              // 20
    virtual int get_speed() = 0;                           // 21
    virtual int get_status() = 0;                          // 22
    virtual int reserved_23() { return 0; }                // 23
    virtual void reserved_24(int, int, int) {}             // 24
    virtual void reserved_25(int) {}                       // 25
    virtual int64_t reserved_26() { return 0; }            // 26
    virtual int64_t get_file_size() = 0;                   // 27
    // The sound volume of the open recording, in hundredths of a decibel (-3750 to 0).
    virtual void set_volume(int volume) = 0;  // 28
    // Writes the source's playback mode without restarting anything (kModeIdle after a preview).
    virtual void set_mode_value(int value) = 0;  // 29
};

}  // namespace zeb
