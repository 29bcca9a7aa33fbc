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

// One chroma row and the one or two luma rows it serves (y[1] and out[1] are null for the last
// row of an odd height). Converting both rows together computes the chroma terms once.
struct row_pair {
    const uint8_t* y[2];
    const uint8_t* cb;
    const uint8_t* cr;
    uint8_t* out[2];
};
using pair_fn = void (*)(const row_pair& rows, int width);

template <row_fn Row>
void each_row(const row_pair& p, int width) {
    for (int k = 0; k < 2; ++k)
        if (p.y[k])
            Row(p.y[k], p.cb, p.cr, p.out[k], 0, width);
}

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
    for (int x = from; x < width; x += 2) {
        // The chroma terms of one sample serve the two pixels of its pair.
        const int16_t u = int16_t((cb[x / 2] - 128) * 8);
        const int16_t v = int16_t((cr[x / 2] - 128) * 8);
        const int16_t tb = high_half(u, k_ub), tgu = high_half(u, k_ug);
        const int16_t tgv = high_half(v, k_vg), tr = high_half(v, k_vr);
        const int end = std::min(x + 2, width);
        for (int i = x; i < end; ++i) {
            const int16_t yy = high_half(int16_t(std::max(y[i] - 16, 0) * 8), k_y);
            uint8_t* p = out + 3 * i;
            p[0] = sat8(sat16(yy + tb));
            p[1] = sat8(sat16(sat16(yy - tgu) - tgv));
            p[2] = sat8(sat16(yy + tr));
        }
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

// Interleaving 16 pixels of B, G, R into three 16-byte blocks. Byte i of block j is channel
// (i + j) % 3 of pixel (16 j + i) / 3 (16 = 1 mod 3). So each position i takes channel c in
// exactly one block, and one shuffle per channel serves all three blocks: spread[c] places at
// position i the pixel that block (c - i) mod 3 needs there. pick[j] then chooses, per byte of
// block j, between the spread B (neither mask), G (mask 0) and R (mask 1). Both 128-bit lanes
// use the same pattern.
struct interleave_masks {
    alignas(32) uint8_t spread[3][32];
    alignas(32) uint8_t pick[3][2][32];
};

constexpr interleave_masks make_interleave_masks() {
    interleave_masks m{};
    for (int i = 0; i < 32; ++i) {
        const int pos = i % 16;
        for (int c = 0; c < 3; ++c) {
            const int block = ((c - pos) % 3 + 3) % 3;
            m.spread[c][i] = uint8_t((16 * block + pos) / 3);
        }
        for (int block = 0; block < 3; ++block) {
            const int channel = (pos + block) % 3;
            m.pick[block][0][i] = channel == 1 ? 0xFF : 0;
            m.pick[block][1][i] = channel == 2 ? 0xFF : 0;
        }
    }
    return m;
}

constexpr interleave_masks k_interleave = make_interleave_masks();

__attribute__((target("avx2"))) inline __m256i load_mask(const uint8_t* m) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(m));
}

// b, g, r hold pixels 0..15 in their low lane and 16..31 in the high lane -> 96 bytes.
__attribute__((target("avx2"))) inline void store_bgr_avx2(uint8_t* out, __m256i b, __m256i g,
                                                           __m256i r) {
    const __m256i sb = _mm256_shuffle_epi8(b, load_mask(k_interleave.spread[0]));
    const __m256i sg = _mm256_shuffle_epi8(g, load_mask(k_interleave.spread[1]));
    const __m256i sr = _mm256_shuffle_epi8(r, load_mask(k_interleave.spread[2]));
    __m256i o[3];
    for (int j = 0; j < 3; ++j)
        o[j] = _mm256_blendv_epi8(_mm256_blendv_epi8(sb, sg, load_mask(k_interleave.pick[j][0])),
                                  sr, load_mask(k_interleave.pick[j][1]));
    auto* w = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(w, _mm256_permute2x128_si256(o[0], o[1], 0x20));
    _mm256_storeu_si256(w + 1, _mm256_permute2x128_si256(o[2], o[0], 0x30));
    _mm256_storeu_si256(w + 2, _mm256_permute2x128_si256(o[1], o[2], 0x31));
}

// Constants as memory operands: set1 inside the loop would be rebuilt on every step.
struct alignas(32) splat {
    int16_t v[16];
};
constexpr splat splat16(int16_t x) {
    splat s{};
    for (auto& e : s.v)
        e = x;
    return s;
}
constexpr splat k_avx_y = splat16(k_y), k_avx_ub = splat16(k_ub), k_avx_ug = splat16(k_ug),
                k_avx_vg = splat16(k_vg), k_avx_vr = splat16(k_vr), k_avx_128 = splat16(128),
                k_avx_16 = splat16(0x1010);  // 16 in every byte

__attribute__((target("avx2"))) inline __m256i load_splat(const splat& s) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(s.v));
}

// Sixteen chroma bytes -> (C - 128) * 8 as int16, samples 0..7 in the low lane.
__attribute__((target("avx2"))) inline __m256i chroma16_avx2(const uint8_t* c) {
    const __m256i raw = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c)));
    return _mm256_slli_epi16(_mm256_sub_epi16(raw, load_splat(k_avx_128)), 3);
}

__attribute__((target("avx2"))) inline __m256i term_avx2(__m256i c, const splat& factor) {
    return _mm256_mulhi_epi16(c, load_splat(factor));
}

// Within each lane: each of the lower (dup_lo) or upper (dup_hi) four chroma terms twice, one
// for each pixel of its pair.
__attribute__((target("avx2"))) inline __m256i dup_lo(__m256i t) {
    return _mm256_unpacklo_epi16(t, t);
}
__attribute__((target("avx2"))) inline __m256i dup_hi(__m256i t) {
    return _mm256_unpackhi_epi16(t, t);
}

// The chroma terms of 32 pixels, each term twice (one for each pixel of its pair). `lo` goes
// with pixels 0..7 | 16..23, `hi` with 8..15 | 24..31 (see luma_avx2). Green takes the sum of
// its two terms: no intermediate value of the formula comes near the 16-bit limits, so
// Y1 - (gu + gv) equals (Y1 - gu) - gv exactly.
struct chroma_terms {
    __m256i b_lo, b_hi, g_lo, g_hi, r_lo, r_hi;
};

__attribute__((target("avx2"))) inline chroma_terms chroma_avx2(const uint8_t* cb,
                                                                const uint8_t* cr) {
    const __m256i u = chroma16_avx2(cb), v = chroma16_avx2(cr);
    const __m256i ub = term_avx2(u, k_avx_ub), vr = term_avx2(v, k_avx_vr);
    const __m256i g = _mm256_adds_epi16(term_avx2(u, k_avx_ug), term_avx2(v, k_avx_vg));
    return {dup_lo(ub), dup_hi(ub), dup_lo(g), dup_hi(g), dup_lo(vr), dup_hi(vr)};
}

// 32 luma bytes -> hi(max(Y - 16, 0) * 8, 9576) as int16. The lane-wise unpacks leave pixels
// 0..7 | 16..23 in `a` and 8..15 | 24..31 in `b`; the lane-wise pack of the results then brings
// pixels 0..15 into the low lane and 16..31 into the high lane, as store_bgr_avx2 takes them.
__attribute__((target("avx2"))) inline void luma_avx2(const uint8_t* y, __m256i& a, __m256i& b) {
    const __m256i zero = _mm256_setzero_si256(), fy = load_splat(k_avx_y);
    const __m256i yv = _mm256_subs_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y)),
                                        load_splat(k_avx_16));
    a = _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_unpacklo_epi8(yv, zero), 3), fy);
    b = _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_unpackhi_epi8(yv, zero), 3), fy);
}

__attribute__((target("avx2"))) inline void pixels32_avx2(const uint8_t* y, const chroma_terms& t,
                                                          uint8_t* out) {
    __m256i a, b;
    luma_avx2(y, a, b);
    store_bgr_avx2(out,
                   _mm256_packus_epi16(_mm256_adds_epi16(a, t.b_lo), _mm256_adds_epi16(b, t.b_hi)),
                   _mm256_packus_epi16(_mm256_subs_epi16(a, t.g_lo), _mm256_subs_epi16(b, t.g_hi)),
                   _mm256_packus_epi16(_mm256_adds_epi16(a, t.r_lo), _mm256_adds_epi16(b, t.r_hi)));
}

// 32 pixels of both rows per step; the rest of each row with the SSE2 kernel.
__attribute__((target("avx2"))) void rows_avx2(const row_pair& p, int width) {
    // Local copies: the stores could otherwise alias the row description.
    const uint8_t *const y0 = p.y[0], *const y1 = p.y[1], *const cb = p.cb, *const cr = p.cr;
    uint8_t *const out0 = p.out[0], *const out1 = p.out[1];
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const chroma_terms t = chroma_avx2(cb + x / 2, cr + x / 2);
        pixels32_avx2(y0 + x, t, out0 + 3 * x);
        if (y1)
            pixels32_avx2(y1 + x, t, out1 + 3 * x);
    }
    row_sse2(y0, cb, cr, out0, x, width);
    if (y1)
        row_sse2(y1, cb, cr, out1, x, width);
}

#endif  // ZEB_SIMD_X86

pair_fn kernel_rows(fixed_point_kernel kernel) {
#ifdef ZEB_SIMD_X86
    if (kernel == fixed_point_kernel::avx2)
        return rows_avx2;
    if (kernel == fixed_point_kernel::sse2)
        return each_row<row_sse2>;
#endif
    (void)kernel;
    return each_row<row_scalar>;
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
    const pair_fn convert_rows = portable ? each_row<row_portable> : kernel_rows(m_kernel);
    const size_t row_bytes = size_t(width) * 3;
    auto output_row = [&](int i) {
        const int target = height > 0 ? rows - 1 - i : i;  // positive height: bottom-up
        return m_output.data() + row_bytes * size_t(target);
    };
    for (int i = 0; i < rows; i += 2) {
        const ptrdiff_t c_offset = ptrdiff_t(i / 2) * c_stride;
        const bool second = i + 1 < rows;
        const row_pair p{
            {y + ptrdiff_t(i) * y_stride, second ? y + ptrdiff_t(i + 1) * y_stride : nullptr},
            cb + c_offset,
            cr + c_offset,
            {output_row(i), second ? output_row(i + 1) : nullptr}};
        convert_rows(p, width);
    }
}

}  // namespace zeb
