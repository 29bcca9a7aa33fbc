/*
 * Converts between QImage and packed bottom-up rows; both directions flip the row order and swap
 * red with blue, so one undoes the other for an opaque 8-bit picture.
 */
#include "display/still_image.h"

namespace zeb {

std::vector<uint8_t> BottomUpBgr(const QImage& image) {
    if (image.isNull())
        return {};
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const int width = rgb.width();
    const int height = rgb.height();
    const size_t row = size_t(width) * 3;
    std::vector<uint8_t> out(row * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar* src = rgb.constScanLine(y);
        // With height 3, y = 0 lands in row 2, the last in memory.
        uint8_t* dst = out.data() + size_t(height - 1 - y) * row;
        for (int x = 0; x < width; ++x) {
            dst[x * 3 + 0] = src[x * 3 + 2];
            dst[x * 3 + 1] = src[x * 3 + 1];
            dst[x * 3 + 2] = src[x * 3 + 0];
        }
    }
    return out;
}

QImage ImageFromBottomUpBgr(const uint8_t* data, int width, int height) {
    if (!data || width <= 0 || height <= 0)
        return {};
    QImage image(width, height, QImage::Format_RGB888);
    const size_t row = size_t(width) * 3;
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = data + size_t(height - 1 - y) * row;
        // scanLine finds each row because QImage aligns rows to 4 bytes: at width 5 the buffer's
        // rows are 15 bytes apart, the image's 16.
        uchar* dst = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            dst[x * 3 + 0] = src[x * 3 + 2];
            dst[x * 3 + 1] = src[x * 3 + 1];
            dst[x * 3 + 2] = src[x * 3 + 0];
        }
    }
    return image;
}

}  // namespace zeb
