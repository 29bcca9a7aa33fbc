#include "player/multimedia_timer.h"

#include <map>
#include <mutex>

namespace zeb {

namespace {

struct timer_registry {
    std::mutex lock;  // guards timers and next_id; taken before anything a tick takes
    std::map<uint32_t, CMultimediaTimer*> timers;
    uint32_t next_id = 1;
};

timer_registry& registry() {
    static timer_registry r;
    return r;
}

}  // namespace

bool CMultimediaTimer::start_timer(int period_ms) {
    if (m_running.load() || period_ms <= 0)
        return false;
    uint32_t id = 0;
    {
        auto& r = registry();
        std::lock_guard lock(r.lock);
        id = r.next_id++;
        if (r.next_id == 0)
            r.next_id = 1;
        r.timers[id] = this;
    }
    if (!m_thread.start(std::chrono::milliseconds(period_ms), [id] { dispatch(id); })) {
        auto& r = registry();
        std::lock_guard lock(r.lock);
        r.timers.erase(id);
        return false;
    }
    m_timer_id.store(id);
    m_running.store(true);
    return true;
}

bool CMultimediaTimer::stop_timer() {
    if (!m_running.load())
        return true;
    {
        // Waits for a tick in progress (it holds the lock); later ticks find no entry.
        auto& r = registry();
        std::lock_guard lock(r.lock);
        r.timers.erase(m_timer_id.load());
    }
    // Joined without the registry lock: the timer thread may be waiting for it.
    m_thread.stop();
    m_timer_id.store(0);
    m_running.store(false);
    return true;
}

bool CMultimediaTimer::is_timer_running() {
    return m_running.load();
}

CMultimediaTimer::~CMultimediaTimer() {
    stop_timer();
}

void CMultimediaTimer::dispatch(uint32_t id) {
    auto& r = registry();
    std::lock_guard lock(r.lock);
    const auto it = r.timers.find(id);
    if (it != r.timers.end())
        it->second->on_tick();
}

}  // namespace zeb
