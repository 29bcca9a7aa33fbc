#pragma once
// A thread that calls a function every period, scheduled from its start time with sleep_until
// so that ticks do not drift. Stands for the platform's periodic multimedia timer.
// Thread contract: start/stop from any thread except the tick itself; the tick runs on the
// timer's own thread, never concurrently with itself.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zeb {

class periodic_thread {
  public:
    periodic_thread() = default;
    periodic_thread(const periodic_thread&) = delete;
    periodic_thread& operator=(const periodic_thread&) = delete;
    ~periodic_thread() { stop(); }

    // False when already running.
    bool start(std::chrono::milliseconds period, std::function<void()> tick);
    // Ends the thread and waits for it; returns at once when not running.
    void stop();
    bool running() const;

  private:
    void run(std::chrono::milliseconds period);

    mutable std::mutex m_mutex;  // guards m_stop_requested and m_thread's joinability changes
    std::condition_variable m_cv;
    bool m_stop_requested = false;
    std::function<void()> m_tick;  // written only while no thread runs
    std::thread m_thread;
};

}  // namespace zeb
