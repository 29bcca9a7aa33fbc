#pragma once
// The 320 x 240 picture a video window shows while it has no picture of a recording.

#include <QImage>

namespace zeb::skingen {

// At `scale` device pixels per layout pixel (1 or 2).
QImage PaintIdlePicture(int scale);

}  // namespace zeb::skingen
