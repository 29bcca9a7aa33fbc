/*
 * Hands a file's bytes from a reader thread to the walk through a ring of four slots. The reader
 * fills slots in order and publishes each piece under m_lock; view calls take_next until its
 * window covers the request, and taking a piece frees the one before it. Without a reader thread,
 * take_next does the read itself. A pointer from view holds until a later view takes another
 * piece.
 */
#include "source/read_ahead_input.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace zeb {

// A piece of 0 is raised to 1, since the loop in read_pieces would otherwise never reach the
// limit.
read_ahead_input::read_ahead_input(const FileIO& file, uint8_t* memory, size_t piece, int64_t limit,
                                   const read_control* control)
    : m_file(file),
      m_memory(memory),
      m_piece(std::max<size_t>(piece, 1)),
      m_stride(kMaxView + m_piece),
      m_limit(std::max<int64_t>(limit, 0)),
      m_control(control) {
    try {
        m_reader = std::thread([this] { read_pieces(); });
    } catch (const std::system_error&) {
        // No thread to spare: take_next reads each piece on the walk's thread.
    }
}

read_ahead_input::~read_ahead_input() {
    if (!m_reader.joinable())
        return;
    {
        // Set under the lock, so the reader cannot miss the wake-up between testing its condition
        // and going to sleep.
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_freed.notify_one();
    m_reader.join();
}

// Needs k * m_piece below m_limit. With a limit of 1200000 and pieces of 524288, piece 2 starts at
// 1048576 and asks for 151424 bytes.
uint32_t read_ahead_input::read_piece(int64_t k) const {
    const int64_t at = k * int64_t(m_piece);
    const auto want = uint32_t(std::min<int64_t>(int64_t(m_piece), m_limit - at));
    return m_file.read_at(at, piece_data(k), want);
}

void read_ahead_input::read_pieces() {
    for (int64_t k = 0; k * int64_t(m_piece) < m_limit; ++k) {
        {
            std::unique_lock lock(m_lock);
            // After a cancel only the piece the walk waits for: it ends at its next record.
            m_freed.wait(lock, [&] {
                // Pieces 0 to 3 fill at once; piece 4 reuses slot 0 and waits until the walk has
                // taken piece 1.
                return m_stop || (k < m_given_back + kSlots && (m_walk_waits || !cancelled()));
            });
            if (m_stop)
                break;
        }
        const uint32_t got = read_piece(k);
        const bool whole =
            int64_t(got) == std::min<int64_t>(int64_t(m_piece), m_limit - k * int64_t(m_piece));
        {
            std::lock_guard lock(m_lock);
            m_got[size_t(k % kSlots)] = got;
            m_pieces_read = k + 1;
            m_walk_waits = false;  // it waited for this one
        }
        m_filled.notify_one();
        if (!whole)
            break;  // the data ends here
    }
    {
        // Reached on every way out of the loop, as take_next would otherwise wait for a piece that
        // does not come.
        std::lock_guard lock(m_lock);
        m_reader_done = true;
    }
    m_filled.notify_one();
}

bool read_ahead_input::take_next(uint32_t keep) {
    const int64_t k = m_held + 1;
    const int64_t at = k * int64_t(m_piece);
    // A short piece (or none at all) ends the data.
    if (at >= m_limit || m_window_end < at)
        return false;
    uint8_t* data = piece_data(k);
    uint32_t got = 0;
    if (!m_reader.joinable()) {
        if (keep > 0)
            std::memcpy(data - keep, m_window + (m_window_end - keep - m_window_start), keep);
        got = read_piece(k);
    } else {
        std::unique_lock lock(m_lock);
        while (m_pieces_read <= k && !m_reader_done) {
            // Set again on each turn, so that a reader holding back after a cancel still delivers
            // this piece.
            m_walk_waits = true;
            m_freed.notify_one();
            m_filled.wait(lock);
        }
        if (m_pieces_read <= k)
            return false;  // the reader was stopped first
        got = m_got[size_t(k % kSlots)];
        if (keep > 0)
            std::memcpy(data - keep, m_window + (m_window_end - keep - m_window_start), keep);
        // Must follow the copy: the kept tail lies in the slot of piece k - 1, which the reader
        // may overwrite from here on.
        m_given_back = k;
        m_freed.notify_one();
    }
    m_window = data - keep;
    m_window_start = at - keep;
    m_window_end = at + got;
    m_held = k;
    if (m_control != nullptr)
        m_control->report(m_window_end, m_limit);
    return true;
}

const uint8_t* read_ahead_input::view(int64_t offset, uint32_t n) {
    if (offset < 0 || offset > m_limit || int64_t(n) > m_limit - offset)
        return nullptr;
    if (offset >= m_window_start && offset + int64_t(n) <= m_window_end)
        return m_window + (offset - m_window_start);
    if (n > kMaxView || offset < m_window_start)
        return nullptr;  // not a forward walk's request
    while (offset >= m_window_end) {
        if (!take_next(0))
            return nullptr;
    }
    // With pieces of 524288, a request for 128 bytes at 524280 keeps 8 bytes, and the window then
    // starts at 524280. The tail is shorter than n, so it fits the kMaxView bytes in front of the
    // slot.
    while (offset + int64_t(n) > m_window_end) {
        if (!take_next(uint32_t(m_window_end - offset)))
            return nullptr;
    }
    return m_window + (offset - m_window_start);
}

}  // namespace zeb
