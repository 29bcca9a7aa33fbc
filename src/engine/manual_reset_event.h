#pragma once
// A manual-reset event: stays signalled until reset; every waiter is released while it is set.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zeb {

class manual_reset_event {
  public:
    explicit manual_reset_event(bool signalled) : m_signalled(signalled) {}
    manual_reset_event(const manual_reset_event&) = delete;
    manual_reset_event& operator=(const manual_reset_event&) = delete;

    void set() {
        {
            std::lock_guard lock(m_mutex);
            m_signalled = true;
        }
        m_cv.notify_all();
    }
    void reset() {
        std::lock_guard lock(m_mutex);
        m_signalled = false;
    }
    bool is_set() const {
        std::lock_guard lock(m_mutex);
        return m_signalled;
    }
    void wait() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_signalled; });
    }
    // True when signalled within the timeout.
    bool wait_for(std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [this] { return m_signalled; });
    }

  private:
    mutable std::mutex m_mutex;  // guards m_signalled; a leaf lock, held only inside this class
    std::condition_variable m_cv;
    bool m_signalled;
};

}  // namespace zeb
