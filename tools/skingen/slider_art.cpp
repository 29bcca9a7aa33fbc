/*
 * Paints the slider parts onto crops of the finished background, so they can be drawn as plain
 * opaque rectangles. The empty and the filled channel share the same crop and groove; they differ
 * only in colour, so a filled part laid over the empty channel joins it without a step.
 */
#include "slider_art.h"

#include <QLinearGradient>
#include <QPainter>

#include "art_scale.h"
#include "skin_palette.h"

namespace zeb::skingen {

QImage PaintChannel(const QImage& background, const skin::slider_skin& slider, bool active) {
    const auto& r = slider.rect;
    QImage image = CropArt(background, r.left, r.top, r.width, r.height);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // A 4-pixel groove across the middle; the active image is the filled groove.
    const QRectF groove(0.5, r.height / 2.0 - 2, r.width - 1, 4);
    // This lighter outline sits half a pixel lower and is drawn first; the groove then covers most
    // of it and leaves a faint light edge below.
    p.setPen(QPen(Grey(54), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(groove.adjusted(0, 0.5, 0, 0.5), 2, 2);
    p.setPen(QPen(Grey(18), 1));
    if (active) {
        QLinearGradient fill(groove.topLeft(), groove.bottomLeft());
        fill.setColorAt(0, kAccentLight);
        fill.setColorAt(1, kAccent);
        p.setBrush(fill);
        p.setPen(QPen(kAccentDark, 1));
    } else {
        p.setBrush(Grey(20));
    }
    p.drawRoundedRect(groove, 2, 2);
    return image;
}

QImage PaintThumb(const QImage& background, const skin::slider_skin& slider, bool active) {
    const auto& r = slider.rect;
    QImage image = CropArt(background, r.left, r.top, skin::kThumbWidth, skin::kThumbHeight);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient fill(0, 0, skin::kThumbWidth, 0);
    if (active) {
        fill.setColorAt(0, Grey(255));
        fill.setColorAt(1, kAccentLight);
    } else {
        fill.setColorAt(0, Grey(240));
        fill.setColorAt(1, Grey(196));
    }
    p.setPen(QPen(Grey(20), 0.8));
    p.setBrush(fill);
    // Half the 0.8 pen lies outside the path, so an inset of 0.4 keeps the whole outline within
    // the image.
    p.drawRoundedRect(QRectF(0.4, 0.4, skin::kThumbWidth - 0.8, skin::kThumbHeight - 0.8), 1.6,
                      1.6);
    return image;
}

}  // namespace zeb::skingen
