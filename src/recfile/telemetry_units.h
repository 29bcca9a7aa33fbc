#pragma once
// Units of the telemetry a record carries, shared by every reader of G values and speeds
// (overlay, readouts, chart, report, exports). Pure functions, no state.

#include <cmath>
#include <cstdint>

namespace zeb {

// What one step of a raw G-sensor sample stands for, in 1/1000 G.
inline constexpr int kMilliGPerStep = 16;

// A raw G-sensor byte (0-255, a signed 8-bit sample) in 1/1000 G: -2048 .. 2032.
inline int GRawToMilliG(int raw) {
    return static_cast<int8_t>(raw & 0xFF) * kMilliGPerStep;
}

// Knots as shown: truncated toward zero to whole knots. A negative or non-finite value (a GPS
// text the recorder garbled) counts as 0, and an absurd one is clamped, so the cast to an
// integer is always defined.
inline uint32_t WholeKnots(double knots) {
    constexpr double kMaxKnots = 100000.0;
    if (!std::isfinite(knots) || knots <= 0) {
        return 0;
    }
    return uint32_t(knots < kMaxKnots ? knots : kMaxKnots);
}

inline double KnotsToKmh(double knots) {
    return knots * 1.852;
}
inline double KnotsToMph(double knots) {
    return knots * 1.151;
}

}  // namespace zeb
