#pragma once
// Slider channels (empty and filled) and thumbs, painted over the background crop they cover,
// at the background's scale.

#include <QImage>

#include "controls/skin_layout.h"

namespace zeb::skingen {

QImage PaintChannel(const QImage& background, const skin::slider_skin& slider, bool active);
QImage PaintThumb(const QImage& background, const skin::slider_skin& slider, bool active);

}  // namespace zeb::skingen
