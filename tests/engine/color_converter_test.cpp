/*
 * Checks the YUV 4:2:0 to three-byte BGR converter against slow per-pixel formulas written out
 * here, one for the fixed-point path and one for the portable path. A test fills a picture, sends
 * it through both the converter and the reference image builder, and compares the two results byte
 * for byte. Fixed-point comparisons are repeated for each kernel the processor can run, so scalar,
 * SSE2 and AVX2 code must agree exactly. Further tests pin down row order, stride rules, the
 * output buffer's life, refused arguments and processor detection.
 */
#include "engine/color_converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zeb {
namespace {

// A YUV 4:2:0 picture with padded rows, as a decoder hands them out.
struct yuv_picture {
    int width, height, y_stride, c_stride;
    std::vector<uint8_t> y, cb, cr;

    // Chroma sizes round up so that an odd last column or row still has a sample: a 7x3 picture
    // gets chroma rows of 4 bytes and 2 such rows. The pads are extra bytes per row, added after
    // that rounding.
    yuv_picture(int w, int h, int y_pad = 0, int c_pad = 0)
        : width(w), height(h), y_stride(w + y_pad), c_stride((w + 1) / 2 + c_pad) {
        y.resize(size_t(y_stride) * h);
        cb.resize(size_t(c_stride) * ((h + 1) / 2));
        cr.resize(cb.size());
    }
    // Padding bytes get noise as well, so a kernel that takes them for pixels produces a mismatch.
    // The same seed gives the same picture on each run.
    void fill_random(uint32_t seed) {
        std::mt19937 rng(seed);
        for (auto* plane : {&y, &cb, &cr})
            for (auto& b : *plane)
                b = uint8_t(rng());
    }
    void fill(uint8_t yv, uint8_t cbv, uint8_t crv) {
        std::fill(y.begin(), y.end(), yv);
        std::fill(cb.begin(), cb.end(), cbv);
        std::fill(cr.begin(), cr.end(), crv);
    }
    uint8_t Y(int x, int r) const { return y[size_t(r) * y_stride + x]; }
    // One chroma sample serves a 2x2 block of pixels, hence both halvings: pixels (4,2) and (5,3)
    // read the same byte. The arguments are column first, then row.
    uint8_t Cb(int x, int r) const { return cb[size_t(r / 2) * c_stride + x / 2]; }
    uint8_t Cr(int x, int r) const { return cr[size_t(r / 2) * c_stride + x / 2]; }
};

// Straightforward reading of the fixed-point formula: 16-bit operands scaled by 8, the high
// 16 bits of each 32-bit product, no final shift, results limited to 0..255.
int mul_high(int a, int factor) {
    // The shift rounds toward minus infinity, so equal distances from neutral chroma are not
    // symmetric: 8 * 16591 gives 2, but -8 * 16591 gives -3. Rounding to nearest or toward zero
    // here would break the byte-exact comparison.
    const int32_t product = int32_t(int16_t(a)) * int32_t(int16_t(factor));
    return int16_t(product >> 16);
}
uint8_t to_byte(int v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

void reference_fixed_pixel(int Y, int Cb, int Cr, uint8_t bgr[3]) {
    // Luma below 16 is clamped to zero before scaling, so Y = 0 and Y = 16 give the same luma. The
    // largest operand is (255 - 16) * 8 = 1912, well within 16 bits.
    const int y8 = (Y > 16 ? Y - 16 : 0) * 8;
    const int u8 = (Cb - 128) * 8;
    const int v8 = (Cr - 128) * 8;
    const int luma = mul_high(y8, 9576);
    bgr[0] = to_byte(luma + mul_high(u8, 16591));
    // Each product is cut to its high half before the subtraction. Adding the two products first
    // and shifting once could differ by one from this result.
    bgr[1] = to_byte(luma - mul_high(u8, 3218) - mul_high(v8, 6686));
    bgr[2] = to_byte(luma + mul_high(v8, 13123));
}

// Luma is used as it is, with no offset or stretch, so Y = 16 stays 16 on neutral chroma. Adding
// 32768 before the shift rounds to nearest, and green sums both chroma terms before its single
// rounding, unlike the fixed-point formula.
void reference_portable_pixel(int Y, int Cb, int Cr, uint8_t bgr[3]) {
    bgr[0] = to_byte(Y + ((116130 * (Cb - 128) + 32768) >> 16));
    bgr[1] = to_byte(Y + ((-22554 * (Cb - 128) - 46802 * (Cr - 128) + 32768) >> 16));
    bgr[2] = to_byte(Y + ((91881 * (Cr - 128) + 32768) >> 16));
}

// The expected output: rows packed at 3 x width, bottom-up for a positive height.
std::vector<uint8_t> reference_image(const yuv_picture& p, bool bottom_up, bool portable) {
    std::vector<uint8_t> out(size_t(p.width) * p.height * 3);
    for (int r = 0; r < p.height; ++r) {
        // With four rows, source row 0 lands in output row 3 when the image is bottom-up.
        const int target = bottom_up ? p.height - 1 - r : r;
        for (int x = 0; x < p.width; ++x) {
            uint8_t* px = &out[(size_t(target) * p.width + x) * 3];
            if (portable)
                reference_portable_pixel(p.Y(x, r), p.Cb(x, r), p.Cr(x, r), px);
            else
                reference_fixed_pixel(p.Y(x, r), p.Cb(x, r), p.Cr(x, r), px);
        }
    }
    return out;
}

std::vector<uint8_t> run(CColorConverter& c, const yuv_picture& p, int height_sign = 1,
                         int c_stride = -1) {
    // A c_stride of -1 selects the picture's own stride; 0 is passed on unchanged because the
    // converter gives it a meaning of its own. The pixels are copied out, so the result no longer
    // depends on the converter's buffer. A null output becomes an empty vector, which fails the
    // comparison with a reference instead of crashing.
    uint8_t* out = nullptr;
    c.convert(p.y.data(), p.cb.data(), p.cr.data(), p.y_stride,
              c_stride < 0 ? p.c_stride : c_stride, p.width, p.height * height_sign, &out);
    if (!out)
        return {};
    return std::vector<uint8_t>(out, out + size_t(p.width) * p.height * 3);
}

// Kernels the processor lacks are left out, so the tests looping over this list still pass on a
// machine without AVX2, with fewer kernels covered.
std::vector<fixed_point_kernel> kernels_here() {
    std::vector<fixed_point_kernel> k;
    for (auto kernel :
         {fixed_point_kernel::scalar, fixed_point_kernel::sse2, fixed_point_kernel::avx2})
        if (CColorConverter::kernel_available(kernel))
            k.push_back(kernel);
    return k;
}

const char* name(fixed_point_kernel k) {
    return k == fixed_point_kernel::avx2   ? "avx2"
           : k == fixed_point_kernel::sse2 ? "sse2"
                                           : "scalar";
}

TEST(ColorConverter, everyKernelMatchesTheFixedPointReferenceByteForByte) {
    struct size_case {
        int width, height, y_pad, c_pad;
    };
    // The widths fall on and around 16 and 32, the byte widths of SSE2 and AVX2 registers, so
    // leftover pixels at the end of a row are exercised too. Odd sizes down to 1x1 test chroma
    // samples shared by fewer than four pixels.
    const size_case sizes[] = {{2, 2, 0, 0},      {1, 1, 3, 1},      {7, 3, 0, 0},
                               {16, 4, 16, 8},    {17, 5, 1, 0},     {31, 7, 0, 3},
                               {32, 2, 0, 0},     {33, 3, 7, 5},     {45, 9, 3, 1},
                               {100, 37, 28, 14}, {640, 48, 64, 32}, {1278, 6, 2, 1}};
    for (auto kernel : kernels_here()) {
        CColorConverter c;
        ASSERT_TRUE(c.set_kernel(kernel));
        // The seed restarts for each kernel, so all of them convert the same series of pictures.
        uint32_t seed = 1;
        for (const auto& s : sizes) {
            yuv_picture p(s.width, s.height, s.y_pad, s.c_pad);
            p.fill_random(seed++);
            for (int sign : {1, -1}) {
                EXPECT_EQ(run(c, p, sign), reference_image(p, sign > 0, false))
                    << name(kernel) << " " << s.width << "x" << s.height << " sign " << sign;
            }
        }
    }
}

TEST(ColorConverter, extremeSamplesSaturateLikeTheReference) {
    // Every combination of the extreme and middle values of Y, Cb and Cr in one picture.
    const uint8_t values[] = {0, 15, 16, 17, 127, 128, 129, 235, 240, 255};
    // Ten values for each of three components make 1000 combinations. Each takes a 2x2 block, the
    // smallest area with a chroma sample of its own, which gives a picture 2000 wide and 2 high
    // with a single chroma row.
    yuv_picture p(2 * 10 * 10 * 10, 2);
    int x = 0;
    for (uint8_t yv : values)
        for (uint8_t u : values)
            for (uint8_t v : values) {
                for (int r = 0; r < 2; ++r)
                    p.y[size_t(r) * p.y_stride + x] = p.y[size_t(r) * p.y_stride + x + 1] = yv;
                p.cb[size_t(x / 2)] = u;
                p.cr[size_t(x / 2)] = v;
                x += 2;
            }
    for (auto kernel : kernels_here()) {
        CColorConverter c;
        ASSERT_TRUE(c.set_kernel(kernel));
        // Results run far past a byte before limiting: Y = 255 with Cb = 255 gives blue 279 + 257
        // = 536, which must become 255 and not wrap to 24.
        EXPECT_EQ(run(c, p), reference_image(p, true, false)) << name(kernel);
    }
    CColorConverter portable;
    portable.set_path(conversion_path::portable);
    EXPECT_EQ(run(portable, p), reference_image(p, true, true));
}

// Video white is Y = 235. The fixed-point path stretches it: (235 - 16) * 8 * 9576 >> 16 is 255.
// The portable path leaves it at 235. A new converter must start on the fixed-point path with the
// best kernel.
TEST(ColorConverter, whiteIsFullOnFixedPointAndStudioLevelOnPortable) {
    yuv_picture p(2, 2);
    p.fill(235, 128, 128);
    CColorConverter c;
    EXPECT_EQ(c.path(), conversion_path::fixed_point);
    EXPECT_EQ(c.kernel(), CColorConverter::best_kernel());
    EXPECT_EQ(run(c, p), std::vector<uint8_t>(12, 255));
    c.set_path(conversion_path::portable);
    EXPECT_EQ(run(c, p), std::vector<uint8_t>(12, 235));
}

TEST(ColorConverter, positiveHeightIsBottomUpNegativeTopDown) {
    // Four rows of grey levels 16, 80, 144, 208; neutral chroma keeps the three bytes equal.
    yuv_picture p(20, 4);
    p.fill(0, 128, 128);
    for (int r = 0; r < 4; ++r)
        std::fill_n(p.y.begin() + r * p.y_stride, p.width, uint8_t(16 + 64 * r));
    auto first_byte_of_rows = [&](const std::vector<uint8_t>& img) {
        std::vector<int> v;
        for (int r = 0; r < 4; ++r)
            v.push_back(img.at(size_t(r) * p.width * 3));
        return v;
    };
    CColorConverter c;
    // The levels follow from the fixed-point luma term: Y = 80 gives 64 * 8 * 9576 >> 16 = 74, and
    // Y = 16 gives 0.
    EXPECT_EQ(first_byte_of_rows(run(c, p, 1)), (std::vector<int>{224, 149, 74, 0}));
    EXPECT_EQ(first_byte_of_rows(run(c, p, -1)), (std::vector<int>{0, 74, 149, 224}));

    c.set_path(conversion_path::portable);
    EXPECT_EQ(first_byte_of_rows(run(c, p, 1)), (std::vector<int>{208, 144, 80, 16}));
    // The portable path converts nothing for a negative height: the buffer keeps its contents.
    CColorConverter fresh;
    fresh.set_path(conversion_path::portable);
    // Allocating the right size beforehand gives the conversion a buffer of known zeros, so any
    // pixel written would show.
    ASSERT_TRUE(fresh.allocate(20, 4));
    EXPECT_EQ(run(fresh, p, -1), std::vector<uint8_t>(20 * 4 * 3, 0));
}

TEST(ColorConverter, chromaStrideZeroMeansHalfTheLumaStride) {
    // The chroma padding is chosen so that the real stride, 12 + 4, equals half of 32. Only then
    // does passing 0 address the same samples as the reference.
    yuv_picture p(24, 6, 8, 4);  // y_stride 32, c_stride 16
    p.fill_random(77);
    CColorConverter c;
    EXPECT_EQ(run(c, p, 1, 0), reference_image(p, true, false));
}

TEST(ColorConverter, outputBufferIsAlignedZeroFilledAndReplaced) {
    CColorConverter c;
    EXPECT_TRUE(c.empty());
    ASSERT_TRUE(c.allocate(6, 4));
    EXPECT_FALSE(c.empty());
    yuv_picture p(6, 4);
    // White pixels are 255 in every byte, so a write beyond the 72 pixel bytes would show up in
    // the tail that must stay zero.
    p.fill(235, 128, 128);
    uint8_t* out = nullptr;
    c.convert(p.y.data(), p.cb.data(), p.cr.data(), p.y_stride, p.c_stride, 6, 4, &out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(out) % 16, 0u);
    // Beyond the 3-byte pixels the buffer holds width x height x 4 + 40 zero bytes.
    for (size_t i = 6 * 4 * 3; i < 6 * 4 * 4 + 40; ++i)
        ASSERT_EQ(out[i], 0) << i;

    ASSERT_TRUE(c.allocate(6, 4));  // a new, zero-filled buffer
    yuv_picture black(6, 4);
    black.fill(16, 128, 128);
    EXPECT_EQ(run(c, black), std::vector<uint8_t>(6 * 4 * 3, 0));

    c.release();
    EXPECT_TRUE(c.empty());
    // A zero dimension or one above the limit is refused, and the released converter stays empty.
    EXPECT_FALSE(c.allocate(0, 4));
    EXPECT_FALSE(c.allocate(4, CColorConverter::k_max_dimension + 1));
    EXPECT_TRUE(c.empty());
}

TEST(ColorConverter, growsTooSmallBufferAndRefusesBadArguments) {
    CColorConverter c;
    ASSERT_TRUE(c.allocate(2, 2));
    yuv_picture p(40, 10);
    p.fill_random(5);
    EXPECT_EQ(run(c, p), reference_image(p, true, false));  // reallocated, no overrun

    // The pointer starts out non-null, and is not dereferenced, so a null afterwards proves that
    // convert cleared it. It is set again before each refused call for the same reason.
    uint8_t* out = reinterpret_cast<uint8_t*>(&c);
    c.convert(nullptr, p.cb.data(), p.cr.data(), 40, 20, 40, 10, &out);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<uint8_t*>(&c);
    c.convert(p.y.data(), p.cb.data(), p.cr.data(), 39, 20, 40, 10, &out);  // stride < width
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<uint8_t*>(&c);
    c.convert(p.y.data(), p.cb.data(), p.cr.data(), 40, 19, 40, 10, &out);  // chroma too short
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<uint8_t*>(&c);
    c.convert(p.y.data(), p.cb.data(), p.cr.data(), 40, 20, 0, 10, &out);
    EXPECT_EQ(out, nullptr);
    c.convert(p.y.data(), p.cb.data(), p.cr.data(), 40, 20, 40, 10, nullptr);  // no crash
}

// The detected features agree with the operating system's own view of the processor (the
// flags of /proc/cpuinfo, which also drop AVX2 when the system does not save its registers).
TEST(ColorConverter, processorFeaturesAgreeWithTheOperatingSystem) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    // Matching at position 0 finds the first line that begins with "flags". The loop also ends at
    // the end of the file, so the check is repeated below to tell the two cases apart.
    while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
    }
    if (line.rfind("flags", 0) != 0)
        GTEST_SKIP() << "no processor flags in /proc/cpuinfo";
    std::set<std::string> flags;
    // The flags are split into whole words because a plain text search for "sse" would also match
    // "sse2".
    std::istringstream words(line.substr(line.find(':') + 1));
    for (std::string w; words >> w;)
        flags.insert(w);
    const cpu_features& f = CMMXSupport::features();
    EXPECT_EQ(f.mmx, flags.count("mmx") == 1);
    EXPECT_EQ(f.sse, flags.count("sse") == 1);
    EXPECT_EQ(f.sse2, flags.count("sse2") == 1);
    EXPECT_EQ(f.avx2, flags.count("avx2") == 1);
}

}  // namespace
}  // namespace zeb
