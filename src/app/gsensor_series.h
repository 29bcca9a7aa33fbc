#pragma once
// The G-sensor series of a recording as the chart and the read-outs use them: one value per
// video frame record in 1/1000 G. Pure, no state.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zeb {

struct gsensor_series {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> z;
};

// The raw bytes of the three axes (signed 8-bit samples) in 1/1000 G; as many values as the
// shortest of the three lists has.
gsensor_series ConvertGSensor(const std::vector<uint8_t>& x, const std::vector<uint8_t>& y,
                              const std::vector<uint8_t>& z);

// The first n raw bytes of one axis (n at most raw.size()) in 1/1000 G; the axes of a series can
// be converted on threads of their own.
std::vector<double> ConvertGSensorAxis(const std::vector<uint8_t>& raw, size_t n);

// The levels of the chart's reference lines, in 1/1000 G.
inline constexpr int kReferenceLevels[] = {-1500, -1000, -500, 0, 500, 1000, 1500};

}  // namespace zeb
