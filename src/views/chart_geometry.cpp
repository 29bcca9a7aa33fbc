/*
 * Maps sample values, speeds and frame numbers to chart columns and rows. Series placement passes
 * through TruncatedPixel, which bounds coordinates before they become ints. SpeedColumnRows goes
 * from column to frame to speed, while FrameColumn inverts the column-to-frame step, so both must
 * keep the same c * count / width rule.
 */
#include "views/chart_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zeb {

int TruncatedPixel(double v) {
    // NaN fails every comparison and would otherwise reach the cast, which is undefined for values
    // an int cannot hold.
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
    // The distance from the top drops its fraction before scaling: with yMax 2, yMin -2 and height
    // 100, values 0.5 and 1 both land on row 25.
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

namespace zeb {

double SpeedScaleTop(double topKmh) {
    if (!(topKmh > 0))
        return 20;
    // An exact multiple moves up a step, so 60 gives 80 and 59 gives 60.
    return (std::floor(topKmh / 20) + 1) * 20;
}

std::vector<int> SpeedColumnRows(const frame_speeds& kmh, int width, int height, double scaleKmh) {
    std::vector<int> rows;
    if (width <= 0 || height <= 0 || kmh.empty() || !(scaleKmh > 0))
        return rows;
    const int64_t count = kmh.frame_count;
    const std::vector<speed_run>& runs = kmh.runs;
    rows.reserve(static_cast<size_t>(width));
    size_t run = 0;  // the run of the column's frame: the columns' frames only rise
    for (int c = 0; c < width; ++c) {
        const int64_t frame = int64_t{c} * count / width;
        // Needs runs in ascending first_frame order, since the index never moves back.
        while (run + 1 < runs.size() && runs[run + 1].first_frame <= frame)
            ++run;
        const double v = frame < runs[run].first_frame ? std::numeric_limits<double>::quiet_NaN()
                                                       : runs[run].kmh;
        if (std::isnan(v)) {
            rows.push_back(-1);
            continue;
        }
        // The bottom row is 0 km/h, the top row the scale's top.
        const double clamped = std::clamp(v, 0.0, scaleKmh);
        rows.push_back(height - 1 - TruncatedPixel(clamped / scaleKmh * (height - 1) + 0.5));
    }
    return rows;
}

// With 10 frames on 4 columns, the columns show frames 0, 2, 5 and 7: frame 3 gets column 2, and
// frame 9 is held at column 3.
int FrameColumn(int64_t frame, int64_t count, int width) {
    if (count <= 0 || frame < 0 || frame >= count || width <= 0)
        return -1;
    // The first column whose frame (c * count / width) reaches this one.
    return static_cast<int>(std::min<int64_t>((frame * width + count - 1) / count, width - 1));
}

}  // namespace zeb
