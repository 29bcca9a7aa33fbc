#include "app/gsensor_series.h"

#include <algorithm>
#include <array>

#include "recfile/telemetry_units.h"

namespace zeb {
namespace {

// GRawToMilliG of every byte: a series has a value per video frame, hundreds of thousands in a
// long recording.
const std::array<double, 256>& MilliGTable() {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int raw = 0; raw < 256; ++raw)
            t[static_cast<size_t>(raw)] = GRawToMilliG(raw);
        return t;
    }();
    return table;
}

}  // namespace

std::vector<double> ConvertGSensorAxis(const std::vector<uint8_t>& raw, size_t n) {
    const std::array<double, 256>& table = MilliGTable();
    n = std::min(n, raw.size());
    std::vector<double> values(n);
    for (size_t i = 0; i < n; ++i)
        values[i] = table[raw[i]];
    return values;
}

gsensor_series ConvertGSensor(const std::vector<uint8_t>& x, const std::vector<uint8_t>& y,
                              const std::vector<uint8_t>& z) {
    const size_t n = std::min({x.size(), y.size(), z.size()});
    return {ConvertGSensorAxis(x, n), ConvertGSensorAxis(y, n), ConvertGSensorAxis(z, n)};
}

}  // namespace zeb
