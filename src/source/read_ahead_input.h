#pragma once
// The whole-file scan's input: a FileIO read front to back by a reader thread of its own into a
// small ring of pieces, while the walk's thread takes them in order, so that the reads of the next
// pieces overlap the walk over this one. Every byte up to the limit is read once, in order, one
// read_at per piece; a short read (an error, a file cut since its size was taken) ends the data
// where it stopped, and no later request reads again.
//
// For a forward walk that does not read payloads: requests never start before the last one did,
// and none is longer than kMaxView bytes (the walker's headers are at most 128); other requests
// answer null. A request that straddles two pieces is served whole: the end of the earlier piece
// is copied in front of the later one.
//
// Threads: view and the destructor on the walk's thread (the one that made the input); the
// reader thread only reads from the file into the pieces the walk has given back. The watched
// control's progress is called on the walk's thread, after each piece it takes; its cancel flag
// stops the reader from reading ahead (it still reads a piece the walk waits for, so a walk that
// has not yet seen the flag never sees the data end early). The destructor stops the reader and
// joins it, which waits for at most the one read under way.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "recfile/file_io.h"
#include "recfile/read_control.h"
#include "recfile/record_walker.h"

namespace zeb {

class read_ahead_input final : public walk_input {
  public:
    static constexpr int kSlots = 4;
    static constexpr uint32_t kMaxView = 2048;
    // The least memory for pieces of `piece` bytes.
    static constexpr size_t memory_for(size_t piece) { return kSlots * (kMaxView + piece); }

    // Reads file up to limit in pieces of piece bytes (more than 0) into memory (at least
    // memory_for(piece) bytes, which must outlive the input). control (may be null) must outlive
    // it too. When no thread can be started, the walk's thread reads each piece as it needs it.
    read_ahead_input(const FileIO& file, uint8_t* memory, size_t piece, int64_t limit,
                     const read_control* control);
    read_ahead_input(const read_ahead_input&) = delete;
    read_ahead_input& operator=(const read_ahead_input&) = delete;
    ~read_ahead_input() override;

    const uint8_t* view(int64_t offset, uint32_t n) override;

  private:
    void read_pieces();
    // Reads piece k into its slot; the bytes it holds.
    uint32_t read_piece(int64_t k) const;
    // Moves the walk's window to the piece after the one it holds, keeping the window's last
    // keep bytes in front of it; false (the window unchanged) when the data ends before it.
    bool take_next(uint32_t keep);
    uint8_t* piece_data(int64_t k) const {
        return m_memory + size_t(k % kSlots) * m_stride + kMaxView;
    }
    bool cancelled() const { return m_control != nullptr && m_control->cancelled(); }

    const FileIO& m_file;
    uint8_t* const m_memory;
    const size_t m_piece;
    const size_t m_stride;  // kMaxView + m_piece
    const int64_t m_limit;
    const read_control* const m_control;

    // The walk's window, on the walk's thread only: file bytes [m_window_start, m_window_end)
    // at m_window; m_held is the piece it ends in (-1: none yet).
    const uint8_t* m_window = nullptr;
    int64_t m_window_start = 0;
    int64_t m_window_end = 0;
    int64_t m_held = -1;

    // m_lock guards the members below it: the hand-over between the reader and the walk. A leaf:
    // held for no read, no callback and no other lock (the walk copies at most kMaxView bytes
    // under it). The reader fills piece k (slot k % kSlots) only while k < m_given_back +
    // kSlots, so it never writes a slot the walk still looks at.
    std::mutex m_lock;
    std::condition_variable m_filled;      // the reader has put a piece, or ended
    std::condition_variable m_freed;       // the walk gave a piece back, waits, or the input ends
    int64_t m_pieces_read = 0;             // pieces 0 .. m_pieces_read - 1 are in their slots
    int64_t m_given_back = 0;              // pieces below it the walk no longer needs
    std::array<uint32_t, kSlots> m_got{};  // bytes in each slot's piece
    bool m_reader_done = false;            // it reads no more: the limit, a short read, or m_stop
    bool m_walk_waits = false;             // the walk waits for piece m_pieces_read
    bool m_stop = false;                   // the input is being destroyed

    std::thread m_reader;  // last: started once every member above is set
};

}  // namespace zeb
