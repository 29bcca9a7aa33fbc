#include "views/chart_polyline.h"

#include <algorithm>
#include <cstddef>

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

}  // namespace

std::vector<chart_stroke> PolylineStrokes(const std::vector<chart_point>& points) {
    std::vector<chart_stroke> out;
    if (points.size() < 2)
        return out;
    out.reserve(std::min(points.size(), size_t{4096}));
    size_t from = 0;
    while (from < points.size()) {
        const int x = points[from].x;
        int low = points[from].y;
        int high = low;
        size_t to = from + 1;
        for (; to < points.size() && points[to].x == x; ++to) {
            low = std::min(low, points[to].y);
            high = std::max(high, points[to].y);
        }
        // A lone vertex gets no stroke of its own: the segments through it decide its pixels (a
        // shallow segment's end pixel may lie a row off the vertex).
        if (to - from >= 2)
            Append(out, {{x, low}, {x, high}});
        if (to < points.size())
            Append(out, {points[to - 1], points[to]});
        from = to;
    }
    return out;
}

}  // namespace zeb
