#include "views/chart_geometry.h"

#include <cmath>

namespace zeb {

int TruncatedPixel(double v) {
    if (std::isnan(v) || v >= kFarPixel) {
        return kFarPixel;
    }
    if (v <= -kFarPixel) {
        return -kFarPixel;
    }
    return static_cast<int>(v);
}

int RoundedPixel(double v) {
    return TruncatedPixel(v > 0 ? v + 0.5 : v - 0.5);
}

int SeriesRow(double value, double yMin, double yMax, int height) {
    const double range = yMax - yMin;
    if (!(range > 0)) {
        return kFarPixel;
    }
    const int t = TruncatedPixel(yMax - value);
    return TruncatedPixel(t / range * height);
}

std::vector<chart_point> SeriesPoints(int count, const double* values, double xFrom, double xTo,
                                      double yMin, double yMax, int height) {
    std::vector<chart_point> points;
    if (count <= 0 || values == nullptr) {
        return points;
    }
    const double step = (xTo - xFrom) / count;
    points.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        points.push_back(
            {RoundedPixel(i * step + xFrom), SeriesRow(values[i], yMin, yMax, height)});
    }
    return points;
}

}  // namespace zeb
