#pragma once
// c_vela_eye_media_source: owns one open record file. Its reader thread (do_read, one per
// restart) walks the file with record_walker, pushes every wanted video frame into the transform
// and hands the sound of forward play at normal speed to the sound output. Its modes are
// playback_mode (engine/playback_mode.h); kModeIdle is written only by the player.
//
// Threads: every operation is called from one controlling thread at a time (the player's
// caller, which may hand open_source and scan_all to a loading worker while it waits); the
// reader thread runs do_read. The getters of the stamps, offsets, size, mode and opened flag
// read atomics only and may be called from any thread. A restart is always: set the stop flag,
// signal the run event, join the reader, change state, start a new reader. The reader polls the
// stop flag after every record and inside its sleeps, and never waits for the controlling thread.
// The reader and the whole-file scans (from the controlling thread, or from the reader in
// backward play) read m_file with FileIO::read_at only, so they may overlap; the controlling
// thread's index searches and seeks use it only while the reader is stopped, and the file is
// closed only after the reader has been joined.
// Locks: m_sync_lock (set_audio_sync only) is taken before the transform's and the sound output's
// own locks.

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "engine/aligned_buffer.h"
#include "engine/audio_play.h"
#include "engine/i_media_transform.h"
#include "engine/manual_reset_event.h"
#include "engine/playback_mode.h"
#include "recfile/file_io.h"
#include "recfile/record_walker.h"
#include "source/i_media_source.h"
#include "source/media_source_scan.h"
#include "source/scan_cache.h"
#include "source/scan_result.h"

namespace zeb {

// Sound blocks (125 ms each) the sound output may hold before the reader waits: 8 s, about what
// the transform's frame limit (kMaxQueuedFrames) holds of a 30 fps recording. Only sound-only play
// (no video) comes near it.
inline constexpr size_t kMaxQueuedSoundBlocks = 64;

class c_vela_eye_media_source : public I_media_source {
  public:
    c_vela_eye_media_source();
    c_vela_eye_media_source(const c_vela_eye_media_source&) = delete;
    c_vela_eye_media_source& operator=(const c_vela_eye_media_source&) = delete;
    ~c_vela_eye_media_source() override;

    bool open_source(const source_open_params* params, I_media_transform* transform) override;
    void start(int mode) override;
    void stop() override;
    int get_mode() override { return m_mode.load(); }
    void close(bool flag) override;
    void set_audio_sync(bool on) override;
    packed_stamp get_start_stamp() override { return m_opened ? m_start_stamp.load() : 0; }
    packed_stamp get_end_stamp() override { return m_opened ? m_end_stamp.load() : 0; }
    int64_t get_current_stamp() override;
    int64_t get_first_index_offset(bool) override { return m_opened ? m_first_index.load() : 0; }
    int64_t get_last_index_offset(bool) override { return m_opened ? m_last_index.load() : 0; }
    int64_t get_current_frame_offset(bool add) override;
    int64_t get_current_index_offset(bool add) override;
    void seek(int64_t offset) override;
    void set_speed(int code) override;
    void step_backward() override;
    void step_forward() override;
    int get_status() override;
    int64_t get_file_size() override { return m_opened ? m_file_size.load() : 0; }
    void get_g_sensor(std::vector<uint8_t>& x, std::vector<uint8_t>& y, std::vector<uint8_t>& z,
                      int* has_gps) override;
    std::vector<int64_t> get_index_list(index_list_type type) override;
    // The position (latitude, longitude) of every listed group that carries GPS text, in file
    // order, from the whole-file scan; empty when the file cannot be scanned.
    std::vector<std::pair<double, double>> get_gps_track();
    // All of the whole-file scan at once (see scan_result.h): from the scan cache when it holds
    // this state of the file, else by one sequential pass over it (stored in the cache when
    // complete); a file without an index record has nothing to scan and is not read. control's
    // progress hears the bytes scanned and the file size last; its cancel flag ends the scan
    // early (status cancelled; the next call scans again). A scan the cache served is handed
    // over rather than copied: the source keeps its group list, and a later getter of the other
    // lists loads them from the cache again. May run on any one thread while the reader plays;
    // not beside open_source or close.
    scan_result scan_all(const read_control& control);

    // Written directly by the player (kModeIdle after open).
    void set_mode(int mode) { m_mode.store(mode); }
    bool is_opened() const { return m_opened.load(); }
    // True while a reader thread walks the file (also through its pauses over damaged data);
    // false once it has ended (the end of the file, a short read, a stop).
    bool is_reading() const { return m_reading.load(); }
    // Bytes read from the recording since it was opened (FileIO::bytes_read).
    uint64_t bytes_read() const { return m_file.bytes_read(); }
    uint64_t read_calls() const { return m_file.read_calls(); }
    // Sound blocks waiting in the sound output (0 without one).
    size_t queued_sound_blocks() const { return m_audio ? m_audio->queued_blocks() : 0; }
    // Pauses the reader took for runs of damaged sectors since the file was opened.
    int64_t damage_pauses() const { return m_damage_pauses.load(); }

  private:
    bool has_video() const { return (m_stream_mask.load() & 1) != 0; }
    void stop_reader();
    void start_reader(int64_t offset);
    void start_transform(std::atomic<uint8_t>* enable_audio);
    void mute_sound();
    int64_t shown_index_offset();
    // Index record at or before offset; offsets past the data (or negative) mean the last group.
    int64_t seek_target(int64_t offset);
    // What a caller of ensure_scan_locked reads of m_scan: the group list (and has_gps) only,
    // or every list.
    enum class scan_need { groups, all };
    // With m_scan_lock held: m_scan holds what need asks for, made (or loaded from the cache) on
    // first use; false when it was cancelled or the file cannot be read (what was held stays).
    bool ensure_scan_locked(const read_control* control, scan_need need);
    std::vector<int64_t> scanned_index_offsets(const std::atomic<bool>* cancel);
    void prepare_scan_cache(const source_open_params& params);

    // The reader thread: walks from start until the stop flag or the end of the data.
    void do_read(int64_t start);
    struct reader_state;
    void on_sound(const walked_record& r, const uint8_t* sound);
    // False when the walk is to end here (the group of a first- or last-group show is done).
    bool on_index(reader_state& rs, const walked_record& r, record_walker& walker);
    void on_frame(reader_state& rs, const walked_record& r, record_walker& walker);
    // Hands a frame to the transform; waits while the transform's queue is full (until the
    // decode thread takes a frame or the reader is stopped).
    void push_frame(std::unique_ptr<media_frame> frame);
    void wait_for_sound_room();
    void write_sound(const uint8_t* sound, int from, int64_t ts);
    void write_silence(int64_t ts, int64_t ms);
    void start_clock_with_sound(int64_t first_ts);
    bool sound_will_play() const;
    // Where forward play reads from to give the group at index_offset its sound: the sound
    // record just before it when the sound will play, else the group itself.
    int64_t sound_start(int64_t index_offset);

    FileIO m_file;
    std::atomic<int32_t> m_mode{kModeStopped};
    manual_reset_event m_run_event{true};
    std::atomic<int64_t>* m_clock = nullptr;
    std::atomic<uint8_t> m_clock_started{0};  // set by the transform once it set the clock
    std::atomic<uint8_t> m_audio_started{0};  // the reader started the sound of this run
    std::atomic<uint8_t> m_enable_audio{0};   // the transform paces forward play by the clock
    std::atomic<uint8_t> m_no_audio{0};       // stays 0: given to a transform that has no sound
    // Timestamp of the picture a forward restart goes on from (-1: the group's start); the
    // reader starts the sound there. Written while the reader is stopped.
    std::atomic<int64_t> m_resume_ts{-1};
    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_damage_pauses{0};  // counted by the reader
    // Set with m_stop by stop_reader and reset before a reader starts: the reader's pauses wait
    // on it, so a stop never waits out a pause.
    manual_reset_event m_stop_event{false};
    // Requested with m_stop by stop_reader and renewed before a reader starts: ends the reader's
    // wait for room in the transform's queue.
    std::stop_source m_reader_stop;
    std::thread m_reader;
    std::atomic<bool> m_reading{false};  // set by start_reader, cleared by the reader at its end
    I_media_transform* m_transform = nullptr;  // not owned
    source_open_params m_params;
    // Written by open_source and close only; atomics for the getters' sake.
    std::atomic<bool> m_opened{false};
    std::atomic<int64_t> m_first_index{-1};
    std::atomic<int64_t> m_last_index{-1};
    std::atomic<packed_stamp> m_start_stamp{0};
    std::atomic<packed_stamp> m_end_stamp{0};
    std::atomic<int64_t> m_file_size{0};
    aligned_buffer m_read_buffer;   // every header and payload passes through it (reader only)
    std::mutex m_scan_lock;         // guards m_scan to m_cache_key; a leaf
    aligned_buffer m_spare_buffer;  // kept with the read buffer; the whole-file scan's window
    media_source_scan m_scan;       // of the open file, as much as m_held says
    // What m_scan holds: nothing yet, every list, or the group list and has_gps only, once
    // scan_all handed the other lists of a scan the cache served to its caller (a getter that
    // needs them loads them from the cache again; should the entry be gone, it scans).
    enum class held_scan { none, whole, groups_only };
    held_scan m_held = held_scan::none;
    bool m_scan_from_cache = false;               // m_scan came from the cache
    scan_cache m_cache{std::filesystem::path()};  // of this open (empty folder: none)
    // The open file's key, made right after its index searches, before any scan: a file that
    // changes during the scan gets another key and its scan is never served for it.
    std::optional<scan_cache_key> m_cache_key;
    std::unique_ptr<CAudioPlay> m_audio;
    std::mutex m_sync_lock;  // guards the mute/flush/enable sequence of set_audio_sync
};

}  // namespace zeb
