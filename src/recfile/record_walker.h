#pragma once
// The one walk over a record file. Every reader of records goes through it: the media source's
// reader thread and its whole-file scan, the exports' recording walk, zeb-cpd's info and dump.
//
// Rules:
// - At the offset a 4-byte marker is read; no room for one ends the walk (end of data).
// - Index record: its 128-byte header. Frame rate 0 cannot time frames: the record is damaged,
//   its group is forgotten and the walk goes on at the next sector boundary.
// - Video frame record: its 16-byte header, then the payload. A payload larger than the read
//   buffer makes the record damaged (next sector boundary; the group stays). A frame's timestamp
//   is its group's index timestamp + k * (1000 / rate), k counted from 0 after the index record.
// - Sound record: its 32-byte header and the 8000 sound bytes; the 160 padding bytes are passed
//   like any non-marker.
// - Anything else: the walk moves to the next sector boundary strictly above the offset, and on
//   over every further boundary that holds no record marker; the whole run is one skip. A skip
//   that is more than the padding up to the next record is garbage.
// - A record the data holds only part of (header, payload or sound cut) ends the walk and is not
//   delivered. Positions-only walks judge a payload by the walk's size without reading it.
// - The walk also ends at or beyond its size, and once its stop flag is set (looked at before
//   every record and inside long skips).
// Options on top (walk_options): reading payloads, skipping frames that have no group (as the
// reader, which shows none), a stop flag; restart_at moves the walk anywhere (backward play).
//
// Reading: a walk_input hands out views of the bytes. memory_input walks data in memory;
// file_input reads a FileIO by position-free reads through a buffer, refilled with large
// sequential reads when a request leaves it.
//
// Thread contract: one walker and its input are used by one thread; several walkers over the
// same memory or the same FileIO may run on several threads at once (file_input only uses
// FileIO::read_at).

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "recfile/file_io.h"
#include "recfile/read_control.h"
#include "recfile/record_format.h"

namespace zeb {

// Where a walker's bytes come from.
class walk_input {
  public:
    virtual ~walk_input() = default;
    // The n bytes at offset, valid until the next call; nullptr when the data ends before them.
    virtual const uint8_t* view(int64_t offset, uint32_t n) = 0;
};

// size bytes in memory holding the file's bytes from offset base on; data must outlive it.
class memory_input final : public walk_input {
  public:
    memory_input(const uint8_t* data, int64_t size, int64_t base = 0);
    const uint8_t* view(int64_t offset, uint32_t n) override;
    // Now holds another stretch of the same file.
    void reset(const uint8_t* data, int64_t size, int64_t base);

  private:
    const uint8_t* m_data;
    int64_t m_size;
    int64_t m_base;
};

// A FileIO read with read_at only, through a buffer. A request outside what the buffer holds
// reads from the request's offset at least read_ahead bytes (0: just the request); what the
// buffer already holds of the request is moved to its front and not read again. With buffer
// null the input owns one that grows with the requests; else requests larger than capacity
// fail. Bytes at or beyond limit count as absent.
class file_input final : public walk_input {
  public:
    file_input(const FileIO& file, uint8_t* buffer, size_t capacity, size_t read_ahead,
               int64_t limit);
    const uint8_t* view(int64_t offset, uint32_t n) override;

    // Sequential: a request that a read from the end of the buffer can reach is read from there,
    // the bytes passed over included, so a walk from the front reads the file as one run of
    // back-to-back reads, each byte once (a card reads a run many times faster than scattered
    // reads). For the whole-file scan.
    void set_sequential(bool on) { m_sequential = on; }
    // After every read, control's progress hears how far into total bytes the reads went.
    // control must outlive the input.
    void watch(const read_control* control, int64_t total) {
        m_control = control;
        m_total = total;
    }

  private:
    const FileIO& m_file;
    uint8_t* m_buffer;
    size_t m_capacity;
    bool m_owns;  // m_buffer is m_own's
    size_t m_read_ahead;
    int64_t m_limit;
    std::vector<uint8_t> m_own;
    int64_t m_start = 0;  // file offset of m_buffer[0]
    size_t m_length = 0;  // bytes of the buffer that hold the file
    bool m_sequential = false;
    const read_control* m_control = nullptr;
    int64_t m_total = 0;
};

enum class record_kind { index, frame, sound, skipped };

// Why a walk ended: not yet, at the end of the data, on a record the data holds only part of,
// or on the stop flag.
enum class walk_end { none, file_end, cut, stopped };

struct walked_record {
    record_kind kind = record_kind::skipped;
    int64_t offset = 0;         // where the record (or the bad marker) starts
    int64_t next_offset = 0;    // where the walk goes on
    index_header index;         // kind == index
    frame_header frame;         // kind == frame
    sound_header sound;         // kind == sound
    int frame_in_group = -1;    // kind == frame: k, counted from 0 after the index record;
                                // -1 for a frame with no usable index record before it
    int64_t group_offset = -1;  // kind == frame: the offset of its index record, -1 without
    int64_t timestamp = 0;      // frame: computed timestamp; sound: its timestamp
    bool damaged = false;       // skipped because the record itself was unusable
    // damaged: which record it was, index (frame rate 0) or frame (payload above the buffer)
    record_kind damaged_kind = record_kind::skipped;
    // skipped, not damaged: data where a record should have been, not just the padding up to
    // the next record (a bad marker on a sector boundary, or a run over further boundaries)
    bool garbage = false;
};

struct walk_options {
    // Frame payloads and sound bytes are read (payload()); else they are passed by their size.
    bool read_payloads = false;
    // A frame with no usable index record before it is passed to the next sector boundary like
    // a non-marker instead of being delivered (the reader shows no such frame).
    bool frames_need_group = false;
    const std::atomic<bool>* stop = nullptr;  // may be null
};

class record_walker {
  public:
    // Walks input up to size bytes; input must outlive the walker.
    record_walker(walk_input& input, int64_t size, const walk_options& options);
    // Through the file (read_at, one read per request; the file's position is not used).
    record_walker(FileIO& file, int64_t file_size, bool read_payloads);
    // Walks size bytes in memory; data must outlive the walker.
    record_walker(const uint8_t* data, int64_t size, bool read_payloads);

    // Next record; false at the end of the walk (see end()).
    bool next(walked_record& out);
    // Payload (frame) or sound bytes of the record last returned, when payloads are read; valid
    // until the next call of next() or restart_at().
    std::span<const uint8_t> payload_bytes() const { return {m_payload_at, m_payload_size}; }
    // The same as a copy.
    const std::vector<uint8_t>& payload() const;
    // The index record of the group the walk is in; null outside a usable group.
    const index_header* group() const { return m_have_group ? &m_group : nullptr; }

    // Continues the walk at offset, forgetting the current group.
    void restart_at(int64_t offset);
    // Continues an ended walk at offset within the same group: for a walk over a window of the
    // file that now holds more of it.
    void resume_at(int64_t offset);
    // Where the next record is looked for.
    int64_t offset() const { return m_offset; }
    walk_end end() const { return m_end; }
    // kind cut: where the incomplete record starts; file_end: the offset the walk reached.
    int64_t end_offset() const { return m_end_offset; }

  private:
    bool stopped() const { return m_options.stop != nullptr && m_options.stop->load(); }
    bool finish(walk_end why, int64_t offset);
    bool next_index(walked_record& out);
    bool next_frame(walked_record& out);
    bool next_sound(walked_record& out);
    // Makes n bytes at offset the record's payload (read, or judged by the size); false when
    // the data ends before them.
    bool take_payload(int64_t offset, uint32_t n);
    void skip_garbage(walked_record& out);
    void skip_damaged(walked_record& out);
    void forget_group();

    std::unique_ptr<walk_input> m_owned_input;  // for the convenience constructors
    walk_input* m_input;
    int64_t m_size;
    walk_options m_options;
    int64_t m_offset = 0;
    int m_frame_in_group = -1;
    index_header m_group;
    int64_t m_group_offset = -1;
    bool m_have_group = false;
    const uint8_t* m_payload_at = nullptr;
    uint32_t m_payload_size = 0;
    mutable std::vector<uint8_t> m_payload;  // payload() copies on demand
    mutable bool m_payload_copied = false;
    walk_end m_end = walk_end::none;
    int64_t m_end_offset = 0;
};

}  // namespace zeb
