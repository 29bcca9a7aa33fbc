/*
 * Serves a planar picture as BGR rows on demand and keeps such a picture alive between uses. A
 * reader calls reset, then need for a range of rows, then row for rows inside that range; the next
 * need may replace the band and so end the use of earlier row pointers. kept_yuv owns or
 * references the planes and hands bare pointers to the bands, so the bands must be reset again
 * after the kept picture changes.
 */
#include "display/bgr_bands.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace zeb {

bool yuv_bgr_bands::reset(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int y_stride,
                          int c_stride, int width, int height) {
    // Cleared before the checks, so a refused picture leaves no rows instead of the previous
    // picture's; release relies on this when it passes null planes.
    m_width = m_height = 0;
    m_first = m_end = 0;
    m_band = nullptr;
    if (c_stride == 0)
        c_stride = y_stride / 2;
    constexpr int kMax = CColorConverter::k_max_dimension;
    if (!y || !cb || !cr || width <= 0 || width > kMax || height <= 0 || height > kMax ||
        y_stride < width || c_stride < (width + 1) / 2)
        return false;
    m_y = y;
    m_cb = cb;
    m_cr = cr;
    m_yStride = y_stride;
    m_cStride = c_stride;
    m_width = width;
    m_height = height;
    return true;
}

void yuv_bgr_bands::release() {
    reset(nullptr, nullptr, nullptr, 0, 0, 0, 0);
    m_converter.release();
}

bool yuv_bgr_bands::need(int first, int end) {
    first = std::max(first, 0);
    end = std::min(end, m_height);
    if (first >= end)
        return m_height > 0;
    if (m_band && first >= m_first && end <= m_end)
        return true;
    // Rounding down to an even row lets from / 2 name the right chroma row. In a picture of 100
    // rows, need(33, 40) converts rows 32 to 63, while need(0, 50) converts all 50 rows asked for.
    const int from = first & ~1;
    const int to = std::min(m_height, std::max(end, from + kBandRows));
    // The band as a top-down picture of its own (a negative height), into the band's memory.
    const ptrdiff_t c_offset = ptrdiff_t(from / 2) * m_cStride;
    uint8_t* out = nullptr;
    m_converter.convert(m_y + ptrdiff_t(from) * m_yStride, m_cb + c_offset, m_cr + c_offset,
                        m_yStride, m_cStride, m_width, -(to - from), &out);
    m_band = out;
    m_first = from;
    // A failed conversion leaves an empty band and a null m_band, so the next need tries again.
    m_end = out ? to : from;
    return out != nullptr;
}

const uint8_t* yuv_bgr_bands::row(int r) const {
    return m_band + ptrdiff_t(r - m_first) * m_width * 3;
}

void kept_yuv::keep(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int y_stride,
                    int c_stride, int width, int height, std::shared_ptr<const void> keep) {
    if (c_stride == 0)
        c_stride = y_stride / 2;
    m_width = width;
    m_height = height;
    if (keep) {
        m_keep = std::move(keep);
        m_planes[0] = y;
        m_planes[1] = cb;
        m_planes[2] = cr;
        m_yStride = y_stride;
        m_cStride = c_stride;
        return;
    }
    m_keep.reset();
    const size_t luma = size_t(width) * size_t(height);
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    const size_t chroma = size_t(cw) * size_t(ch);
    // May move or overwrite the earlier copy, so pointers taken from it before are no longer
    // usable. A 5 x 3 picture takes 15 luma bytes and two chroma planes of 3 x 2, 27 bytes in all.
    m_copy.resize(luma + 2 * chroma);
    uint8_t* to[3] = {m_copy.data(), m_copy.data() + luma, m_copy.data() + luma + chroma};
    const uint8_t* from[3] = {y, cb, cr};
    for (int p = 0; p < 3; ++p) {
        const int w = p == 0 ? width : cw, rows = p == 0 ? height : ch;
        const int stride = p == 0 ? y_stride : c_stride;
        for (int r = 0; r < rows; ++r)
            std::memcpy(to[p] + size_t(r) * size_t(w), from[p] + ptrdiff_t(r) * stride, size_t(w));
        m_planes[p] = to[p];
    }
    m_yStride = width;
    m_cStride = cw;
}

void kept_yuv::clear(bool release) {
    m_keep.reset();
    m_planes[0] = m_planes[1] = m_planes[2] = nullptr;
    m_width = m_height = 0;
    // Swapping with an empty vector gives the memory back; clearing the vector would keep its
    // capacity.
    if (release)
        std::vector<uint8_t>().swap(m_copy);
}

bool kept_yuv::reset(yuv_bgr_bands& bands) const {
    if (empty())
        return false;
    return bands.reset(m_planes[0], m_planes[1], m_planes[2], m_yStride, m_cStride, m_width,
                       m_height);
}

}  // namespace zeb
