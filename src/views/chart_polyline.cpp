#include "views/chart_polyline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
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
    // Columns that grow with the sample number and rows that fall as the value grows are what
    // lets a run be summed up by its extremes; anything else takes the long way.
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(xFrom) || !std::isfinite(yMin) ||
        !std::isfinite(yMax) || height < 0) {
        return PolylineStrokes(SeriesPoints(count, values, xFrom, xTo, yMin, yMax, height));
    }
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const auto n = static_cast<size_t>(count);
    stroke_builder builder(std::min(n, size_t{4096}));
    size_t from = 0;
    while (from < n) {
        column_run run;
        run.x = SampleColumn(from, step, xFrom);
        const size_t to = RunEnd(from, run.x, n, step, xFrom);
        // The row falls as the value grows, and NaN lies where minus infinity does (both are
        // held at kFarPixel before scaling): the extremes of the values give those of the rows.
        double low = kInfinity;
        double high = -kInfinity;
        bool nan = false;
        for (size_t i = from; i < to; ++i) {
            const double v = values[i];
            low = v < low ? v : low;
            high = v > high ? v : high;
            nan |= v != v;
        }
        if (nan)
            low = -kInfinity;
        run.firstRow = SeriesRow(values[from], yMin, yMax, height);
        run.lastRow = SeriesRow(values[to - 1], yMin, yMax, height);
        run.lowRow = SeriesRow(high, yMin, yMax, height);
        run.highRow = SeriesRow(low, yMin, yMax, height);
        run.vertices = to - from;
        builder.Add(run);
        from = to;
    }
    return builder.Take();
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
