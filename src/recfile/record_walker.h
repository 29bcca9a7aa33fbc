#pragma once
// Walks a record file record by record (index, video frame, sound, skipped data) following the
// file's walking rule: bad markers move to the next sector boundary; a short read ends the walk;
// damaged records (frame rate 0, payload larger than the read buffer) are skipped like garbage.
// A run of sectors without a record marker is reported as one skip. Sound padding and group
// padding show up as skips too, as the walking rule passes them.
// Used by whole-file scans and zeb-cpd; the reader thread of the media source has its own loop
// with its own pacing but the same parsing functions.
// Thread contract: one walker is used by one thread; walkers over the same memory may run on
// several threads at once.

#include <cstdint>
#include <vector>

#include "recfile/file_io.h"
#include "recfile/record_format.h"

namespace zeb {

enum class record_kind { index, frame, sound, skipped };

// Why a walk ended: not yet, at the file's end, or on a record the file holds only part of.
enum class walk_end { none, file_end, cut };

struct walked_record {
    record_kind kind = record_kind::skipped;
    int64_t offset = 0;       // where the record (or the bad marker) starts
    int64_t next_offset = 0;  // where the walk goes on
    index_header index;       // kind == index
    frame_header frame;       // kind == frame
    sound_header sound;       // kind == sound
    int frame_in_group = -1;  // kind == frame: k, counted from 0 after the index record;
                              // -1 for a frame with no usable index record before it
    int64_t timestamp = 0;    // frame: computed timestamp; sound: its timestamp
    bool damaged = false;     // skipped because the record itself was unusable
    // damaged: which record it was, index (frame rate 0) or frame (payload above the buffer)
    record_kind damaged_kind = record_kind::skipped;
};

class record_walker {
  public:
    // With read_payloads false, frame payloads and sound bytes are seeked over (positions only).
    record_walker(FileIO& file, int64_t file_size, bool read_payloads);
    // Walks size bytes in memory (for example a mapped_file); data must outlive the walker.
    record_walker(const uint8_t* data, int64_t size, bool read_payloads);

    // Next record; false at the end of the data (short read or file end).
    bool next(walked_record& out);
    // Payload (frame) or sound bytes of the record last returned, when read_payloads is true.
    const std::vector<uint8_t>& payload() const { return m_payload; }

    // Continues the walk at offset, forgetting the current group.
    void restart_at(int64_t offset);
    // Where the next record is looked for.
    int64_t offset() const { return m_offset; }
    walk_end end() const { return m_end; }
    // kind cut: where the incomplete record starts; file_end: the offset the walk reached.
    int64_t end_offset() const { return m_end_offset; }

  private:
    // Copies n bytes at offset; false when they are not all there.
    bool read_at(int64_t offset, void* dst, uint32_t n);
    // n bytes at offset: in place when walking memory, else read into scratch; nullptr when
    // they are not all there.
    const uint8_t* view_at(int64_t offset, uint32_t n, uint8_t* scratch);
    // A whole header of n bytes whose 4-byte marker has been read already.
    const uint8_t* header_at(int64_t offset, uint32_t n, const uint8_t* marker, uint8_t* scratch);
    bool finish(walk_end why, int64_t offset);
    bool next_index(const uint8_t* marker, walked_record& out);
    bool next_frame(const uint8_t* marker, walked_record& out);
    bool next_sound(const uint8_t* marker, walked_record& out);
    void skip_garbage(walked_record& out);
    void skip_damaged(walked_record& out);

    FileIO* m_file = nullptr;  // one of the two sources
    const uint8_t* m_memory = nullptr;
    int64_t m_size;
    bool m_read_payloads;
    int64_t m_offset = 0;
    int m_frame_in_group = -1;
    index_header m_group;
    bool m_have_group = false;
    std::vector<uint8_t> m_payload;
    walk_end m_end = walk_end::none;
    int64_t m_end_offset = 0;
};

}  // namespace zeb
