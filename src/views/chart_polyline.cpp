#include "views/chart_polyline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace zeb {
namespace {

bool OnOneRow(const chart_stroke& s) {
    return s.from.y == s.to.y;
}

// Appends s, or widens the last stroke when both lie on one row and their pixels touch.
void Append(std::vector<chart_stroke>& out, chart_stroke s) {
    if (!out.empty() && OnOneRow(out.back()) && OnOneRow(s) && out.back().from.y == s.from.y) {
        chart_stroke& last = out.back();
        const int lastLow = std::min(last.from.x, last.to.x);
        const int lastHigh = std::max(last.from.x, last.to.x);
        const int low = std::min(s.from.x, s.to.x);
        const int high = std::max(s.from.x, s.to.x);
        if (low <= lastHigh + 1 && high >= lastLow - 1) {
            last.from.x = std::min(low, lastLow);
            last.to.x = std::max(high, lastHigh);
            return;
        }
    }
    out.push_back(s);
}

// One run of consecutive vertices in one column: its rows at both ends and its extremes.
struct column_run {
    int x = 0;
    int firstRow = 0;
    int lastRow = 0;
    int lowRow = 0;
    int highRow = 0;
    size_t vertices = 0;
};

// Turns runs into strokes; a run is handed over once the next one (if any) is known.
class stroke_builder {
  public:
    explicit stroke_builder(size_t reserve) { m_out.reserve(reserve); }

    void Add(const column_run& run) {
        if (m_hasPrevious)
            Append(m_out, {{m_previous.x, m_previous.lastRow}, {run.x, run.firstRow}});
        // A lone vertex gets no stroke of its own: the segments through it decide its pixels
        // (a shallow segment's end pixel may lie a row off the vertex).
        if (run.vertices >= 2)
            Append(m_out, {{run.x, run.lowRow}, {run.x, run.highRow}});
        m_previous = run;
        m_hasPrevious = true;
    }

    std::vector<chart_stroke> Take() { return std::move(m_out); }

  private:
    std::vector<chart_stroke> m_out;
    column_run m_previous;
    bool m_hasPrevious = false;
};

// The column of sample i, exactly as SeriesPoints places it.
int SampleColumn(size_t i, double step, double xFrom) {
    return RoundedPixel(static_cast<double>(static_cast<int>(i)) * step + xFrom);
}

// The end of the run of samples from `from` in column x: a guess from the step, then moved to
// the exact place. Needs columns that never decrease with the sample number.
size_t RunEnd(size_t from, int x, size_t count, double step, double xFrom) {
    const double guess = std::ceil((x + 0.5 - xFrom) / step);
    size_t end = from + 1;
    if (guess > static_cast<double>(end))
        end = std::min(count, static_cast<size_t>(std::min(guess, 1e18)));
    while (end > from + 1 && SampleColumn(end - 1, step, xFrom) != x)
        --end;
    while (end < count && SampleColumn(end, step, xFrom) == x)
        ++end;
    return end;
}

// Whether columns grow with the sample number and rows fall as the value grows, which lets a
// run of samples in one column be summed up by its extremes.
bool FastPathApplies(double step, double xFrom, double yMin, double yMax, int height) {
    return step > 0 && std::isfinite(step) && std::isfinite(xFrom) && std::isfinite(yMin) &&
           std::isfinite(yMax) && height >= 0;
}

// The strokes of count samples a column at a time: extremes(from, to, low, high) gives the
// lowest and highest value of samples [from, to) (low minus infinity when one is NaN, which
// lies where minus infinity does), value(i) the value of sample i.
template <class Extremes, class Value>
std::vector<chart_stroke> ColumnStrokes(size_t n, double step, double xFrom, double yMin,
                                        double yMax, int height, Extremes extremes, Value value) {
    stroke_builder builder(std::min(n, size_t{4096}));
    size_t from = 0;
    while (from < n) {
        column_run run;
        run.x = SampleColumn(from, step, xFrom);
        const size_t to = RunEnd(from, run.x, n, step, xFrom);
        double low = 0;
        double high = 0;
        extremes(from, to, low, high);
        run.firstRow = SeriesRow(value(from), yMin, yMax, height);
        run.lastRow = SeriesRow(value(to - 1), yMin, yMax, height);
        run.lowRow = SeriesRow(high, yMin, yMax, height);
        run.highRow = SeriesRow(low, yMin, yMax, height);
        run.vertices = to - from;
        builder.Add(run);
        from = to;
    }
    return builder.Take();
}

}  // namespace

std::vector<chart_stroke> PolylineStrokes(const std::vector<chart_point>& points) {
    if (points.size() < 2)
        return {};
    stroke_builder builder(std::min(points.size(), size_t{4096}));
    size_t from = 0;
    while (from < points.size()) {
        column_run run;
        run.x = points[from].x;
        run.firstRow = run.lowRow = run.highRow = points[from].y;
        size_t to = from + 1;
        for (; to < points.size() && points[to].x == run.x; ++to) {
            run.lowRow = std::min(run.lowRow, points[to].y);
            run.highRow = std::max(run.highRow, points[to].y);
        }
        run.lastRow = points[to - 1].y;
        run.vertices = to - from;
        builder.Add(run);
        from = to;
    }
    return builder.Take();
}

std::vector<chart_stroke> SeriesStrokes(int count, const double* values, double xFrom, double xTo,
                                        double yMin, double yMax, int height) {
    if (count < 2 || values == nullptr)
        return {};
    const double step = (xTo - xFrom) / count;
    if (!FastPathApplies(step, xFrom, yMin, yMax, height))
        return PolylineStrokes(SeriesPoints(count, values, xFrom, xTo, yMin, yMax, height));
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // The row falls as the value grows, and NaN lies where minus infinity does (both are held at
    // kFarPixel before scaling): the extremes of the values give those of the rows.
    const auto extremes = [values](size_t from, size_t to, double& low, double& high) {
        low = kInfinity;
        high = -kInfinity;
        bool nan = false;
        for (size_t i = from; i < to; ++i) {
            const double v = values[i];
            low = v < low ? v : low;
            high = v > high ? v : high;
            nan |= v != v;
        }
        if (nan)
            low = -kInfinity;
    };
    return ColumnStrokes(static_cast<size_t>(count), step, xFrom, yMin, yMax, height, extremes,
                         [values](size_t i) { return values[i]; });
}

std::vector<chart_stroke> SignedByteSeriesStrokes(int count, const uint8_t* raw, double unit,
                                                  double xFrom, double xTo, double yMin,
                                                  double yMax, int height) {
    if (count < 2 || raw == nullptr)
        return {};
    const auto n = static_cast<size_t>(count);
    const double step = (xTo - xFrom) / count;
    if (!(unit > 0) || !std::isfinite(unit) || !FastPathApplies(step, xFrom, yMin, yMax, height)) {
        std::vector<double> values(n);
        for (size_t i = 0; i < n; ++i)
            values[i] = static_cast<int8_t>(raw[i]) * unit;
        return SeriesStrokes(count, values.data(), xFrom, xTo, yMin, yMax, height);
    }
    // A positive unit keeps the order of the samples: the extremes of the bytes are those of the
    // values.
    const auto extremes = [raw, unit](size_t from, size_t to, double& low, double& high) {
        int8_t lowByte = 127;
        int8_t highByte = -128;
        for (size_t i = from; i < to; ++i) {
            const auto v = static_cast<int8_t>(raw[i]);
            lowByte = std::min(lowByte, v);
            highByte = std::max(highByte, v);
        }
        low = lowByte * unit;
        high = highByte * unit;
    };
    return ColumnStrokes(n, step, xFrom, yMin, yMax, height, extremes,
                         [raw, unit](size_t i) { return static_cast<int8_t>(raw[i]) * unit; });
}

std::vector<chart_stroke> LevelStrokes(int count, double value, double xFrom, double xTo,
                                       double yMin, double yMax, int height) {
    if (count < 2)
        return {};
    const double step = (xTo - xFrom) / count;
    // Every column's run and every step between columns lie on the one row, and touching
    // strokes along a row are joined: a single stroke from the first sample's column to the
    // last's. Anything SeriesStrokes would not take its fast path for is left to it.
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(xFrom) || !std::isfinite(yMin) ||
        !std::isfinite(yMax) || height < 0 || !std::isfinite(value)) {
        const std::vector<double> values(static_cast<size_t>(count), value);
        return SeriesStrokes(count, values.data(), xFrom, xTo, yMin, yMax, height);
    }
    const int row = SeriesRow(value, yMin, yMax, height);
    return {{{SampleColumn(0, step, xFrom), row},
             {SampleColumn(static_cast<size_t>(count) - 1, step, xFrom), row}}};
}

}  // namespace zeb
