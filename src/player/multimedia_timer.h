#pragma once
// A periodic timer on its own thread, standing for the platform's multimedia timer. Every running
// timer is entered in a process-wide registry (timer id -> timer); each tick looks its id up under
// the registry lock and calls on_tick() while holding it, so a tick never reaches a timer that
// has been stopped.
// Thread contract: start_timer/stop_timer/is_timer_running from any thread except the tick
// itself. on_tick() runs on the timer's thread under the registry lock: it must be short and must
// not take a lock that is held while calling stop_timer(). A derived class must call stop_timer()
// in its own destructor, before its members go away.
// Lock order: the registry lock first, then whatever on_tick() takes.

#include <atomic>
#include <cstdint>

#include "engine/periodic_thread.h"

namespace zeb {

class CMultimediaTimer {
  public:
    CMultimediaTimer() = default;
    CMultimediaTimer(const CMultimediaTimer&) = delete;
    CMultimediaTimer& operator=(const CMultimediaTimer&) = delete;

    // False when already running or the period is not positive.
    virtual bool start_timer(int period_ms);
    // True when stopped (also when it was not running); no tick runs after it returns.
    virtual bool stop_timer();
    virtual bool is_timer_running();
    // Called every period on the timer thread, under the registry lock.
    virtual void on_tick() {}
    virtual ~CMultimediaTimer();

    uint32_t timer_id() const { return m_timer_id.load(); }

  private:
    static void dispatch(uint32_t id);

    std::atomic<bool> m_running{false};
    std::atomic<uint32_t> m_timer_id{0};  // 0: none
    periodic_thread m_thread;
};

}  // namespace zeb
