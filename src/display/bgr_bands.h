#pragma once
// A YUV 4:2:0 picture handed to the smooth stretch as 24-bit rows converted a band at a time:
// the stretch reads the rows just converted while they are in the cache, and no picture-sized
// RGB image is written for the screen. Bands start on even rows (chroma rows are shared by row
// pairs); a band is converted again from the first row the stretch still needs, so rows at a
// band's end may be converted twice. The bytes are those of CColorConverter::convert.
//
// Thread contract: an instance is used by one thread at a time (the video window's lock). The
// planes given to reset are read until the next reset; the caller keeps them valid.

#include <cstdint>
#include <memory>
#include <vector>

#include "display/smooth_scaler.h"
#include "engine/color_converter.h"

namespace zeb {

class yuv_bgr_bands final : public bgr_rows {
  public:
    // Rows converted at a time (more when one output row needs more): small enough for the
    // cache, large enough that the rows converted twice at band ends stay few.
    static constexpr int kBandRows = 32;

    // A top-down picture; c_stride 0 means half of y_stride. False (and no rows) for what
    // CColorConverter::convert refuses.
    bool reset(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int y_stride, int c_stride,
               int width, int height);
    // Forgets the planes and gives the band's memory back.
    void release();

    int width() const override { return m_width; }
    int height() const override { return m_height; }
    bool need(int first, int end) override;
    const uint8_t* row(int r) const override;

  private:
    CColorConverter m_converter;
    const uint8_t* m_y = nullptr;
    const uint8_t* m_cb = nullptr;
    const uint8_t* m_cr = nullptr;
    int m_yStride = 0, m_cStride = 0, m_width = 0, m_height = 0;
    int m_first = 0, m_end = 0;  // the rows in the band
    const uint8_t* m_band = nullptr;
};

// A YUV 4:2:0 picture kept after the decoder's callback: the decoder's own buffers while a
// reference holds them, otherwise a copy (rows packed: luma lines `width` bytes apart, chroma
// lines (width + 1) / 2). The copy's memory is kept from picture to picture.
class kept_yuv {
  public:
    // Arguments as yuv_bgr_bands::reset takes them, already checked by the caller. With
    // `keep` the planes are kept as they are (they must stay valid while it is held).
    void keep(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int y_stride, int c_stride,
              int width, int height, std::shared_ptr<const void> keep);
    // Forgets the picture (its copy's memory too when `release`).
    void clear(bool release = false);
    bool empty() const { return m_width == 0; }
    // Points `bands` at the kept picture; false without one.
    bool reset(yuv_bgr_bands& bands) const;

  private:
    std::shared_ptr<const void> m_keep;
    std::vector<uint8_t> m_copy;  // Y, then Cb, then Cr
    const uint8_t* m_planes[3] = {nullptr, nullptr, nullptr};
    int m_yStride = 0, m_cStride = 0, m_width = 0, m_height = 0;
};

}  // namespace zeb
