#pragma once
// The skin is painted in the layout's device-independent pixels at a scale of 1 or 2 device
// pixels per layout pixel. Each art image carries its scale as its device pixel ratio, so a
// QPainter on it draws in layout pixels and the shapes and texts are rasterised at the full
// resolution of the image, never enlarged from the small one.

#include <QImage>

#include "controls/skin_layout.h"

namespace zeb::skingen {

// An RGB image of width x height layout pixels at the given scale.
QImage NewArt(int width, int height, int scale);

// The part of `art` under a rectangle given in layout pixels, at the art's own scale.
QImage CropArt(const QImage& art, int left, int top, int width, int height);

}  // namespace zeb::skingen
