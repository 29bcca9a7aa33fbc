#pragma once
// Helpers of the display tests: synthetic YUV 4:2:0 pictures, a receiver that records the
// messages posted to it, and searches for outlined texts in composed images.

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QPoint>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/message_recorder.h"
#include "display/overlay_painter.h"
#include "engine/media_types.h"
#include "platform/post_message.h"

namespace zeb::test {

// A YUV 4:2:0 picture whose samples a function gives.
struct yuv_picture {
    int width, height;
    std::vector<uint8_t> y, cb, cr;

    yuv_picture(int w, int h, uint8_t luma = 128, uint8_t blue = 128, uint8_t red = 128)
        : width(w),
          height(h),
          y(size_t(w) * h, luma),
          cb(size_t(w / 2) * (h / 2), blue),
          cr(size_t(w / 2) * (h / 2), red) {}

    // Luma from the column, blue-difference from the chroma row: a picture whose colour says
    // where in it a pixel came from (red follows x, blue minus red follows y).
    static yuv_picture Gradient(int w, int h) {
        yuv_picture p(w, h);
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x)
                p.y[size_t(r) * w + x] = uint8_t(16 + x * 219 / (w - 1));
        for (int r = 0; r < h / 2; ++r)
            for (int x = 0; x < w / 2; ++x)
                p.cb[size_t(r) * (w / 2) + x] = uint8_t(128 + r * 100 / (h / 2 - 1));
        return p;
    }

    decoded_picture Picture() {
        decoded_picture d;
        d.planes[0] = y.data();
        d.planes[1] = cb.data();
        d.planes[2] = cr.data();
        d.width = width;
        d.height = height;
        d.y_stride = width;
        d.c_stride = d.cr_stride = width / 2;
        d.date_time = {2024, 5, 4, 2, 14, 10, 30, 0};
        d.latitude = -9;
        d.longitude = -9;
        return d;
    }
};

using message_recorder = basic_message_recorder<QObject>;

inline bool IsWhite(QRgb c) {
    return (c & 0xFFFFFF) == 0xFFFFFF;
}
inline bool IsBlack(QRgb c) {
    return (c & 0xFFFFFF) == 0;
}

// The white pixels of `text` drawn outlined with its cell at (0, 0), as offsets.
inline std::vector<QPoint> WhiteOf(const QString& text) {
    QImage ref(800, 60, QImage::Format_RGB32);
    ref.fill(QColor(128, 128, 128));
    {
        QPainter p(&ref);
        overlay_painter::DrawOutlinedText(p, overlay_painter::OverlayFont(), text, 20, 20);
    }
    std::vector<QPoint> white;
    for (int y = 0; y < ref.height(); ++y)
        for (int x = 0; x < ref.width(); ++x)
            if (IsWhite(ref.pixel(x, y)))
                white.push_back(QPoint(x - 20, y - 20));
    return white;
}

// Every cell position at which the image shows all white pixels of `text`.
inline std::vector<QPoint> FindText(const QImage& image, const QString& text) {
    const std::vector<QPoint> white = WhiteOf(text);
    std::vector<QPoint> found;
    if (white.empty())
        return found;
    for (int y = -20; y < image.height(); ++y)
        for (int x = -20; x < image.width(); ++x) {
            const bool all = std::all_of(white.begin(), white.end(), [&](QPoint p) {
                const QPoint at(x + p.x(), y + p.y());
                return image.rect().contains(at) && IsWhite(image.pixel(at));
            });
            if (all)
                found.push_back(QPoint(x, y));
        }
    return found;
}

// Whether any pixel of the rectangle differs from `background`.
inline bool AnyDrawn(const QImage& image, const QRect& area, QRgb background) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != background)
                return true;
    return false;
}

}  // namespace zeb::test
