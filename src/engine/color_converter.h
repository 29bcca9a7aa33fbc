#pragma once
// YUV 4:2:0 to 24-bit BGR (3 bytes per pixel: blue, green, red; rows packed at 3 x width).
//
// Two conversions:
// - fixed_point (the default on every machine): BT.601 limited range in 16-bit fixed point,
//   computed by SSE2 or AVX2 code where the processor has it and by plain code of exactly the
//   same arithmetic elsewhere, so every machine produces the same bytes. Per sample:
//     y = max(Y - 16, 0) * 8,  u = (Cb - 128) * 8,  v = (Cr - 128) * 8      (int16)
//     hi(a, f) = (a * f) >> 16   (32-bit product, arithmetic shift: the high half, floor)
//     Y1 = hi(y, 9576)
//     R = Y1 + hi(v, 13123)
//     G = (Y1 - hi(u, 3218)) - hi(v, 6686)
//     B = Y1 + hi(u, 16591)
//   Adds and subtracts saturate at 16 bits; no value ever comes near that range, so a kernel
//   may also form G as Y1 - (hi(u, 3218) + hi(v, 6686)) with the same result. The factors are
//   over 8192, and the scale by 8 before the high-half product makes the result come out in
//   output units, so there is no final shift: each value is packed to 0..255 with saturation.
//   Positive heights give bottom-up output (first output row = bottom picture row), negative
//   heights top-down.
// - portable: the full-range JFIF conversion with 16-bit tables, rounding to nearest; positive
//   heights only (a negative height converts nothing). Kept for tests and comparison.
//
// Thread contract: an instance is used by one thread at a time (the video window's lock).

#include <cstdint>

#include "engine/aligned_buffer.h"
#include "engine/mmx_support.h"

namespace zeb {

enum class conversion_path { fixed_point, portable };

// The code that runs the fixed-point conversion. All give identical bytes.
enum class fixed_point_kernel { scalar, sse2, avx2 };

class CColorConverter : public CMMXSupport {
  public:
    CColorConverter();
    CColorConverter(const CColorConverter&) = delete;
    CColorConverter& operator=(const CColorConverter&) = delete;
    ~CColorConverter() override;

    // Replaces any earlier output buffer with a zero-filled one of width x height x 4 + 40
    // bytes, aligned to 16. False (and empty) for sizes out of range or when memory runs out.
    bool allocate(int width, int height);
    void release();
    bool empty() const { return m_output.empty(); }

    // Converts the picture into the output buffer and sets *out to it. c_stride 0 means half of
    // y_stride; both paths read chroma with the line size given (decoders may pad the chroma
    // planes differently from half the luma line). A buffer that is missing or too small for the
    // picture is allocated first. Invalid arguments (null planes, sizes out of range, strides
    // shorter than a row) convert nothing and set *out to null. The portable path leaves the buffer
    // unchanged for a negative height (and still hands it out).
    void convert(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int y_stride, int c_stride,
                 int width, int height, uint8_t** out);

    conversion_path path() const { return m_path; }
    void set_path(conversion_path path) { m_path = path; }

    fixed_point_kernel kernel() const { return m_kernel; }
    // False (kernel unchanged) when this processor cannot run the requested kernel.
    bool set_kernel(fixed_point_kernel kernel);
    static bool kernel_available(fixed_point_kernel kernel);
    // The fastest kernel this processor runs; the default of every converter.
    static fixed_point_kernel best_kernel();

    static constexpr int k_max_dimension = 16384;

  private:
    aligned_buffer m_output;
    int64_t m_capacity_pixels = 0;  // width x height the output buffer was allocated for
    conversion_path m_path = conversion_path::fixed_point;
    fixed_point_kernel m_kernel = fixed_point_kernel::scalar;
};

}  // namespace zeb
