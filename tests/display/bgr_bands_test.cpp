// The picture the stretch reads band by band: every row as the whole picture's conversion has
// it, whatever ranges are asked for; a kept picture, copied or held by the decoder's reference.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "display/bgr_bands.h"
#include "engine/color_converter.h"

namespace zeb {
namespace {

struct padded_yuv {
    int width, height, y_stride, c_stride;
    std::vector<uint8_t> y, cb, cr;
    padded_yuv(int w, int h, unsigned seed)
        : width(w), height(h), y_stride(w + 5), c_stride((w + 1) / 2 + 3) {
        y.resize(size_t(y_stride) * h);
        cb.resize(size_t(c_stride) * ((h + 1) / 2));
        cr.resize(cb.size());
        std::mt19937 rng(seed);
        for (auto* plane : {&y, &cb, &cr})
            for (auto& b : *plane)
                b = uint8_t(rng());
    }
    // The whole picture top-down, as the converter gives it.
    std::vector<uint8_t> Whole() const {
        CColorConverter c;
        uint8_t* out = nullptr;
        c.convert(y.data(), cb.data(), cr.data(), y_stride, c_stride, width, -height, &out);
        return out ? std::vector<uint8_t>(out, out + size_t(width) * height * 3)
                   : std::vector<uint8_t>();
    }
};

std::vector<uint8_t> Row(const bgr_rows& rows, int r) {
    const uint8_t* p = rows.row(r);
    return std::vector<uint8_t>(p, p + size_t(rows.width()) * 3);
}

// Ranges as stretches ask for them: overlapping steps, single rows, odd starts, a range
// larger than a band, and the last rows of an odd height.
TEST(BgrBands, everyRowAsTheWholePicturesConversionHasIt) {
    struct range {
        int first, end;
    };
    const std::vector<range> asks = {{0, 3},   {2, 5},    {31, 34},   {33, 33},   {33, 40},
                                     {39, 41}, {41, 120}, {118, 121}, {120, 125}, {124, 125}};
    padded_yuv p(45, 125, 1);
    const std::vector<uint8_t> whole = p.Whole();
    yuv_bgr_bands bands;
    ASSERT_TRUE(bands.reset(p.y.data(), p.cb.data(), p.cr.data(), p.y_stride, p.c_stride, p.width,
                            p.height));
    EXPECT_EQ(bands.width(), 45);
    EXPECT_EQ(bands.height(), 125);
    const size_t row_bytes = size_t(p.width) * 3;
    for (const range& a : asks) {
        ASSERT_TRUE(bands.need(a.first, a.end)) << a.first;
        for (int r = a.first; r < a.end; ++r) {
            EXPECT_EQ(Row(bands, r),
                      std::vector<uint8_t>(whole.begin() + ptrdiff_t(r * row_bytes),
                                           whole.begin() + ptrdiff_t((r + 1) * row_bytes)))
                << "row " << r << " asked as " << a.first << ".." << a.end;
        }
    }
}

std::vector<uint8_t> AllRows(yuv_bgr_bands& bands) {
    std::vector<uint8_t> all;
    if (!bands.need(0, bands.height()))
        return all;
    for (int r = 0; r < bands.height(); ++r) {
        const std::vector<uint8_t> row = Row(bands, r);
        all.insert(all.end(), row.begin(), row.end());
    }
    return all;
}

// Without a reference the picture is copied (the decoder's buffers may change at once after);
// with one, the reference is held until the picture is forgotten or replaced.
TEST(BgrBands, aKeptPictureReadsAsThePictureForAsLongAsItIsKept) {
    padded_yuv p(33, 17, 2);
    const std::vector<uint8_t> whole = p.Whole();
    kept_yuv kept;
    yuv_bgr_bands bands;
    EXPECT_FALSE(kept.reset(bands));
    kept.keep(p.y.data(), p.cb.data(), p.cr.data(), p.y_stride, p.c_stride, p.width, p.height,
              nullptr);
    padded_yuv overwritten = p;
    std::fill(p.y.begin(), p.y.end(), uint8_t(0));
    ASSERT_TRUE(kept.reset(bands));
    EXPECT_EQ(AllRows(bands), whole) << "the copy";

    bool released = false;
    std::shared_ptr<const void> frame(
        &released, [](const void* flag) { *static_cast<bool*>(const_cast<void*>(flag)) = true; });
    kept.keep(overwritten.y.data(), overwritten.cb.data(), overwritten.cr.data(),
              overwritten.y_stride, overwritten.c_stride, 33, 17, std::move(frame));
    ASSERT_TRUE(kept.reset(bands));
    EXPECT_EQ(AllRows(bands), whole) << "the decoder's own buffers";
    EXPECT_FALSE(released);
    kept.keep(overwritten.y.data(), overwritten.cb.data(), overwritten.cr.data(),
              overwritten.y_stride, overwritten.c_stride, 33, 17, nullptr);
    EXPECT_TRUE(released) << "a new picture lets the old one go";
    kept.clear();
    EXPECT_TRUE(kept.empty());
    EXPECT_FALSE(kept.reset(bands));
}

TEST(BgrBands, badPlanesGiveNoRows) {
    padded_yuv p(33, 17, 2);
    yuv_bgr_bands bands;
    EXPECT_FALSE(bands.reset(nullptr, p.cb.data(), p.cr.data(), p.y_stride, 0, 33, 17));
    EXPECT_FALSE(bands.reset(p.y.data(), p.cb.data(), p.cr.data(), 32, 0, 33, 17));
    EXPECT_FALSE(bands.reset(p.y.data(), p.cb.data(), p.cr.data(), p.y_stride, 0, 33, 0));
    EXPECT_FALSE(bands.need(0, 1)) << "no rows without a picture";
}

}  // namespace
}  // namespace zeb
