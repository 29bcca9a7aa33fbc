#pragma once
// The arithmetic that places a series on the G-sensor chart, apart from any drawing so that it
// can be checked on its own. Pure functions, no state.
//
// Sample i of count lies at x = i * (xTo - xFrom) / count + xFrom, rounded half away from zero;
// a value v lies at y = trunc(trunc(yMax - v) / (yMax - yMin) * height), so yMax is the top
// row and yMin the row just below the bottom one. Results that would not fit an int (absurd
// values, NaN) are held at kFarPixel, far outside any chart, so they are clipped like any value
// out of range.

#include <cstdint>
#include <vector>

#include "views/frame_speeds.h"

namespace zeb {

struct chart_point {
    int x = 0;
    int y = 0;
    friend bool operator==(const chart_point&, const chart_point&) = default;
};

// How far outside the chart an unplaceable coordinate is held.
inline constexpr int kFarPixel = 1 << 24;

// v truncated toward zero, held within -kFarPixel .. kFarPixel; NaN counts as kFarPixel.
int TruncatedPixel(double v);

// v rounded half away from zero, held like TruncatedPixel.
int RoundedPixel(double v);

// The row of value on a chart height rows tall whose top is yMax and bottom yMin; kFarPixel when
// the range is empty or reversed.
int SeriesRow(double value, double yMin, double yMax, int height);

// The vertices of the polyline of count values (none when count <= 0 or values is null).
std::vector<chart_point> SeriesPoints(int count, const double* values, double xFrom, double xTo,
                                      double yMin, double yMax, int height);

}  // namespace zeb

namespace zeb {

// The top of the speed curve's scale for a top speed in km/h: the next multiple of 20 above it,
// at least 20 (NaN and negative speeds count as 0).
double SpeedScaleTop(double topKmh);

// The row of each column of a chart width x height for the frames' speeds on the scale 0 ..
// scaleKmh (0 at the bottom row, scaleKmh at the top): column c shows frame
// c * frame_count / width, as a click there seeks to it; -1 for a column whose frame has no
// speed (NaN). Empty for an empty chart or series.
std::vector<int> SpeedColumnRows(const frame_speeds& kmh, int width, int height, double scaleKmh);

// The column of frame `frame` of `count` on a chart `width` wide; -1 outside.
int FrameColumn(int64_t frame, int64_t count, int width);

}  // namespace zeb
