/*
 * Paints the picture from back to front: a radial glow, a lens made of discs and rings, a title in
 * two weights and an accent bar. Positions are layout pixels of the idle area, and the scale goes
 * only to NewArt. Later shapes cover earlier ones, so the drawing order is part of the picture.
 */
#include "idle_art.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>

#include "art_scale.h"
#include "controls/skin_layout.h"
#include "skin_palette.h"

namespace zeb::skingen {

QImage PaintIdlePicture(int scale) {
    const int w = skin::kIdleWidth;
    const int h = skin::kIdleHeight;
    QImage image = NewArt(w, h, scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // At 320 x 240 the centre is (160, 100.8) and the radius 240, while the farthest corner is
    // about 212 away, so even the corners stay a little lighter than the end colour.
    QRadialGradient glow(QPointF(w / 2.0, h * 0.42), w * 0.75);
    glow.setColorAt(0, QColor(34, 38, 46));
    glow.setColorAt(1, QColor(10, 11, 13));
    p.fillRect(QRect(0, 0, w, h), glow);

    // Lens: rings around a bright pupil.
    const QPointF lens(w / 2.0, 92);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(16, 18, 22));
    p.drawEllipse(lens, 34, 34);
    // A 2-wide pen on radius 33 covers 32 to 34, so the ring ends flush with the disc beneath it.
    p.setPen(QPen(QColor(70, 76, 86), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(lens, 33, 33);
    QRadialGradient iris(lens, 22);
    iris.setColorAt(0, kAccentLight);
    iris.setColorAt(0.55, kAccent);
    iris.setColorAt(1, QColor(8, 40, 80));
    p.setPen(QPen(QColor(10, 12, 16), 3));
    p.setBrush(iris);
    p.drawEllipse(lens, 22, 22);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(6, 10, 18));
    p.drawEllipse(lens, 9, 9);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(lens + QPointF(-8, -8), 3.5, 3.5);
    p.setBrush(QColor(255, 255, 255, 90));
    p.drawEllipse(lens + QPointF(6, 7), 1.8, 1.8);

    QFont bold(QStringLiteral("DejaVu Sans"));
    bold.setPixelSize(26);
    bold.setBold(true);
    QFont light(QStringLiteral("DejaVu Sans"));
    light.setPixelSize(26);
    const QString zeb = QStringLiteral("ZEB ");
    const QString manager = QStringLiteral("Manager");
    // Each part is measured in its own weight, and the trailing space of the first part makes the
    // gap between the two.
    const qreal total = QFontMetricsF(bold).horizontalAdvance(zeb) +
                        QFontMetricsF(light).horizontalAdvance(manager);
    const qreal x = (w - total) / 2;
    const qreal baseline = 168;
    p.setFont(bold);
    p.setPen(Grey(245));
    p.drawText(QPointF(x, baseline), zeb);
    p.setFont(light);
    p.setPen(Grey(170));
    p.drawText(QPointF(x + QFontMetricsF(bold).horizontalAdvance(zeb), baseline), manager);

    p.fillRect(QRectF(w / 2.0 - 24, 184, 48, 2), kAccent);
    return image;
}

}  // namespace zeb::skingen
