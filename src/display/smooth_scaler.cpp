#include "display/smooth_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zeb {

namespace {

constexpr int kOne = 256;  // weight of a whole source pixel

// Source pixels i overlapping output pixel d when the surface is not larger than the source,
// with weights proportional to the overlap. In units of 1/surface_size source pixels, output d
// spans [d * S, (d + 1) * S) and source i spans [i * D, (i + 1) * D).
void AreaTaps(int64_t S, int64_t D, int64_t d, std::vector<int32_t>& idx,
              std::vector<int>& w) {
    const int64_t lo = d * S, hi = (d + 1) * S;
    for (int64_t i = lo / D; i * D < hi; ++i) {
        const int64_t overlap = std::min(hi, (i + 1) * D) - std::max(lo, i * D);
        idx.push_back(int32_t(i));
        w.push_back(int((overlap * kOne + S / 2) / S));
    }
}

// The two source pixels around output pixel d's centre when the surface is larger.
void LinearTaps(int64_t S, int64_t D, int64_t d, std::vector<int32_t>& idx,
                std::vector<int>& w) {
    const double centre = (double(d) + 0.5) * double(S) / double(D) - 0.5;
    if (centre <= 0) {
        idx.push_back(0);
        w.push_back(kOne);
        return;
    }
    const int i0 = int(centre);
    if (i0 >= S - 1) {
        idx.push_back(int32_t(S - 1));
        w.push_back(kOne);
        return;
    }
    const int w1 = int(std::lround((centre - i0) * kOne));
    idx.push_back(i0);
    w.push_back(kOne - w1);
    idx.push_back(i0 + 1);
    w.push_back(w1);
}

// Makes the weights add up to exactly kOne (rounding can leave them off by a little).
void Normalise(std::vector<int>& w) {
    int sum = 0;
    for (int v : w)
        sum += v;
    *std::max_element(w.begin(), w.end()) += kOne - sum;
}

template <int Taps>
void FilterColumns(const uint16_t* row, const int32_t* index, const uint16_t* weight, int taps,
                   int count, uint32_t* out) {
    const int n = Taps > 0 ? Taps : taps;
    for (int x = 0; x < count; ++x) {
        uint32_t b = 1u << 15, g = 1u << 15, r = 1u << 15;
        for (int t = 0; t < n; ++t) {
            const uint16_t* p = row + index[t];
            const uint32_t wt = weight[t];
            b += wt * p[0];
            g += wt * p[1];
            r += wt * p[2];
        }
        out[x] = 0xFF000000u | ((r >> 16) << 16) | ((g >> 16) << 8) | (b >> 16);
        index += n;
        weight += n;
    }
}

void FilterRows(const bgr_picture& s, const smooth_scaler::axis_filter& rows,
                const smooth_scaler::axis_filter& cols, int y, uint16_t* acc) {
    const size_t first = size_t(cols.first) * 3;
    const size_t n = size_t(cols.last - cols.first + 1) * 3;
    bool started = false;
    for (int t = 0; t < rows.taps; ++t) {
        const uint32_t wt = rows.weight[size_t(y) * rows.taps + t];
        if (wt == 0)
            continue;
        int r = rows.first + rows.index[size_t(y) * rows.taps + t];
        if (s.bottom_up)
            r = s.height - 1 - r;
        const uint8_t* src = s.data + ptrdiff_t(r) * s.stride + first;
        if (!started) {
            for (size_t k = 0; k < n; ++k)
                acc[k] = uint16_t(wt * src[k]);
            started = true;
        } else {
            for (size_t k = 0; k < n; ++k)
                acc[k] = uint16_t(acc[k] + wt * src[k]);
        }
    }
}

}  // namespace

void smooth_scaler::BuildFilter(axis_filter& f, int source_size, int surface_size, int view,
                                int count, int index_scale) {
    if (f.source_size == source_size && f.surface_size == surface_size && f.view == view &&
        f.count == count && f.index_scale == index_scale && !f.index.empty())
        return;
    auto idx = std::vector<std::vector<int32_t>>(size_t(count));
    auto w = std::vector<std::vector<int>>(size_t(count));
    int taps = 1;
    for (int k = 0; k < count; ++k) {
        const int d = view + k;
        if (surface_size <= source_size)
            AreaTaps(source_size, surface_size, d, idx[size_t(k)], w[size_t(k)]);
        else
            LinearTaps(source_size, surface_size, d, idx[size_t(k)], w[size_t(k)]);
        Normalise(w[size_t(k)]);
        taps = std::max(taps, int(idx[size_t(k)].size()));
    }
    f.source_size = source_size;
    f.surface_size = surface_size;
    f.view = view;
    f.count = count;
    f.index_scale = index_scale;
    f.taps = taps;
    f.first = idx.front().front();
    f.last = idx.back().back();
    f.index.assign(size_t(count) * taps, 0);
    f.weight.assign(size_t(count) * taps, 0);
    for (int k = 0; k < count; ++k) {
        const auto& ik = idx[size_t(k)];
        for (int t = 0; t < taps; ++t) {
            const size_t at = size_t(k) * taps + t;
            // Padding repeats the last real tap with weight 0, so every index stays in range.
            const size_t from = std::min(size_t(t), ik.size() - 1);
            f.index[at] = (ik[from] - f.first) * index_scale;
            f.weight[at] = t < int(ik.size()) ? uint16_t(w[size_t(k)][size_t(t)]) : 0;
        }
    }
}

bool smooth_scaler::Stretch(const bgr_picture& s, const stretch_target& t) {
    if (!s.data || s.width <= 0 || s.height <= 0 || std::abs(s.stride) < ptrdiff_t(s.width) * 3 ||
        !t.out || t.out_width <= 0 || t.out_height <= 0 || t.out_stride < t.out_width ||
        t.surface_width <= 0 || t.surface_height <= 0)
        return false;
    // The shown part clipped to the surface; the rest of the output is black.
    const int x0 = std::clamp(t.view_x, 0, t.surface_width);
    const int y0 = std::clamp(t.view_y, 0, t.surface_height);
    const int x1 = std::clamp(t.view_x + t.out_width, 0, t.surface_width);
    const int y1 = std::clamp(t.view_y + t.out_height, 0, t.surface_height);
    for (int y = 0; y < t.out_height; ++y)
        std::fill_n(t.out + ptrdiff_t(y) * t.out_stride, t.out_width, 0xFF000000u);
    if (x1 <= x0 || y1 <= y0)
        return true;
    // Column indices count 16-bit values of the working row (three per pixel).
    BuildFilter(m_columns, s.width, t.surface_width, x0, x1 - x0, 3);
    BuildFilter(m_rows, s.height, t.surface_height, y0, y1 - y0, 1);
    m_row.resize(size_t(m_columns.last - m_columns.first + 1) * 3);
    const int count = x1 - x0;
    for (int y = y0; y < y1; ++y) {
        FilterRows(s, m_rows, m_columns, y - y0, m_row.data());
        uint32_t* out =
            t.out + ptrdiff_t(y - t.view_y) * t.out_stride + (x0 - t.view_x);
        const int32_t* idx = m_columns.index.data();
        const uint16_t* w = m_columns.weight.data();
        switch (m_columns.taps) {
            case 1:
                FilterColumns<1>(m_row.data(), idx, w, 1, count, out);
                break;
            case 2:
                FilterColumns<2>(m_row.data(), idx, w, 2, count, out);
                break;
            case 3:
                FilterColumns<3>(m_row.data(), idx, w, 3, count, out);
                break;
            case 4:
                FilterColumns<4>(m_row.data(), idx, w, 4, count, out);
                break;
            default:
                FilterColumns<0>(m_row.data(), idx, w, m_columns.taps, count, out);
                break;
        }
    }
    return true;
}

}  // namespace zeb
