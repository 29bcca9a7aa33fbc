/*
 * Draws button symbols as antialiased vector shapes in the given colour or a shade of it.
 * DrawGlyph picks one drawing function per glyph and wraps it in save() and restore(), so the
 * functions can set pen and brush freely. They work from the painter's origin in the painter's own
 * units. The box mainly positions a symbol by its centre or edges and does not scale it, so a
 * symbol can overrun a box that is too small.
 */
#include "glyph_art.h"

#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <numbers>

namespace zeb::skingen {
namespace {

using skin::button_glyph;

QPolygonF Triangle(QPointF a, QPointF b, QPointF c) {
    return QPolygonF({a, b, c});
}

// A solid triangle pointing right (or left) with softened corners.
void FillArrow(QPainter& p, QRectF box, bool right, const QColor& colour) {
    const qreal tipX = right ? box.right() : box.left();
    const qreal baseX = right ? box.left() : box.right();
    QPainterPath path;
    path.addPolygon(Triangle({baseX, box.top()}, {baseX, box.bottom()}, {tipX, box.center().y()}));
    // addPolygon() leaves the outline open; closing it gives the last corner a proper join instead
    // of two line ends.
    path.closeSubpath();
    // The stroke adds 0.6 around the triangle and its round joins soften the corners, so the arrow
    // comes out slightly larger than the box.
    p.setPen(QPen(colour, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colour);
    p.drawPath(path);
}

void FillBar(QPainter& p, QRectF bar, const QColor& colour) {
    // Without a stroke the bar keeps to the given rectangle, unlike the shape from FillArrow.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(bar, 0.8, 0.8);
}

void DrawPlay(QPainter& p, QSizeF box, bool right, const QColor& c) {
    // A triangle's centre of mass lies a third of the way from base to tip, so centring its box
    // would look off. With a width of 38 and right set, the box runs from 15.5 to 25.5 and the
    // mass sits near 18.8, close to the middle at 19.
    const qreal cx = box.width() / 2 + (right ? 1.5 : -1.5);
    const qreal cy = box.height() / 2;
    FillArrow(p, QRectF(cx - 5, cy - 6.5, 10, 13), right, c);
}

void DrawPause(QPainter& p, QSizeF box, const QColor& c) {
    const qreal top = box.height() / 2 - 5.5;
    FillBar(p, QRectF(2.5, top, 3, 11), c);
    // The bars hang off opposite edges, so the gap is the width less 11: 5 at a width of 16.
    FillBar(p, QRectF(box.width() - 5.5, top, 3, 11), c);
}

void DrawStep(QPainter& p, QSizeF box, bool forward, const QColor& c) {
    const qreal top = box.height() / 2 - 5.5;
    if (forward) {
        FillArrow(p, QRectF(2, top + 0.5, 6.5, 10), true, c);
        FillBar(p, QRectF(9.5, top, 2.2, 11), c);
    } else {
        // Mirror image of the forward case, measured from the right edge: with a width of 16 the
        // bar starts at 4.3 and the arrow spans 7.5 to 14.
        FillBar(p, QRectF(box.width() - 11.7, top, 2.2, 11), c);
        FillArrow(p, QRectF(box.width() - 8.5, top + 0.5, 6.5, 10), false, c);
    }
}

void DrawFirst(QPainter& p, QSizeF box, const QColor& c) {
    const qreal top = box.height() / 2 - 5;
    FillBar(p, QRectF(1, top - 0.5, 1.8, 11), c);
    FillArrow(p, QRectF(3.6, top, 4.4, 10), false, c);
    // Overlaps the first arrow by 0.2, from 7.8 to 8, so the two join up. The x positions are
    // fixed and ignore the box width.
    FillArrow(p, QRectF(7.8, top, 4.4, 10), false, c);
}

void DrawCapture(QPainter& p, QSizeF box, const QColor& c) {
    const QPointF m(box.width() / 2, box.height() / 2 + 1);
    QPainterPath body;
    body.addRoundedRect(QRectF(m.x() - 10, m.y() - 6.5, 20, 13.5), 2.5, 2.5);
    QPainterPath bump;
    bump.addRoundedRect(QRectF(m.x() - 4.5, m.y() - 9.5, 9, 4), 1.2, 1.2);
    QPainterPath lens;
    lens.addEllipse(QPointF(m.x(), m.y() + 0.3), 4.6, 4.6);
    QPainterPath shape = body.united(bump).subtracted(lens);
    QPainterPath inner;
    inner.addEllipse(QPointF(m.x(), m.y() + 0.3), 2.6, 2.6);
    // The inner disc is added after the lens is cut out; the other way round the cut would remove
    // it. The result is a clear ring from radius 2.6 to 4.6, through which the plate shows.
    shape = shape.united(inner);
    QPainterPath flash;
    flash.addEllipse(QPointF(m.x() + 7, m.y() - 3.5), 1.1, 1.1);
    shape = shape.subtracted(flash);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(shape);
}

void DrawPrint(QPainter& p, QSizeF box, const QColor& c) {
    const QPointF m(box.width() / 2, box.height() / 2);
    QPainterPath body;
    body.addRoundedRect(QRectF(m.x() - 10.5, m.y() - 4.5, 21, 10), 2.5, 2.5);
    QPainterPath slot;
    // The slot runs to 7.5 below the centre while the body ends at 5.5, so it opens through the
    // bottom edge and leaves room for the sheet.
    slot.addRect(QRectF(m.x() - 6.5, m.y() + 1.5, 13, 6));
    QPainterPath top;
    top.addRect(QRectF(m.x() - 6, m.y() - 9.5, 12, 4));
    QPainterPath shape = body.subtracted(slot).united(top);
    QPainterPath led;
    led.addEllipse(QPointF(m.x() + 7, m.y() - 1.5), 1, 1);
    shape = shape.subtracted(led);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(shape);
    // The sheet coming out, with two lines of print.
    p.setPen(QPen(c, 1.3));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(m.x() - 5.5, m.y() + 2.5, 11, 7.5));
    p.drawLine(QPointF(m.x() - 3, m.y() + 5.5), QPointF(m.x() + 3, m.y() + 5.5));
    p.drawLine(QPointF(m.x() - 3, m.y() + 7.8), QPointF(m.x() + 1.5, m.y() + 7.8));
}

void DrawBackup(QPainter& p, QSizeF box, const QColor& c) {
    const QPointF m(box.width() / 2, box.height() / 2);
    QPen pen(c, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // QPainter fills open paths as if they were closed, so the tray and the arrow head need an
    // empty brush.
    p.setBrush(Qt::NoBrush);
    // A tray taking an arrow: saving a copy.
    QPainterPath tray;
    tray.moveTo(m.x() - 10, m.y() + 2);
    tray.lineTo(m.x() - 10, m.y() + 9);
    tray.lineTo(m.x() + 10, m.y() + 9);
    tray.lineTo(m.x() + 10, m.y() + 2);
    p.drawPath(tray);
    p.drawLine(QPointF(m.x(), m.y() - 10), QPointF(m.x(), m.y() + 3));
    QPainterPath head;
    head.moveTo(m.x() - 5, m.y() - 2);
    head.lineTo(m.x(), m.y() + 3.5);
    head.lineTo(m.x() + 5, m.y() - 2);
    p.drawPath(head);
}

void DrawSetup(QPainter& p, QSizeF box, const QColor& c) {
    const QPointF m(box.width() / 2, box.height() / 2);
    const int teeth = 8;
    const qreal outer = 10.5;
    const qreal root = 7.8;
    QPainterPath gear;
    for (int i = 0; i < teeth * 4; ++i) {
        // Each tooth: rise, top, fall, root, as four points around the circle.
        const qreal angle = (i - 0.5) * std::numbers::pi / (teeth * 2);
        const bool top = (i % 4 == 1) || (i % 4 == 2);
        const qreal r = top ? outer : root;
        const QPointF pt(m.x() + r * std::cos(angle), m.y() + r * std::sin(angle));
        if (i == 0) {
            gear.moveTo(pt);
        } else {
            gear.lineTo(pt);
        }
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(m, 3.6, 3.6);
    p.setPen(QPen(c, 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(c);
    p.drawPath(gear.subtracted(hole));
}

void DrawMinimize(QPainter& p, QSizeF box, const QColor& c) {
    p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap));
    const qreal y = box.height() / 2 + 0.5;
    p.drawLine(QPointF(5.5, y), QPointF(box.width() - 5.5, y));
}

void DrawExit(QPainter& p, QSizeF box, const QColor& c) {
    p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap));
    const QPointF m(box.width() / 2, box.height() / 2);
    const qreal d = 4.2;
    p.drawLine(m + QPointF(-d, -d), m + QPointF(d, d));
    p.drawLine(m + QPointF(-d, d), m + QPointF(d, -d));
}

void DrawOpenFolder(QPainter& p, QSizeF box, const QColor& c) {
    QPainterPath back;
    back.moveTo(2, 1);
    back.lineTo(7, 1);
    back.lineTo(8.5, 2.5);
    back.lineTo(15, 2.5);
    back.lineTo(15, 11);
    back.lineTo(2, 11);
    back.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c.darker(150));
    p.drawPath(back);
    // The open front leaf, tilted.
    QPainterPath front;
    front.moveTo(4, 4.5);
    // Only this corner follows the box. At a width of 18 it lies at 17.5, beyond the bottom corner
    // at 15, which makes the right side lean outwards.
    front.lineTo(box.width() - 0.5, 4.5);
    front.lineTo(15, 11);
    front.lineTo(2, 11);
    front.closeSubpath();
    p.setBrush(c);
    p.drawPath(front);
}

void DrawAdd(QPainter& p, QSizeF box, const QColor& c) {
    const QPointF m(box.width() / 2, box.height() / 2);
    p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(m + QPointF(-5, 0), m + QPointF(5, 0));
    p.drawLine(m + QPointF(0, -5), m + QPointF(0, 5));
}

}  // namespace

void DrawGlyph(QPainter& p, button_glyph glyph, QSizeF box, const QColor& colour) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // There is no default case, so a value without a case draws nothing and compilers can warn
    // about a missing enumerator.
    switch (glyph) {
        case button_glyph::play:
            DrawPlay(p, box, true, colour);
            break;
        case button_glyph::back_play:
            DrawPlay(p, box, false, colour);
            break;
        case button_glyph::pause:
            DrawPause(p, box, colour);
            break;
        case button_glyph::first:
            DrawFirst(p, box, colour);
            break;
        case button_glyph::step:
            DrawStep(p, box, true, colour);
            break;
        case button_glyph::back_step:
            DrawStep(p, box, false, colour);
            break;
        case button_glyph::capture:
            DrawCapture(p, box, colour);
            break;
        case button_glyph::print:
            DrawPrint(p, box, colour);
            break;
        case button_glyph::backup:
            DrawBackup(p, box, colour);
            break;
        case button_glyph::setup:
            DrawSetup(p, box, colour);
            break;
        case button_glyph::minimize:
            DrawMinimize(p, box, colour);
            break;
        case button_glyph::exit:
            DrawExit(p, box, colour);
            break;
        case button_glyph::open_folder:
            DrawOpenFolder(p, box, colour);
            break;
        case button_glyph::add:
            DrawAdd(p, box, colour);
            break;
    }
    p.restore();
}

}  // namespace zeb::skingen
