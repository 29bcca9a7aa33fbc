#pragma once
// FIFO of expanded sound blocks between the reader thread (push) and the sound service thread
// (drain), with the block being drained kept apart and a free list of reusable nodes.
// Overflow policy: at most max_queued_blocks wait (64 s of sound); a push beyond that drops the
// new block, so the writer never blocks here. The media source's reader waits for room long
// before that (kMaxQueuedSoundBlocks), so nothing is dropped in play; the cap only bounds memory
// for other writers. The free list keeps at most max_free_nodes nodes; more are released.
// Threads: every member may be called from any thread; m_mutex serialises them. drain() calls
// its consumer with m_mutex held: the consumer may take only locks that come after it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zeb {

class pcm_queue {
  public:
    static constexpr std::size_t max_free_nodes = 32;
    static constexpr std::size_t max_queued_blocks = 512;

    // Receives a piece of the current block: its bytes, whether the piece ends the block and the
    // block's timestamp. Returns true when the piece was used up, false to keep it queued.
    using consumer =
        std::function<bool(const uint8_t* data, uint32_t size, bool ends_block, int64_t stamp)>;

    // Appends a copy of size bytes. False when the queue is full (the block is dropped).
    bool push(const uint8_t* data, std::size_t size, int64_t timestamp);
    // Offers up to max_bytes of the current block (starting the next queued block when the
    // current one is used up) to use. False when there is nothing queued at all.
    bool drain(uint32_t max_bytes, const consumer& use);
    // Drops every queued block and the current one.
    void clear();

    std::size_t queued_blocks() const;  // including the current block
    std::size_t free_nodes() const;

  private:
    struct node {
        std::vector<uint8_t> bytes;
        int64_t timestamp = 0;
    };
    std::unique_ptr<node> take_free_node();
    void recycle(std::unique_ptr<node> n);

    // Lock order: CAudioPlay::m_lock -> audio_stream::m_device_mutex -> m_mutex -> a device's
    // own ring lock.
    mutable std::mutex m_mutex;  // guards every member below
    std::deque<std::unique_ptr<node>> m_queue;
    std::unique_ptr<node> m_current;  // block being drained, null when none
    std::size_t m_read_offset = 0;    // bytes of m_current already used
    std::vector<std::unique_ptr<node>> m_free;
};

}  // namespace zeb
