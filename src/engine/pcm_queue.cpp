/*
 * Hands sound blocks from a writer to a reader under one mutex. push() copies the bytes into a
 * node and queues it; drain() moves the oldest node to m_current and offers it piece by piece,
 * with m_read_offset telling how far the consumer has got. Used-up nodes go back to m_free with
 * their vector's capacity, ready for a later push.
 */
#include "engine/pcm_queue.h"

#include <algorithm>

namespace zeb {

bool pcm_queue::push(const uint8_t* data, std::size_t size, int64_t timestamp) {
    if (data == nullptr || size == 0)
        return false;
    std::lock_guard lock(m_mutex);
    const std::size_t waiting = m_queue.size() + (m_current ? 1 : 0);
    if (waiting >= max_queued_blocks)
        return false;
    auto n = take_free_node();
    n->bytes.assign(data, data + size);
    n->timestamp = timestamp;
    m_queue.push_back(std::move(n));
    return true;
}

bool pcm_queue::drain(uint32_t max_bytes, const consumer& use) {
    std::lock_guard lock(m_mutex);
    if (!m_current) {
        if (m_queue.empty())
            return false;
        m_current = std::move(m_queue.front());
        m_queue.pop_front();
        m_read_offset = 0;
    }
    if (max_bytes == 0)
        return true;
    const std::size_t left = m_current->bytes.size() - m_read_offset;
    const auto size = static_cast<uint32_t>(std::min<std::size_t>(left, max_bytes));
    const bool ends_block = size == left;
    // A refusal leaves m_read_offset alone, so the same bytes are offered again; true still tells
    // the caller that a block is there. With a block of 1000 bytes and max_bytes 600, the pieces
    // are 600 and then 400, the second with ends_block set.
    if (!use(m_current->bytes.data() + m_read_offset, size, ends_block, m_current->timestamp)) {
        return true;
    }
    m_read_offset += size;
    if (ends_block) {
        // The node is moved out, so m_current is null even when the free list is full, and the
        // next call starts a new block.
        recycle(std::move(m_current));
        m_read_offset = 0;
    }
    return true;
}

void pcm_queue::clear() {
    std::lock_guard lock(m_mutex);
    if (m_current)
        recycle(std::move(m_current));
    m_read_offset = 0;
    while (!m_queue.empty()) {
        recycle(std::move(m_queue.front()));
        m_queue.pop_front();
    }
}

std::size_t pcm_queue::queued_blocks() const {
    std::lock_guard lock(m_mutex);
    return m_queue.size() + (m_current ? 1 : 0);
}

std::size_t pcm_queue::free_nodes() const {
    std::lock_guard lock(m_mutex);
    return m_free.size();
}

std::unique_ptr<pcm_queue::node> pcm_queue::take_free_node() {
    if (m_free.empty())
        return std::make_unique<node>();
    auto n = std::move(m_free.back());
    m_free.pop_back();
    return n;
}

void pcm_queue::recycle(std::unique_ptr<node> n) {
    if (m_free.size() < max_free_nodes)
        m_free.push_back(std::move(n));
}

}  // namespace zeb
