/*
 * Turns layout sizes and offsets into device pixels, for a new image or a crop, and stamps the
 * scale on the result; NewArt leaves its pixels uninitialised.
 */
#include "art_scale.h"

#include <cmath>

namespace zeb::skingen {

QImage NewArt(int width, int height, int scale) {
    QImage image(width * scale, height * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    return image;
}

QImage CropArt(const QImage& art, int left, int top, int width, int height) {
    const int scale = static_cast<int>(std::lround(art.devicePixelRatio()));
    QImage crop = art.copy(left * scale, top * scale, width * scale, height * scale);
    crop.setDevicePixelRatio(scale);
    return crop;
}

}  // namespace zeb::skingen
