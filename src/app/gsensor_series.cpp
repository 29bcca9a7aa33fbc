#include "app/gsensor_series.h"

#include <algorithm>

#include "recfile/telemetry_units.h"

namespace zeb {

gsensor_series ConvertGSensor(const std::vector<uint8_t>& x, const std::vector<uint8_t>& y,
                              const std::vector<uint8_t>& z) {
    const size_t n = std::min({x.size(), y.size(), z.size()});
    gsensor_series series;
    series.x.reserve(n);
    series.y.reserve(n);
    series.z.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        series.x.push_back(GRawToMilliG(x[i]));
        series.y.push_back(GRawToMilliG(y[i]));
        series.z.push_back(GRawToMilliG(z[i]));
    }
    return series;
}

}  // namespace zeb
