// The smooth stretch: exact at the same size, an average of the covered area when shrinking,
// interpolation when enlarging, only the shown part of a zoomed surface, the same bytes from the
// SSE2 and the plain code.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "display/smooth_scaler.h"

namespace zeb {
namespace {

// Runs smooth_scaler on made-up pictures and compares the 32-bit output with values worked out in
// the test or with a second run. bgr_image holds a source and lends it as a bgr_picture;
// rgb32_image holds an output and lends it as a stretch_target, which gives the buffer, the size
// of the whole stretched surface and the offset of the part shown. Both lend pointers into their
// own vectors, so an image must outlive the stretch that uses it. strict_rows offers the same
// source pixels through the bgr_rows interface and records which rows are asked for and read.
struct bgr_image {
    int width, height;
    std::vector<uint8_t> bytes;
    bgr_image(int w, int h) : width(w), height(h), bytes(size_t(w) * h * 3) {}
    uint8_t* at(int x, int y) { return &bytes[(size_t(y) * width + x) * 3]; }
    bgr_picture view(bool bottom_up = false) const {
        return {bytes.data(), width, height, ptrdiff_t(width) * 3, bottom_up};
    }
};

struct rgb32_image {
    int width, height;
    std::vector<uint32_t> pixels;
    // The fill has 0x12 in its top byte where finished pixels have 0xFF, so a pixel the stretch
    // never wrote cannot pass for a result.
    rgb32_image(int w, int h) : width(w), height(h), pixels(size_t(w) * h, 0x12345678u) {}
    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
    // The surface may be larger than this buffer, with vx and vy choosing the part that lands in
    // it, or smaller, which leaves buffer pixels beyond its edge.
    stretch_target target(int surface_w, int surface_h, int vx = 0, int vy = 0) {
        return {pixels.data(), width, height, width, surface_w, surface_h, vx, vy};
    }
};

// The seed fixes the whole sequence, so a failing comparison comes back with the same bytes on the
// next run.
bgr_image Random(int w, int h, unsigned seed) {
    bgr_image img(w, h);
    std::mt19937 rng(seed);
    for (auto& b : img.bytes)
        b = uint8_t(rng());
    return img;
}

uint32_t Rgb(const uint8_t* bgr) {
    // Source bytes lie blue, green, red, and the top byte is set to 0xFF: 10, 128, 250 becomes
    // 0xFFFA800A.
    return 0xFF000000u | uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0];
}

TEST(SmoothScaler, sameSizeCopiesEveryPixelAndFlipsBottomUpRows) {
    // Both sides are odd, so code that handles pixels in blocks is left with a remainder at the
    // end of each row.
    const bgr_image src = Random(37, 23, 1);
    for (bool bottom_up : {false, true}) {
        rgb32_image out(37, 23);
        smooth_scaler s;
        ASSERT_TRUE(s.Stretch(src.view(bottom_up), out.target(37, 23)));
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x) {
                // In a bottom-up picture the last stored row is the top one: output row 0 must
                // equal stored row 22.
                const int row = bottom_up ? 22 - y : y;
                ASSERT_EQ(out.at(x, y), Rgb(&src.bytes[(size_t(row) * 37 + x) * 3]))
                    << x << "," << y << " bottom_up " << bottom_up;
            }
    }
}

TEST(SmoothScaler, halvingAveragesEachTwoByTwoBlock) {
    const bgr_image src = Random(64, 48, 2);
    rgb32_image out(32, 24);
    smooth_scaler s;
    ASSERT_TRUE(s.Stretch(src.view(), out.target(32, 24)));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            for (int c = 0; c < 3; ++c) {
                const auto px = [&](int dx, int dy) {
                    return int(src.bytes[((size_t(2 * y + dy)) * 64 + 2 * x + dx) * 3 + c]);
                };
                const double mean = (px(0, 0) + px(1, 0) + px(0, 1) + px(1, 1)) / 4.0;
                const int got = int(out.at(x, y) >> (8 * c) & 0xFF);
                // A mean of four bytes ends in .0, .25, .5 or .75, so rounding to nearest is off
                // by at most 0.5. Cutting off the fraction would be off by 0.75 for some blocks
                // and fail.
                ASSERT_NEAR(got, mean, 0.51) << x << "," << y << " channel " << c;
            }
}

// A one-pixel checkerboard has no detail left at half the size or less: a smooth stretch shows
// nearly flat grey, where dropping pixels would show black and white patterns. (The window's
// ratios: 1280 x 1024 into 640 x 480, zoomed to 840 x 680, and into the 320 x 240 preview.)
TEST(SmoothScaler, finePatternShrinksToGreyAtTheWindowRatios) {
    bgr_image src(1280, 1024);
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1280; ++x)
            std::fill_n(src.at(x, y), 3, uint8_t((x + y) % 2 ? 255 : 0));
    // 1280 to 640 is a whole ratio, but 1024 to 480 and both ratios for 840 x 680 are not, so
    // output pixels there cover fractions of source pixels.
    const struct { int w, h; } sizes[] = {{640, 480}, {840, 680}, {320, 240}};
    for (const auto& size : sizes) {
        rgb32_image out(size.w, size.h);
        smooth_scaler s;
        ASSERT_TRUE(s.Stretch(src.view(true), out.target(size.w, size.h)));
        int lo = 255, hi = 0;
        for (uint32_t p : out.pixels) {
            // The lowest byte stands for the whole pixel, because the source has the same value in
            // all three channels.
            lo = std::min(lo, int(p & 0xFF));
            hi = std::max(hi, int(p & 0xFF));
        }
        // Black and white in equal parts average 127.5. The bounds leave about 27 either way for
        // uneven coverage at fractional ratios, while a single pure black or white pixel fails.
        EXPECT_GE(lo, 100) << size.w << "x" << size.h;
        EXPECT_LE(hi, 155) << size.w << "x" << size.h;
    }
}

TEST(SmoothScaler, enlargingInterpolatesBetweenNeighbours) {
    bgr_image src(2, 1);
    std::fill_n(src.at(0, 0), 3, uint8_t(0));
    std::fill_n(src.at(1, 0), 3, uint8_t(200));
    rgb32_image out(8, 2);
    smooth_scaler s;
    ASSERT_TRUE(s.Stretch(src.view(), out.target(8, 2)));
    int previous = -1;
    for (int x = 0; x < 8; ++x) {
        const int v = int(out.at(x, 0) & 0xFF);
        EXPECT_GE(v, previous) << "a ramp, no steps back at " << x;
        previous = v;
        EXPECT_EQ(out.at(x, 0), out.at(x, 1));
    }
    EXPECT_EQ(out.at(0, 0) & 0xFF, 0u);
    EXPECT_EQ(out.at(7, 0) & 0xFF, 200u);
    // With pixel centres lined up, x = 3 falls at (3 + 0.5) * 2 / 8 - 0.5 = 0.375 between the two
    // source pixels, about 75 of 200. Picking the nearest pixel would give 0 or 200 and miss the
    // range.
    EXPECT_GT(out.at(3, 0) & 0xFF, 50u);
    EXPECT_LT(out.at(3, 0) & 0xFF, 150u);
}

TEST(SmoothScaler, uniformColourStaysUniformAtEveryScale) {
    bgr_image src(100, 80);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) {
            uint8_t* p = src.at(x, y);
            p[0] = 10, p[1] = 128, p[2] = 250;
        }
    // The sizes mix directions: 7 x 161 shrinks across and enlarges down, 333 x 5 the reverse. The
    // one-off sizes 99 and 101 sit right beside the unscaled width.
    for (int w : {7, 99, 100, 101, 333})
        for (int h : {5, 80, 161}) {
            rgb32_image out(w, h);
            smooth_scaler s;
            ASSERT_TRUE(s.Stretch(src.view(), out.target(w, h)));
            // The match is exact, so filter weights that add up to slightly more or less than one
            // would show here as a channel off by one.
            for (uint32_t p : out.pixels)
                ASSERT_EQ(p, 0xFFFA800Au) << w << "x" << h;
        }
}

TEST(SmoothScaler, shownPartOfAZoomedSurfaceIsThatPartOfTheWholeSurface) {
    const bgr_image src = Random(320, 240, 3);
    rgb32_image whole(840, 680);
    smooth_scaler s;
    ASSERT_TRUE(s.Stretch(src.view(true), whole.target(840, 680)));
    // The furthest offset that still fills the part is 840 - 640 = 200 across and 680 - 480 = 200
    // down, so {200, 200} is the bottom right corner.
    const struct { int vx, vy; } views[] = {{0, 0}, {187, 140}, {200, 200}, {13, 199}};
    for (const auto& v : views) {
        rgb32_image part(640, 480);
        // A new scaler for each view has nothing left over from the stretch of the whole surface
        // or from the view before.
        smooth_scaler fresh;
        ASSERT_TRUE(fresh.Stretch(src.view(true), part.target(840, 680, v.vx, v.vy)));
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                ASSERT_EQ(part.at(x, y), whole.at(x + v.vx, y + v.vy)) << v.vx << "," << v.vy;
    }
}

TEST(SmoothScaler, outputBeyondTheSurfaceIsBlack) {
    const bgr_image src = Random(16, 16, 4);
    rgb32_image out(20, 20);
    smooth_scaler s;
    // The surface covers only 16 x 16 of the 20 x 20 buffer, so columns and rows 16 to 19 have no
    // picture behind them.
    ASSERT_TRUE(s.Stretch(src.view(), out.target(16, 16, 0, 0)));
    EXPECT_EQ(out.at(19, 19), 0xFF000000u);
    EXPECT_EQ(out.at(17, 3), 0xFF000000u);
    EXPECT_EQ(out.at(3, 3), Rgb(&src.bytes[(3 * 16 + 3) * 3]));
}

TEST(SmoothScaler, vectorAndPlainCodeGiveTheSameBytes) {
    // Source size, surface size, offset and output size. The last case shrinks across, enlarges
    // tenfold down and shows surface rows 500 to 899.
    const struct {
        int sw, sh, dw, dh, vx, vy, ow, oh;
    } cases[] = {
        {1280, 1024, 640, 480, 0, 0, 640, 480}, {1280, 1024, 840, 680, 187, 140, 640, 480},
        {640, 480, 690, 530, 25, 25, 640, 480}, {320, 240, 640, 480, 0, 0, 640, 480},
        {333, 211, 101, 77, 0, 0, 101, 77},     {100, 100, 33, 1000, 0, 500, 33, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
        const bgr_image src = Random(c.sw, c.sh, 5);
        rgb32_image vec(c.ow, c.oh), plain(c.ow, c.oh);
        smooth_scaler a, b;
        // Only b is switched to the plain code; everything else about the two runs is the same, so
        // a differing pixel comes from the choice of code.
        b.set_plain(true);
        ASSERT_TRUE(a.Stretch(src.view(true), vec.target(c.dw, c.dh, c.vx, c.vy)));
        ASSERT_TRUE(b.Stretch(src.view(true), plain.target(c.dw, c.dh, c.vx, c.vy)));
        EXPECT_EQ(vec.pixels, plain.pixels);
    }
}

// Rows that are readable only within the last range asked for: it counts every row read
// outside it and the ranges whose first row fell.
class strict_rows final : public bgr_rows {
  public:
    // Keeps a reference to the image, not a copy, so the image must outlive this object.
    strict_rows(const bgr_image& image, bool bottom_up) : m_image(image), m_bottomUp(bottom_up) {}
    int width() const override { return m_image.width; }
    int height() const override { return m_image.height; }
    bool need(int first, int end) override {
        // Compares with the previous call's first row, so this has to come before m_first is
        // replaced. Asking for the same first row again is not a fall.
        falls += first < m_first;
        m_first = first;
        m_end = end;
        lowest_end = std::max(lowest_end, end);
        ++needs;
        return true;
    }
    const uint8_t* row(int r) const override {
        // The range is half open: end itself is already outside. A row outside is counted but
        // still returned, so the stretch runs on and the test can report the total.
        outside += r < m_first || r >= m_end;
        // Callers count rows from the top of the picture; only this line knows how they are
        // stored.
        const int at = m_bottomUp ? m_image.height - 1 - r : r;
        return &m_image.bytes[size_t(at) * m_image.width * 3];
    }
    int needs = 0, falls = 0, lowest_end = 0;
    // Mutable because row() is const and still has to count.
    mutable int outside = 0;

  private:
    const bgr_image& m_image;
    bool m_bottomUp;
    int m_first = 0, m_end = 0;
};

// Rows made readable as the stretch goes give the bytes of the picture in memory; the stretch
// reads no row it did not ask for, asks with rising first rows, and not past the shown part.
TEST(SmoothScaler, rowsMadeReadableAsTheStretchGoesGiveTheSameBytes) {
    const struct {
        int sw, sh, dw, dh, vx, vy, ow, oh;
        bool bottom_up;
    } cases[] = {
        {1280, 1024, 640, 480, 0, 0, 640, 480, true},
        {1280, 1024, 840, 680, 187, 40, 640, 480, true},  // zoomed: not to the bottom
        {320, 240, 640, 480, 0, 0, 640, 480, false},
        {1280, 1024, 64, 20, 0, 0, 64, 20, false},  // many rows for each output row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
        const bgr_image src = Random(c.sw, c.sh, 6);
        rgb32_image expected(c.ow, c.oh), banded(c.ow, c.oh);
        smooth_scaler a, b;
        ASSERT_TRUE(a.Stretch(src.view(c.bottom_up), expected.target(c.dw, c.dh, c.vx, c.vy)));
        strict_rows rows(src, c.bottom_up);
        ASSERT_TRUE(b.Stretch(rows, banded.target(c.dw, c.dh, c.vx, c.vy)));
        EXPECT_EQ(banded.pixels, expected.pixels);
        // One request for each output row, however many source rows that row needs.
        EXPECT_EQ(rows.needs, c.oh);
        EXPECT_EQ(rows.outside, 0);
        EXPECT_EQ(rows.falls, 0);
        // The bottom of the shown part in source rows, rounded up, and one for the filter.
        const int bottom = int((int64_t(c.vy + c.oh) * c.sh + c.dh - 1) / c.dh) + 1;
        // For the zoomed case the shown part ends at surface row 40 + 480 = 520, or 520 * 1024 /
        // 680 = 783.06 source rows, rounded up to 784 and with the extra row 785 of 1024. Where
        // the whole surface is shown the sum passes the picture's end, hence the min.
        EXPECT_LE(rows.lowest_end, std::min(bottom, c.sh));
    }
}

TEST(SmoothScaler, refusesEmptyOrShortInput) {
    const bgr_image src = Random(8, 8, 6);
    rgb32_image out(4, 4);
    const std::vector<uint32_t> untouched = out.pixels;
    smooth_scaler s;
    bgr_picture no_data = src.view();
    no_data.data = nullptr;
    bgr_picture short_rows = src.view();
    // One byte less than the 24 that a row of 8 pixels takes.
    short_rows.stride = 8 * 3 - 1;
    EXPECT_FALSE(s.Stretch(no_data, out.target(4, 4)));
    EXPECT_FALSE(s.Stretch(short_rows, out.target(4, 4)));
    EXPECT_FALSE(s.Stretch(src.view(), out.target(0, 4)));
    stretch_target no_out = out.target(4, 4);
    no_out.out = nullptr;
    EXPECT_FALSE(s.Stretch(src.view(), no_out));
    // Each refusal has to come before the first write: the buffer still holds its starting fill
    // after all four calls.
    EXPECT_EQ(out.pixels, untouched);
}

}  // namespace
}  // namespace zeb
