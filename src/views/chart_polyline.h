#pragma once
// The strokes that draw a chart series: the pixels of the polyline through every sample, drawn
// segment by segment with a 1-pixel pen without antialiasing (each segment with both its end
// pixels), in a few strokes a column. A chart series has far more samples than the chart has
// columns, and drawing tens of thousands of segments costs far more than the picture needs.
// Pure, no state.
//
// Within one column the polyline only moves up and down, so its pixels there are the vertical
// span between the column's lowest and highest vertex: one stroke (vertical lines have exact
// ends). The segment from a column's last vertex to the next column's first vertex is kept as it
// is, and a column of one vertex has only these. Touching or overlapping strokes
// along one row are joined into one (a level series becomes a single line).

#include <cstdint>
#include <vector>

#include "views/chart_geometry.h"

namespace zeb {

struct chart_stroke {
    chart_point from;
    chart_point to;
    friend bool operator==(const chart_stroke&, const chart_stroke&) = default;
};

// The strokes for the polyline through points, in drawing order; none for fewer than two points
// (a polyline of one vertex draws nothing). At most two strokes a run of vertices in one column.
std::vector<chart_stroke> PolylineStrokes(const std::vector<chart_point>& points);

// The same strokes as PolylineStrokes(SeriesPoints(count, values, ...)), found a column at a time
// from the values' extremes, without placing every sample.
std::vector<chart_stroke> SeriesStrokes(int count, const double* values, double xFrom, double xTo,
                                        double yMin, double yMax, int height);

// The same strokes as SeriesStrokes over the values int8_t(raw[i]) * unit (signed sensor bytes
// in steps of unit), found a column at a time from the extremes of the bytes, without a value
// for every sample.
std::vector<chart_stroke> SignedByteSeriesStrokes(int count, const uint8_t* raw, double unit,
                                                  double xFrom, double xTo, double yMin,
                                                  double yMax, int height);

// The same strokes as SeriesStrokes for count samples that all equal value (a level line), found
// without any samples: one stroke along the row when the fast path applies.
std::vector<chart_stroke> LevelStrokes(int count, double value, double xFrom, double xTo,
                                       double yMin, double yMax, int height);

}  // namespace zeb
