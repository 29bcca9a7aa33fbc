#include "recfile/trip_summary.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "recfile/telemetry_units.h"

namespace zeb {

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

class trip_builder {
  public:
    explicit trip_builder(const trip_options& options) : m_options(options) {}

    void add(const trip_fix& f) {
        ++m_s.fixes;
        if (!m_s.has_fix) {
            m_s.has_fix = true;
            keep(f);
            m_s.start = f;
            return;
        }
        // After a jump, the fix that explains this one best (by the lower implied speed) says
        // whether the jumped fix was a glitch or the track moved on.
        const double from_end = implied_kmh(m_s.end, f);
        if (m_held && implied_kmh(m_held_fix, f) <= m_options.max_kmh &&
            implied_kmh(m_held_fix, f) < from_end) {
            // The track moved on: the jump stays out. A start nothing followed was the odd one.
            if (m_steps == 0) {
                m_s.start = m_held_fix;
            }
            step(m_held_fix, f);
            m_held = false;
            return;
        }
        if (from_end <= m_options.max_kmh) {
            step(m_s.end, f);
            m_held = false;
            return;
        }
        ++m_s.jumps;
        m_held = true;
        m_held_fix = f;
    }

    trip_summary finish() {
        if (m_s.moving_ms > 0) {
            m_s.average_kmh = m_s.distance_km / (double(m_s.moving_ms) / 3600000.0);
        }
        return m_s;
    }

  private:
    // Speed needed to get from a to b; infinite for a move with no time between.
    static double implied_kmh(const trip_fix& a, const trip_fix& b) {
        const double km = great_circle_km(a.latitude, a.longitude, b.latitude, b.longitude);
        const int64_t ms = b.timestamp_ms - a.timestamp_ms;
        if (ms <= 0) {
            return km == 0 ? 0 : std::numeric_limits<double>::infinity();
        }
        return km / (double(ms) / 3600000.0);
    }

    void step(const trip_fix& a, const trip_fix& b) {
        m_s.distance_km += great_circle_km(a.latitude, a.longitude, b.latitude, b.longitude);
        if (std::max(a.speed_knots, b.speed_knots) > m_options.moving_knots) {
            m_s.moving_ms += std::max<int64_t>(b.timestamp_ms - a.timestamp_ms, 0);
        }
        ++m_steps;
        keep(b);
    }

    void keep(const trip_fix& f) {
        const double kmh = KnotsToKmh(f.speed_knots);
        if (std::isfinite(kmh) && kmh <= m_options.max_kmh) {
            m_s.top_kmh = std::max(m_s.top_kmh, kmh);
        }
        m_s.end = f;
    }

    const trip_options& m_options;
    trip_summary m_s;
    bool m_held = false;  // a fix that could not be reached waits for the next one
    trip_fix m_held_fix;
    int64_t m_steps = 0;  // steps added to the distance
};

}  // namespace

double great_circle_km(double lat1, double lon1, double lat2, double lon2) {
    const double p1 = lat1 * kRadiansPerDegree, p2 = lat2 * kRadiansPerDegree;
    const double dp = p2 - p1, dl = (lon2 - lon1) * kRadiansPerDegree;
    const double h = std::sin(dp / 2) * std::sin(dp / 2) +
                     std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    return 2 * kMeanEarthRadiusKm * std::asin(std::sqrt(std::clamp(h, 0.0, 1.0)));
}

trip_summary summarise_trip(std::span<const trip_fix> fixes, const trip_options& options) {
    trip_builder builder(options);
    for (const trip_fix& f : fixes) {
        builder.add(f);
    }
    return builder.finish();
}

}  // namespace zeb
