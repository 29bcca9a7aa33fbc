/*
 * Runs a tick on its own thread at fixed deadlines. run() sleeps on m_cv until the next deadline
 * or until stop() sets m_stop_requested, and it releases m_mutex during the tick so that running()
 * and stop() can take it meanwhile.
 */
#include "engine/periodic_thread.h"

namespace zeb {

bool periodic_thread::start(std::chrono::milliseconds period, std::function<void()> tick) {
    std::lock_guard lock(m_mutex);
    if (m_thread.joinable() || period.count() <= 0 || !tick)
        return false;
    m_stop_requested = false;
    m_tick = std::move(tick);
    m_thread = std::thread([this, period] { run(period); });
    return true;
}

void periodic_thread::stop() {
    std::thread finished;
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable())
            return;
        m_stop_requested = true;
        // The join happens outside the lock, since run() must take m_mutex again before it can see
        // the request and end.
        finished = std::move(m_thread);
    }
    m_cv.notify_all();
    finished.join();
}

bool periodic_thread::running() const {
    std::lock_guard lock(m_mutex);
    return m_thread.joinable();
}

void periodic_thread::run(std::chrono::milliseconds period) {
    auto next = std::chrono::steady_clock::now() + period;
    std::unique_lock lock(m_mutex);
    while (!m_stop_requested) {
        if (m_cv.wait_until(lock, next, [this] { return m_stop_requested; }))
            break;
        lock.unlock();
        m_tick();
        lock.lock();
        next += period;
        // After a long stall, skip the missed ticks rather than firing a burst.
        const auto now = std::chrono::steady_clock::now();
        // With a period of 10 ms and a deadline of 100, waking at 105 keeps 100, which fires at
        // once; at 150 the deadline becomes 160.
        if (next < now - period)
            next = now + period;
    }
}

}  // namespace zeb
