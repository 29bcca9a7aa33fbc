#include "display/smooth_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zeb {

namespace {

constexpr int kRowOne = 128;     // weight of a whole source row: sums stay below 2^15
constexpr int kColumnOne = 256;  // weight of a whole source column
constexpr int kShift = 15;       // log2(kRowOne * kColumnOne)
constexpr int kRowPadding = 4;   // 16-bit values past the working row that the SSE2 code reads

// Source pixels i overlapping output pixel d when the surface is not larger than the source,
// with weights proportional to the overlap. In units of 1/surface_size source pixels, output d
// spans [d * S, (d + 1) * S) and source i spans [i * D, (i + 1) * D).
void AreaTaps(int64_t S, int64_t D, int64_t d, int one, std::vector<int32_t>& idx,
              std::vector<int>& w) {
    const int64_t lo = d * S, hi = (d + 1) * S;
    for (int64_t i = lo / D; i * D < hi; ++i) {
        const int64_t overlap = std::min(hi, (i + 1) * D) - std::max(lo, i * D);
        idx.push_back(int32_t(i));
        w.push_back(int((overlap * one + S / 2) / S));
    }
}

// The two source pixels around output pixel d's centre when the surface is larger.
void LinearTaps(int64_t S, int64_t D, int64_t d, int one, std::vector<int32_t>& idx,
                std::vector<int>& w) {
    const double centre = (double(d) + 0.5) * double(S) / double(D) - 0.5;
    if (centre <= 0) {
        idx.push_back(0);
        w.push_back(one);
        return;
    }
    const int i0 = int(centre);
    if (i0 >= S - 1) {
        idx.push_back(int32_t(S - 1));
        w.push_back(one);
        return;
    }
    const int w1 = int(std::lround((centre - i0) * one));
    idx.push_back(i0);
    w.push_back(one - w1);
    idx.push_back(i0 + 1);
    w.push_back(w1);
}

// Makes the weights add up to exactly `one` (rounding can leave them off by a little).
void Normalise(std::vector<int>& w, int one) {
    int sum = 0;
    for (int v : w)
        sum += v;
    *std::max_element(w.begin(), w.end()) += one - sum;
}

uint32_t Pack(int32_t b, int32_t g, int32_t r) {
    const auto clamp = [](int32_t v) { return uint32_t(std::clamp(v, 0, 255)); };
    return 0xFF000000u | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

template <int Taps>
void FilterColumnsPlain(const int16_t* row, const int32_t* index, const int16_t* weight, int taps,
                        int count, uint32_t* out) {
    const int n = Taps > 0 ? Taps : taps;
    constexpr int32_t kHalf = 1 << (kShift - 1);
    for (int x = 0; x < count; ++x) {
        int32_t b = kHalf, g = kHalf, r = kHalf;
        for (int t = 0; t < n; ++t) {
            const int16_t* p = row + index[t];
            const int32_t wt = weight[t];
            b += wt * p[0];
            g += wt * p[1];
            r += wt * p[2];
        }
        out[x] = Pack(b >> kShift, g >> kShift, r >> kShift);
        index += n;
        weight += n;
    }
}

void FilterColumnsPlain(const smooth_scaler::axis_filter& f, const int16_t* row, int count,
                        uint32_t* out) {
    const int32_t* idx = f.index.data();
    const int16_t* w = f.weight.data();
    switch (f.taps) {
        case 2:
            return FilterColumnsPlain<2>(row, idx, w, 2, count, out);
        case 4:
            return FilterColumnsPlain<4>(row, idx, w, 4, count, out);
        default:
            return FilterColumnsPlain<0>(row, idx, w, f.taps, count, out);
    }
}

#if defined(__SSE2__)
// One output pixel: taps in pairs, each pair's B, G, R (and one value of the next pixel, whose
// product is dropped) interleaved and multiplied-and-added at once.
inline __m128i ColumnSums(const int16_t* row, const int32_t* index, const int32_t* pairs,
                          int taps) {
    __m128i sum = _mm_set1_epi32(1 << (kShift - 1));
    for (int t = 0; t < taps; t += 2) {
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + index[t]));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + index[t + 1]));
        const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + 2 * t));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), pair));
    }
    return _mm_srai_epi32(sum, kShift);
}

void FilterColumnsSse2(const smooth_scaler::axis_filter& f, const int16_t* row, int count,
                       uint32_t* out) {
    const int taps = f.taps;
    const int32_t* idx = f.index.data();
    const int32_t* w = f.pair_weights.data();  // 4 values a pair: 2 a tap
    const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    int x = 0;
    for (; x + 2 <= count; x += 2) {
        const __m128i p0 = ColumnSums(row, idx, w, taps);
        const __m128i p1 = ColumnSums(row, idx + taps, w + 2 * taps, taps);
        __m128i v = _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_setzero_si128());
        v = _mm_or_si128(_mm_and_si128(v, colour), alpha);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), v);
        idx += 2 * taps;
        w += 4 * taps;
    }
    for (; x < count; ++x) {
        const __m128i p = ColumnSums(row, idx, w, taps);
        __m128i v = _mm_packus_epi16(_mm_packs_epi32(p, p), _mm_setzero_si128());
        v = _mm_or_si128(_mm_and_si128(v, colour), alpha);
        out[x] = uint32_t(_mm_cvtsi128_si32(v));
        idx += taps;
        w += 2 * taps;
    }
}
#endif

// Plain loops over restrict pointers, so that the compiler turns them into vector code; on x86
// also a version for processors with AVX2 (twice the lanes), chosen at run time. Integer
// arithmetic: every version gives the same sums. (Chosen by a plain test, not by the loader's
// ifunc: the sanitizers' runtimes are not ready when the loader runs a resolver.)
inline __attribute__((always_inline)) void WeighRowBody(const uint8_t* __restrict src,
                                                        int16_t* __restrict acc, size_t n,
                                                        int16_t w) {
    for (size_t k = 0; k < n; ++k)
        acc[k] = int16_t(w * src[k]);
}

inline __attribute__((always_inline)) void AddWeighedRowBody(const uint8_t* __restrict src,
                                                             int16_t* __restrict acc, size_t n,
                                                             int16_t w) {
    for (size_t k = 0; k < n; ++k)
        acc[k] = int16_t(acc[k] + w * src[k]);
}

using row_fn = void (*)(const uint8_t*, int16_t*, size_t, int16_t);

void WeighRow(const uint8_t* src, int16_t* acc, size_t n, int16_t w) {
    WeighRowBody(src, acc, n, w);
}

void AddWeighedRow(const uint8_t* src, int16_t* acc, size_t n, int16_t w) {
    AddWeighedRowBody(src, acc, n, w);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void WeighRowAvx2(const uint8_t* src, int16_t* acc, size_t n,
                                                  int16_t w) {
    WeighRowBody(src, acc, n, w);
}

__attribute__((target("avx2"))) void AddWeighedRowAvx2(const uint8_t* src, int16_t* acc, size_t n,
                                                       int16_t w) {
    AddWeighedRowBody(src, acc, n, w);
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#else
bool HasAvx2() {
    return false;
}
#endif

struct row_kernels {
    row_fn weigh = WeighRow;
    row_fn add = AddWeighedRow;
};

row_kernels RowKernels() {
#if defined(__x86_64__) && defined(__GNUC__)
    if (HasAvx2())
        return {WeighRowAvx2, AddWeighedRowAvx2};
#endif
    return {};
}

// A picture lying in memory all at once.
class memory_rows final : public bgr_rows {
  public:
    explicit memory_rows(const bgr_picture& s) : m_s(s) {}
    int width() const override { return m_s.width; }
    int height() const override { return m_s.height; }
    bool need(int, int) override { return true; }
    const uint8_t* row(int r) const override {
        return m_s.data + ptrdiff_t(m_s.bottom_up ? m_s.height - 1 - r : r) * m_s.stride;
    }

  private:
    bgr_picture m_s;
};

void FilterRows(const bgr_rows& s, const smooth_scaler::axis_filter& rows,
                const smooth_scaler::axis_filter& cols, int y, int16_t* acc) {
    const size_t first = size_t(cols.first) * 3;
    const size_t n = size_t(cols.last - cols.first + 1) * 3;
    static const row_kernels kernels = RowKernels();
    bool started = false;
    for (int t = 0; t < rows.taps; ++t) {
        const int16_t wt = rows.weight[size_t(y) * rows.taps + t];
        if (wt == 0)
            continue;
        const int r = rows.first + rows.index[size_t(y) * rows.taps + t];
        const uint8_t* src = s.row(r) + first;
        if (!started)
            kernels.weigh(src, acc, n, wt);
        else
            kernels.add(src, acc, n, wt);
        started = true;
    }
}

}  // namespace

void smooth_scaler::BuildFilter(axis_filter& f, int source_size, int surface_size, int view,
                                int count, int index_scale, int one, bool even_taps) {
    if (f.source_size == source_size && f.surface_size == surface_size && f.view == view &&
        f.count == count && f.index_scale == index_scale && f.one == one && !f.index.empty())
        return;
    auto idx = std::vector<std::vector<int32_t>>(size_t(count));
    auto w = std::vector<std::vector<int>>(size_t(count));
    int taps = 1;
    for (int k = 0; k < count; ++k) {
        const int d = view + k;
        if (surface_size <= source_size)
            AreaTaps(source_size, surface_size, d, one, idx[size_t(k)], w[size_t(k)]);
        else
            LinearTaps(source_size, surface_size, d, one, idx[size_t(k)], w[size_t(k)]);
        Normalise(w[size_t(k)], one);
        taps = std::max(taps, int(idx[size_t(k)].size()));
    }
    if (even_taps && taps % 2)
        ++taps;
    f.source_size = source_size;
    f.surface_size = surface_size;
    f.view = view;
    f.count = count;
    f.index_scale = index_scale;
    f.one = one;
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
            f.weight[at] = t < int(ik.size()) ? int16_t(w[size_t(k)][size_t(t)]) : int16_t(0);
        }
    }
    f.pair_weights.clear();
    if (!even_taps)
        return;
    f.pair_weights.assign(f.weight.size() * 2, 0);
    for (size_t at = 0; at + 1 < f.weight.size(); at += 2) {
        const int32_t pair = int32_t(uint16_t(f.weight[at])) | int32_t(f.weight[at + 1]) << 16;
        std::fill_n(f.pair_weights.begin() + ptrdiff_t(at * 2), 4, pair);
    }
}

bool smooth_scaler::Stretch(const bgr_picture& s, const stretch_target& t) {
    if (!s.data || std::abs(s.stride) < ptrdiff_t(s.width) * 3)
        return false;
    memory_rows rows(s);
    return Stretch(rows, t);
}

bool smooth_scaler::Stretch(bgr_rows& s, const stretch_target& t) {
    const int width = s.width(), height = s.height();
    if (width <= 0 || height <= 0 || !t.out || t.out_width <= 0 || t.out_height <= 0 ||
        t.out_stride < t.out_width || t.surface_width <= 0 || t.surface_height <= 0)
        return false;
    // The shown part clipped to the surface; the rest of the output is black.
    const int x0 = std::clamp(t.view_x, 0, t.surface_width);
    const int y0 = std::clamp(t.view_y, 0, t.surface_height);
    const int x1 = std::clamp(t.view_x + t.out_width, 0, t.surface_width);
    const int y1 = std::clamp(t.view_y + t.out_height, 0, t.surface_height);
    if (x0 != t.view_x || y0 != t.view_y || x1 - x0 != t.out_width || y1 - y0 != t.out_height)
        for (int y = 0; y < t.out_height; ++y)
            std::fill_n(t.out + ptrdiff_t(y) * t.out_stride, t.out_width, 0xFF000000u);
    if (x1 <= x0 || y1 <= y0)
        return true;
    // Column indices count 16-bit values of the working row (three per pixel).
    BuildFilter(m_columns, width, t.surface_width, x0, x1 - x0, 3, kColumnOne, true);
    BuildFilter(m_rows, height, t.surface_height, y0, y1 - y0, 1, kRowOne, false);
    m_row.assign(size_t(m_columns.last - m_columns.first + 1) * 3 + kRowPadding, 0);
    const int count = x1 - x0;
    for (int y = y0; y < y1; ++y) {
        // Taps rise with their index and padding repeats the last: first and last are the
        // output row's top and bottom source rows.
        const size_t at = size_t(y - y0) * m_rows.taps;
        if (!s.need(m_rows.first + m_rows.index[at],
                    m_rows.first + m_rows.index[at + size_t(m_rows.taps - 1)] + 1))
            return false;
        FilterRows(s, m_rows, m_columns, y - y0, m_row.data());
        uint32_t* out = t.out + ptrdiff_t(y - t.view_y) * t.out_stride + (x0 - t.view_x);
#if defined(__SSE2__)
        if (!m_plain) {
            FilterColumnsSse2(m_columns, m_row.data(), count, out);
            continue;
        }
#endif
        FilterColumnsPlain(m_columns, m_row.data(), count, out);
    }
    return true;
}

}  // namespace zeb
