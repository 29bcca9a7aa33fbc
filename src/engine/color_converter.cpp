#include "engine/color_converter.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#include <immintrin.h>
#define ZEB_SIMD_X86 1
#endif

namespace zeb {
namespace {

// Converts pixels [from, width) of one row; `from` is even. cb and cr are the row's chroma.
using row_fn = void (*)(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out,
                        int from, int width);

// ---- fixed point, plain code: the arithmetic every kernel reproduces ----

constexpr int16_t k_y = 9576, k_vr = 13123, k_ug = 3218, k_vg = 6686, k_ub = 16591;

inline int16_t high_half(int16_t a, int16_t factor) {
    return int16_t((int32_t(a) * factor) >> 16);
}
inline int16_t sat16(int32_t v) {
    return int16_t(std::clamp<int32_t>(v, -32768, 32767));
}
inline uint8_t sat8(int16_t v) {
    return uint8_t(std::clamp<int16_t>(v, 0, 255));
}

void row_scalar(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int from,
                int width) {
    for (int x = from; x < width; ++x) {
        const int16_t yy = high_half(int16_t(std::max(y[x] - 16, 0) * 8), k_y);
        const int16_t u = int16_t((cb[x / 2] - 128) * 8);
        const int16_t v = int16_t((cr[x / 2] - 128) * 8);
        uint8_t* p = out + 3 * x;
        p[0] = sat8(sat16(yy + high_half(u, k_ub)));
        p[1] = sat8(sat16(sat16(yy - high_half(u, k_ug)) - high_half(v, k_vg)));
        p[2] = sat8(sat16(yy + high_half(v, k_vr)));
    }
}

// ---- portable full-range path ----

struct portable_tables {
    std::array<int32_t, 256> cr_r, cb_b, cr_g, cb_g;
};

const portable_tables& tables() {
    static const portable_tables t = [] {
        portable_tables r{};
        for (int i = 0; i < 256; ++i) {
            const int c = i - 128;
            r.cr_r[i] = (91881 * c + 32768) >> 16;
            r.cb_b[i] = (116130 * c + 32768) >> 16;
            r.cr_g[i] = -46802 * c;
            r.cb_g[i] = -22554 * c + 32768;  // carries the rounding of the green sum
        }
        return r;
    }();
    return t;
}

inline uint8_t clamp8(int32_t v) {
    return uint8_t(std::clamp(v, 0, 255));
}

void row_portable(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int from,
                  int width) {
    const portable_tables& t = tables();
    for (int x = from; x < width; ++x) {
        const int yy = y[x], u = cb[x / 2], v = cr[x / 2];
        uint8_t* p = out + 3 * x;
        p[0] = clamp8(yy + t.cb_b[u]);
        p[1] = clamp8(yy + ((t.cb_g[u] + t.cr_g[v]) >> 16));
        p[2] = clamp8(yy + t.cr_r[v]);
    }
}

#ifdef ZEB_SIMD_X86

// ---- SSE2: 16 pixels per step ----

// Four B,G,R,0 pixels -> their 12 bytes B,G,R packed at the bottom of the register.
inline __m128i pack_bgr0(__m128i p) {
    const __m128i low3 = _mm_set1_epi64x(0x0000000000FFFFFFll);
    const __m128i next3 = _mm_set1_epi64x(0x0000FFFFFF000000ll);
    const __m128i q =
        _mm_or_si128(_mm_and_si128(p, low3), _mm_and_si128(_mm_srli_epi64(p, 8), next3));
    return _mm_or_si128(_mm_move_epi64(q), _mm_slli_si128(_mm_srli_si128(q, 8), 6));
}

// 16 pixels of B, G, R (one byte each) -> 48 interleaved bytes.
inline void store_bgr_sse2(uint8_t* out, __m128i b, __m128i g, __m128i r) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bg_lo = _mm_unpacklo_epi8(b, g), bg_hi = _mm_unpackhi_epi8(b, g);
    const __m128i r_lo = _mm_unpacklo_epi8(r, zero), r_hi = _mm_unpackhi_epi8(r, zero);
    const __m128i q0 = pack_bgr0(_mm_unpacklo_epi16(bg_lo, r_lo));
    const __m128i q1 = pack_bgr0(_mm_unpackhi_epi16(bg_lo, r_lo));
    const __m128i q2 = pack_bgr0(_mm_unpacklo_epi16(bg_hi, r_hi));
    const __m128i q3 = pack_bgr0(_mm_unpackhi_epi16(bg_hi, r_hi));
    auto* o = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(o, _mm_or_si128(q0, _mm_slli_si128(q1, 12)));
    _mm_storeu_si128(o + 1, _mm_or_si128(_mm_srli_si128(q1, 4), _mm_slli_si128(q2, 8)));
    _mm_storeu_si128(o + 2, _mm_or_si128(_mm_srli_si128(q2, 8), _mm_slli_si128(q3, 4)));
}

// Eight chroma bytes -> (C - 128) * 8 as int16.
inline __m128i chroma8_sse2(const uint8_t* c) {
    const __m128i raw = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c)),
                                          _mm_setzero_si128());
    return _mm_slli_epi16(_mm_sub_epi16(raw, _mm_set1_epi16(128)), 3);
}

void row_sse2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int from,
              int width) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i fy = _mm_set1_epi16(k_y), fvr = _mm_set1_epi16(k_vr);
    const __m128i fug = _mm_set1_epi16(k_ug), fvg = _mm_set1_epi16(k_vg);
    const __m128i fub = _mm_set1_epi16(k_ub);
    int x = from;
    for (; x + 16 <= width; x += 16) {
        const __m128i yv = _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x)),
                                         _mm_set1_epi8(16));
        const __m128i y0 = _mm_mulhi_epi16(_mm_slli_epi16(_mm_unpacklo_epi8(yv, zero), 3), fy);
        const __m128i y1 = _mm_mulhi_epi16(_mm_slli_epi16(_mm_unpackhi_epi8(yv, zero), 3), fy);
        const __m128i u = chroma8_sse2(cb + x / 2), v = chroma8_sse2(cr + x / 2);
        const __m128i ub = _mm_mulhi_epi16(u, fub), ug = _mm_mulhi_epi16(u, fug);
        const __m128i vg = _mm_mulhi_epi16(v, fvg), vr = _mm_mulhi_epi16(v, fvr);
        // Each chroma term serves two neighbouring pixels.
        const __m128i ub0 = _mm_unpacklo_epi16(ub, ub), ub1 = _mm_unpackhi_epi16(ub, ub);
        const __m128i ug0 = _mm_unpacklo_epi16(ug, ug), ug1 = _mm_unpackhi_epi16(ug, ug);
        const __m128i vg0 = _mm_unpacklo_epi16(vg, vg), vg1 = _mm_unpackhi_epi16(vg, vg);
        const __m128i vr0 = _mm_unpacklo_epi16(vr, vr), vr1 = _mm_unpackhi_epi16(vr, vr);
        const __m128i b = _mm_packus_epi16(_mm_adds_epi16(y0, ub0), _mm_adds_epi16(y1, ub1));
        const __m128i g = _mm_packus_epi16(_mm_subs_epi16(_mm_subs_epi16(y0, ug0), vg0),
                                           _mm_subs_epi16(_mm_subs_epi16(y1, ug1), vg1));
        const __m128i r = _mm_packus_epi16(_mm_adds_epi16(y0, vr0), _mm_adds_epi16(y1, vr1));
        store_bgr_sse2(out + 3 * x, b, g, r);
    }
    row_scalar(y, cb, cr, out, x, width);
}

// ---- AVX2: 32 pixels per step ----

// pshufb masks that spread 16 pixels of one channel over the three 16-byte output blocks;
// [block][channel], repeated in both 128-bit lanes.
struct spread_masks {
    alignas(32) uint8_t m[3][3][32];
};

constexpr spread_masks make_spread_masks() {
    spread_masks s{};
    for (int block = 0; block < 3; ++block)
        for (int ch = 0; ch < 3; ++ch)
            for (int i = 0; i < 32; ++i) {
                const int k = block * 16 + i % 16;
                s.m[block][ch][i] = k % 3 == ch ? uint8_t(k / 3) : uint8_t(0x80);
            }
    return s;
}

constexpr spread_masks k_spread = make_spread_masks();

__attribute__((target("avx2"))) inline __m256i mask_avx2(int block, int ch) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(k_spread.m[block][ch]));
}

// b, g, r hold pixels 0..15 in their low lane and 16..31 in the high lane -> 96 bytes.
__attribute__((target("avx2"))) inline void store_bgr_avx2(uint8_t* out, __m256i b, __m256i g,
                                                           __m256i r) {
    __m256i o[3];
    for (int k = 0; k < 3; ++k)
        o[k] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(b, mask_avx2(k, 0)),
                                               _mm256_shuffle_epi8(g, mask_avx2(k, 1))),
                               _mm256_shuffle_epi8(r, mask_avx2(k, 2)));
    auto* w = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(w, _mm256_permute2x128_si256(o[0], o[1], 0x20));
    _mm256_storeu_si256(w + 1, _mm256_permute2x128_si256(o[2], o[0], 0x30));
    _mm256_storeu_si256(w + 2, _mm256_permute2x128_si256(o[1], o[2], 0x31));
}

// Sixteen chroma bytes -> (C - 128) * 8 as int16.
__attribute__((target("avx2"))) inline __m256i chroma16_avx2(const uint8_t* c) {
    const __m256i raw = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c)));
    return _mm256_slli_epi16(_mm256_sub_epi16(raw, _mm256_set1_epi16(128)), 3);
}

// Sixteen luma bytes -> hi(max(Y - 16, 0) * 8, 9576).
__attribute__((target("avx2"))) inline __m256i luma16_avx2(const uint8_t* y) {
    const __m128i raw =
        _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)), _mm_set1_epi8(16));
    return _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_cvtepu8_epi16(raw), 3),
                              _mm256_set1_epi16(k_y));
}

// A chroma term for 16 chroma samples, ordered so that the unpacks below give pixel order.
__attribute__((target("avx2"))) inline __m256i term_avx2(__m256i c, int16_t factor) {
    return _mm256_permute4x64_epi64(_mm256_mulhi_epi16(c, _mm256_set1_epi16(factor)), 0xD8);
}

// Two 16-pixel halves of int16 values -> 32 saturated bytes, low lane pixels 0..15.
__attribute__((target("avx2"))) inline __m256i pack_avx2(__m256i a, __m256i b) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
}

__attribute__((target("avx2"))) inline __m256i lo(__m256i t) {
    return _mm256_unpacklo_epi16(t, t);
}
__attribute__((target("avx2"))) inline __m256i hi(__m256i t) {
    return _mm256_unpackhi_epi16(t, t);
}

__attribute__((target("avx2"))) void row_avx2(const uint8_t* y, const uint8_t* cb,
                                              const uint8_t* cr, uint8_t* out, int from,
                                              int width) {
    int x = from;
    for (; x + 32 <= width; x += 32) {
        const __m256i y0 = luma16_avx2(y + x), y1 = luma16_avx2(y + x + 16);
        const __m256i u = chroma16_avx2(cb + x / 2), v = chroma16_avx2(cr + x / 2);
        const __m256i ub = term_avx2(u, k_ub), ug = term_avx2(u, k_ug);
        const __m256i vg = term_avx2(v, k_vg), vr = term_avx2(v, k_vr);
        // lo: terms of pixels 0..15, hi: 16..31, each serving two pixels.
        const __m256i b = pack_avx2(_mm256_adds_epi16(y0, lo(ub)), _mm256_adds_epi16(y1, hi(ub)));
        const __m256i g = pack_avx2(_mm256_subs_epi16(_mm256_subs_epi16(y0, lo(ug)), lo(vg)),
                                    _mm256_subs_epi16(_mm256_subs_epi16(y1, hi(ug)), hi(vg)));
        const __m256i r = pack_avx2(_mm256_adds_epi16(y0, lo(vr)), _mm256_adds_epi16(y1, hi(vr)));
        store_bgr_avx2(out + 3 * x, b, g, r);
    }
    row_sse2(y, cb, cr, out, x, width);
}

#endif  // ZEB_SIMD_X86

row_fn kernel_row(fixed_point_kernel kernel) {
#ifdef ZEB_SIMD_X86
    if (kernel == fixed_point_kernel::avx2)
        return row_avx2;
    if (kernel == fixed_point_kernel::sse2)
        return row_sse2;
#endif
    (void)kernel;
    return row_scalar;
}

}  // namespace

CColorConverter::CColorConverter() : m_kernel(best_kernel()) {
    (void)tables();
}

CColorConverter::~CColorConverter() = default;

bool CColorConverter::kernel_available(fixed_point_kernel kernel) {
    switch (kernel) {
        case fixed_point_kernel::scalar:
            return true;
#ifdef ZEB_SIMD_X86
        case fixed_point_kernel::sse2:
            return features().sse2;
        case fixed_point_kernel::avx2:
            return features().avx2;
#endif
        default:
            return false;
    }
}

fixed_point_kernel CColorConverter::best_kernel() {
    if (kernel_available(fixed_point_kernel::avx2))
        return fixed_point_kernel::avx2;
    if (kernel_available(fixed_point_kernel::sse2))
        return fixed_point_kernel::sse2;
    return fixed_point_kernel::scalar;
}

bool CColorConverter::set_kernel(fixed_point_kernel kernel) {
    if (!kernel_available(kernel))
        return false;
    m_kernel = kernel;
    return true;
}

bool CColorConverter::allocate(int width, int height) {
    release();
    if (width <= 0 || height <= 0 || width > k_max_dimension || height > k_max_dimension)
        return false;
    const int64_t pixels = int64_t(width) * height;
    if (!m_output.allocate(size_t(pixels) * 4, 40))
        return false;
    m_capacity_pixels = pixels;
    return true;
}

void CColorConverter::release() {
    m_output.release();
    m_capacity_pixels = 0;
}

void CColorConverter::convert(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int y_stride,
                              int c_stride, int width, int height, uint8_t** out) {
    if (!out)
        return;
    *out = nullptr;
    if (c_stride == 0)
        c_stride = y_stride / 2;
    const int rows = std::abs(height);
    if (!y || !cb || !cr || width <= 0 || width > k_max_dimension || rows == 0 ||
        rows > k_max_dimension || y_stride < width || c_stride < (width + 1) / 2)
        return;
    if (int64_t(width) * rows > m_capacity_pixels && !allocate(width, rows))
        return;
    *out = m_output.data();
    const bool portable = m_path == conversion_path::portable;
    if (portable && height < 0)
        return;
    const row_fn row = portable ? row_portable : kernel_row(m_kernel);
    const size_t row_bytes = size_t(width) * 3;
    for (int i = 0; i < rows; ++i) {
        const int target = height > 0 ? rows - 1 - i : i;  // positive height: bottom-up
        const ptrdiff_t c_offset = ptrdiff_t(i / 2) * c_stride;
        row(y + ptrdiff_t(i) * y_stride, cb + c_offset, cr + c_offset,
            m_output.data() + row_bytes * size_t(target), 0, width);
    }
}

}  // namespace zeb
