#pragma once
// bounded_queue<T>: a FIFO of owned items from producer threads to one consumer thread.
//
// Overflow policy: the producer waits; nothing is dropped. push_bounded appends its item and then
// blocks while more than `limit` items are queued, so with one producer the queue holds at most
// limit + 1. The wait ends when the consumer takes an item (or clear() empties the queue), when the
// queue is closed, or when the producer's stop token is triggered.
//
// Open and closed: a closed queue (the initial state) still takes items but lets nobody wait:
// pushes return at once and pop_wait answers empty. The owner opens it when its consumer starts
// and closes it to release every waiter before joining that consumer.
//
// Threads: any thread. Every operation takes m_lock, a leaf: no callback and no other lock is
// taken under it.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <stop_token>
#include <utility>

#include "engine/node_fifo.h"

namespace zeb {

template <class T>
class bounded_queue {
  public:
    explicit bounded_queue(int limit) : m_limit(limit) {}
    bounded_queue(const bounded_queue&) = delete;
    bounded_queue& operator=(const bounded_queue&) = delete;

    int limit() const { return m_limit; }

    // Appends without waiting, whatever the length.
    void push(std::unique_ptr<T> item) {
        {
            std::lock_guard lock(m_lock);
            m_items.push(std::move(item));
        }
        m_data.notify_one();
    }

    // Appends, then waits while more than limit() items are queued and the queue is open, until
    // stop is requested. True when it returns with the queue within its limit.
    bool push_bounded(std::unique_ptr<T> item, std::stop_token stop) {
        std::unique_lock lock(m_lock);
        m_items.push(std::move(item));
        m_data.notify_one();
        ++m_waiting;
        const bool room = m_room.wait(lock, stop, [&] { return !m_open || has_room(); });
        --m_waiting;
        return room && has_room();
    }

    // The first item; empty at once when none is queued.
    std::unique_ptr<T> try_pop() {
        std::unique_ptr<T> item;
        {
            std::lock_guard lock(m_lock);
            item = take_locked();
        }
        return item;
    }

    // Waits while the queue is empty and open; empty once it is closed.
    std::unique_ptr<T> pop_wait() {
        std::unique_lock lock(m_lock);
        m_data.wait(lock, [&] { return !m_open || m_items.size() > 0; });
        return m_open ? take_locked() : nullptr;
    }

    // Frees every queued item; waiting producers go on. The number of items freed.
    size_t clear() {
        size_t freed = 0;
        {
            std::lock_guard lock(m_lock);
            freed = m_items.size();
            m_items.clear();
        }
        m_room.notify_all();
        return freed;
    }

    void open() {
        std::lock_guard lock(m_lock);
        m_open = true;
    }
    // Releases every waiting producer and the waiting consumer; until open(), nobody waits.
    void close() {
        {
            std::lock_guard lock(m_lock);
            m_open = false;
        }
        m_room.notify_all();
        m_data.notify_all();
    }

    int size() const {
        std::lock_guard lock(m_lock);
        return m_items.size();
    }
    // Producers inside push_bounded's wait (or about to enter or leave it).
    int waiting_producers() const {
        std::lock_guard lock(m_lock);
        return m_waiting;
    }
    // Calls f with the first item (nullptr when none) under the lock; f must not call back in.
    template <class F>
    auto with_front(F&& f) const {
        std::lock_guard lock(m_lock);
        return std::forward<F>(f)(m_items.front());
    }

  private:
    bool has_room() const { return m_items.size() <= m_limit; }
    std::unique_ptr<T> take_locked() {
        std::unique_ptr<T> item = m_items.pop();
        // Only the step back to the limit lets a waiting producer go on.
        if (item && m_items.size() == m_limit)
            m_room.notify_all();
        return item;
    }

    const int m_limit;
    mutable std::mutex m_lock;  // guards m_items, m_open, m_waiting (leaf)
    node_fifo<T> m_items;
    bool m_open = false;
    int m_waiting = 0;
    std::condition_variable_any m_room;  // producers wait for room
    std::condition_variable m_data;      // the consumer waits for an item
};

}  // namespace zeb
