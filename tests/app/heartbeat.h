#pragma once
// A beat every 10 ms on the user-interface thread that counts the gaps longer than a bound: the
// window stood still for that long (a test asserts none while a slow file is read elsewhere).

#include <QElapsedTimer>
#include <QTimer>
#include <chrono>

namespace zeb::testing {

class heartbeat {
  public:
    explicit heartbeat(std::chrono::milliseconds bound) : m_bound(bound.count()) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_clock.restart() > m_bound)
                ++m_missed;
            ++m_beats;
        });
        m_clock.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.start(10);
    }
    int missed() const { return m_missed; }
    int beats() const { return m_beats; }

  private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_bound;
    int m_missed = 0;
    int m_beats = 0;
};

}  // namespace zeb::testing
