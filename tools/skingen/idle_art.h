#pragma once
// The 320 x 240 picture a video window shows while it has no picture of a recording.

#include <QImage>

namespace zeb::skingen {

QImage PaintIdlePicture();

}  // namespace zeb::skingen
