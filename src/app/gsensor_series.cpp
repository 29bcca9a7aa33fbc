/*
 * Builds a series of three equally long axes of raw bytes and converts a sample to 1/1000 G only
 * when asked.
 */
#include "app/gsensor_series.h"

#include <algorithm>
#include <utility>

#include "recfile/telemetry_units.h"

namespace zeb {

double gsensor_series::MilliGX(size_t i) const {
    return GRawToMilliG(x[i]);
}

double gsensor_series::MilliGY(size_t i) const {
    return GRawToMilliG(y[i]);
}

double gsensor_series::MilliGZ(size_t i) const {
    return GRawToMilliG(z[i]);
}

gsensor_series GSensorSeriesOf(std::vector<uint8_t> x, std::vector<uint8_t> y,
                               std::vector<uint8_t> z) {
    // Lengths 100, 98 and 100 all become 98, so an index below size(), which looks at x alone,
    // fits y and z too.
    const size_t n = std::min({x.size(), y.size(), z.size()});
    x.resize(n);
    y.resize(n);
    z.resize(n);
    return {std::move(x), std::move(y), std::move(z)};
}

}  // namespace zeb
