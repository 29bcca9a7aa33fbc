#pragma once
// The symbols of the image buttons, drawn into a button-sized box in one colour.

#include <QColor>
#include <QPainter>
#include <QSizeF>

#include "controls/skin_layout.h"

namespace zeb::skingen {

// Draws the glyph filling a box of the given size at the painter's origin.
void DrawGlyph(QPainter& p, skin::button_glyph glyph, QSizeF box, const QColor& colour);

}  // namespace zeb::skingen
