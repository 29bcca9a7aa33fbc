#pragma once
// One pass over a record file for the exports, by record_walker over windows of the file (its
// rules: damaged records skipped to the next sector, a short read ends the walk, a cut payload is
// never delivered), with what every export needs on top:
//   - the telemetry a reader holds for each frame;
//   - whether a group's own GPS text gives a fix;
//   - which frames the group-length rule keeps (the first group length + 1 frames after each
//     index record or key frame).
// Frames with no usable index record before them (at the start, or after an index record with
// frame rate 0) belong to no group; they are reported with group == nullptr and never kept.
//
// Threads: used by one thread; the sink is called on that thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "export/export_status.h"
#include "recfile/file_io.h"
#include "recfile/record_format.h"
#include "recfile/record_walker.h"

namespace zeb::exporting {

struct walk_group {
    index_header index;
    gps_values values;     // what a reader holds after this index record (earlier values kept)
    bool has_fix = false;  // this group's own GPS text gives a position
    int64_t number = 0;    // 1-based among usable groups
};

struct walk_frame {
    const walked_record* record = nullptr;
    const walk_group* group = nullptr;  // nullptr: before any usable index record
    // The frame's payload, in the walk's own copy of the file (a sink may change it in place);
    // see on_window_release. Null in a walk of the headers alone.
    const uint8_t* payload = nullptr;
    uint32_t payload_size = 0;
    bool kept = false;   // by the group-length rule
    int64_t number = 0;  // 1-based among frames of usable groups; 0 without a group
};

class walk_sink {
  public:
    virtual ~walk_sink() = default;
    // Each returns false to end the walk (a failure of the sink).
    virtual bool on_group(const walk_group&) { return true; }
    virtual bool on_frame(const walk_frame&) { return true; }
    // sound: the 8000 sound bytes; see on_window_release.
    virtual bool on_sound(const walked_record&, const uint8_t* /*sound*/) { return true; }
    // The payload and sound bytes handed out so far stay valid (unchanged) until this call,
    // which comes before the walk reads its next window and when the walk ends with `done`. A
    // sink that kept pointers to them lets go of them here. With two windows
    // (recording_walk::use_two_windows) they stay valid until the call after: the sink may hand
    // them to another thread while the walk reads on.
    virtual bool on_window_release() { return true; }
};

enum class walk_outcome { done, sink_failed, stopped };

struct walk_controls {
    // Called after records with the offset reached and the file size, at most about every
    // 256 KiB and once at the end; on the walking thread.
    std::function<void(int64_t done, int64_t total)> progress;
    // Looked at after every record; once true the walk ends with `stopped`.
    const std::atomic<bool>* stop = nullptr;
};

class recording_walk {
  public:
    // False when the file cannot be opened for reading (missing, a folder, no permission).
    bool open(const std::string& path);
    // Reads into two windows in turn (see walk_sink::on_window_release); before open.
    void use_two_windows() { m_window_count = 2; }
    // Reads the records' headers alone (walk_frame::payload is null, on_sound gets null): for a
    // sink that needs only where the payloads lie. Before run.
    void use_headers_only() { m_headers_only = true; }
    int64_t size() const { return m_size; }
    walk_outcome run(walk_sink& sink, const walk_controls& controls = {});
    // Lets go of the file and the windows' memory (a walk of a merge's next recording may
    // follow).
    void close();
    // How the data ended (file end, or a record cut by the end of the file).
    walk_end end() const { return m_end; }

  private:
    // Reads up to `bytes` (at most the window's size) from the sector boundary at or below
    // offset into the window; false when nothing could be read there.
    bool fill_window(int64_t offset, int64_t bytes);
    walk_outcome run_headers(walk_sink& sink, const walk_controls& controls);
    bool m_headers_only = false;

    FileIO m_file;
    // The file is read in windows of whole sectors and walked in memory: no system call per
    // record. A window is read in steps smaller than its size; a record longer than a step is
    // read again with the whole window, which is larger than any record the walker accepts.
    std::vector<uint8_t> m_windows[2];
    int m_window_count = 1;
    int m_window_index = 0;  // m_windows[m_window_index] is the window
    int64_t m_window_start = 0;
    int64_t m_window_size = 0;
    bool m_window_at_end = false;  // the window reaches the end of the data
    bool m_window_full = false;    // the window was read to its whole size
    int64_t m_size = 0;
    walk_end m_end = walk_end::none;
};

// Opens `record_path` for an export to `out_path`. False, with `result` saying why, when the
// output names the recording itself (nothing may replace it) or the recording cannot be read.
bool open_for_export(recording_walk& walk, const std::string& record_path,
                     const std::string& out_path, export_result& result);

}  // namespace zeb::exporting
