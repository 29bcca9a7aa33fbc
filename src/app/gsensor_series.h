#pragma once
// The G-sensor series of a recording as the chart and the read-outs use them: the raw sensor
// byte of each video frame record on each axis, kept as bytes (a long recording has millions of
// frames; GRawToMilliG gives each in 1/1000 G when it is shown). Plain data.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zeb {

struct gsensor_series {
    std::vector<uint8_t> x;  // one length, one byte per video frame record
    std::vector<uint8_t> y;
    std::vector<uint8_t> z;

    size_t size() const { return x.size(); }
    // Frame i of each axis in 1/1000 G; i < size().
    double MilliGX(size_t i) const;
    double MilliGY(size_t i) const;
    double MilliGZ(size_t i) const;
};

// The three axes' raw bytes as a series: each cut to the length of the shortest.
gsensor_series GSensorSeriesOf(std::vector<uint8_t> x, std::vector<uint8_t> y,
                               std::vector<uint8_t> z);

// The levels of the chart's reference lines, in 1/1000 G.
inline constexpr int kReferenceLevels[] = {-1500, -1000, -500, 0, 500, 1000, 1500};

}  // namespace zeb
