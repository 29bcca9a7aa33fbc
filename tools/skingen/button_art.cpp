/*
 * Builds a button image in layers: a copy of the background under the button, then a plate, then
 * the symbol. PaintButton drives this. It asks PlateOf for the plate kind, which selects the plate
 * painter and, together with the state, the symbol's colour from GlyphColour. After the crop,
 * drawing uses layout pixels with the origin at the button's top-left corner. The plate has to go
 * down first, or it would cover the symbol.
 */
#include "button_art.h"

#include <QLinearGradient>
#include <QPainter>

#include "art_scale.h"
#include "glyph_art.h"
#include "skin_palette.h"

namespace zeb::skingen {
namespace {

using skin::button_glyph;

enum class plate_kind { round, tile, window, bare };

plate_kind PlateOf(button_glyph glyph) {
    switch (glyph) {
        case button_glyph::play:
        case button_glyph::back_play:
            return plate_kind::round;
        case button_glyph::capture:
        case button_glyph::print:
        case button_glyph::backup:
        case button_glyph::setup:
            return plate_kind::tile;
        case button_glyph::minimize:
        case button_glyph::exit:
            return plate_kind::window;
        // A glyph not named above, such as pause or add, gets no plate and shows its state by
        // colour, plus the shift when pressed.
        default:
            return plate_kind::bare;
    }
}

void PaintRoundPlate(QPainter& p, QRectF box, button_state state) {
    // The inset of 1.5 leaves room for the pen, which reaches 0.5 outside the outline, so the rim
    // stops 1 pixel short of the box edge.
    const QRectF disc = box.adjusted(1.5, 1.5, -1.5, -1.5);
    QLinearGradient fill(disc.topLeft(), disc.bottomLeft());
    QColor rim;
    switch (state) {
        case button_state::normal:
            fill.setColorAt(0, Grey(74));
            fill.setColorAt(1, Grey(52));
            rim = Grey(24);
            break;
        case button_state::hover:
            fill.setColorAt(0, kAccentLight);
            fill.setColorAt(1, kAccent);
            rim = Grey(24);
            break;
        case button_state::pressed:
            // Darker at the top than at the bottom, the reverse of the normal state, so the disc
            // looks pushed in.
            fill.setColorAt(0, kAccentDark.darker(115));
            fill.setColorAt(1, kAccentDark);
            rim = Grey(18);
            break;
        case button_state::disabled:
            fill.setColorAt(0, Grey(50));
            fill.setColorAt(1, Grey(44));
            rim = Grey(28);
            break;
    }
    p.setPen(QPen(rim, 1));
    p.setBrush(fill);
    p.drawEllipse(disc);
    if (state == button_state::normal || state == button_state::hover) {
        // Top highlight of a raised disc.
        p.setPen(QPen(QColor(255, 255, 255, 40), 1));
        p.setBrush(Qt::NoBrush);
        // QPainter counts angles in sixteenths of a degree, anticlockwise from three o'clock, so
        // this arc runs from 30 to 150 degrees, centred on the top.
        p.drawArc(disc.adjusted(1, 1, -1, -1), 30 * 16, 120 * 16);
    }
}

void PaintTilePlate(QPainter& p, QRectF box, button_state state) {
    const QRectF tile = box.adjusted(1.5, 1.5, -1.5, -1.5);
    switch (state) {
        case button_state::hover: {
            QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
            fill.setColorAt(0, Grey(70));
            fill.setColorAt(1, Grey(58));
            p.setPen(QPen(Grey(82), 1));
            p.setBrush(fill);
            p.drawRoundedRect(tile, 6, 6);
            break;
        }
        case button_state::pressed:
            p.setPen(QPen(kAccent, 1));
            p.setBrush(Grey(28));
            p.drawRoundedRect(tile, 6, 6);
            break;
        // No plate at rest or when disabled: the background shows through, and the symbol's colour
        // has to tell the two apart.
        case button_state::normal:
        case button_state::disabled:
            break;
    }
}

void PaintWindowPlate(QPainter& p, QRectF box, button_glyph glyph, button_state state) {
    const QRectF tile = box.adjusted(0.5, 2.5, -0.5, -2.5);
    const bool danger = glyph == button_glyph::exit;
    QColor fill;
    switch (state) {
        case button_state::hover:
            fill = danger ? kDanger : Grey(66);
            break;
        case button_state::pressed:
            fill = danger ? kDanger.darker(130) : Grey(20);
            break;
        case button_state::normal:
        case button_state::disabled:
            // Leaves before the drawing below, because fill has not been given a colour in these
            // states.
            return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(tile, 4, 4);
}

QColor GlyphColour(plate_kind plate, button_state state) {
    switch (state) {
        case button_state::disabled:
            return kGlyphDisabled;
        case button_state::hover:
            return plate == plate_kind::bare ? kAccentLight : kGlyphHover;
        case button_state::pressed:
            if (plate == plate_kind::tile)
                return kAccentLight;
            if (plate == plate_kind::bare)
                return kAccent;
            return kGlyphHover;
        case button_state::normal:
            return plate == plate_kind::round ? Grey(238) : kGlyph;
    }
    // Each enumerator returns above, so this is reached only by a value outside the enum.
    return kGlyph;
}

}  // namespace

QImage PaintButton(const QImage& background, const skin::button_skin& button, button_state state) {
    const auto& r = button.rect;
    // The crop is a copy, so the background stays unpainted for the next button or state.
    QImage image = CropArt(background, r.left, r.top, r.width, r.height);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF box(0, 0, r.width, r.height);
    const plate_kind plate = PlateOf(button.glyph);
    switch (plate) {
        case plate_kind::round:
            PaintRoundPlate(p, box, state);
            break;
        case plate_kind::tile:
            PaintTilePlate(p, box, state);
            break;
        case plate_kind::window:
            PaintWindowPlate(p, box, button.glyph, state);
            break;
        case plate_kind::bare:
            break;
    }
    // A pressed button's symbol sinks by one pixel.
    if (state == button_state::pressed)
        p.translate(0, 1);
    // The shift follows the plate, so the plate stays put. It counts layout pixels: 2 device
    // pixels at scale 2.
    DrawGlyph(p, button.glyph, box.size(), GlyphColour(plate, state));
    return image;
}

}  // namespace zeb::skingen
